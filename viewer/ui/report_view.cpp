// The report text view.
#include "viewer/ui/report_view.h"

#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/resources.h"

namespace {

// The bitmap of each icon number in the resource library: 1 not verified, 3 valid, 4 invalid,
// 5 warning, any other number 215.
unsigned IconBitmap(int number) {
  // Each number returned here must also be in the list SetText loads, or the image tag written by
  // ToHtml finds no picture.
  switch (number) {
    case 1: return 214;
    case 3: return 216;
    case 4: return 218;
    case 5: return 219;
    default: return 215;
  }
}

}  // namespace

CqemTextViewS::CqemTextViewS(QWidget* parent) : QTextBrowser(parent) {
  setObjectName(QStringLiteral("reportView"));
  // With link opening off, a click just emits anchorClicked; otherwise the browser would try to
  // load the link and replace the report.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // For "qem:12" the scheme is "qem" and the path "12", so the owner gets 12. Other schemes are
    // ignored, and so is a click while no handler is set.
    if (url.scheme() == QStringLiteral("qem") && m_onLink) m_onLink(url.path().toInt());
  });
}

// Goes through the text once, and the same tag opens and closes: "<B>a<B>" becomes "<b>a</b>".
// Whatever is still open at the end is closed there, so the HTML stays balanced.
QString CqemTextViewS::ToHtml(const std::string& text) {
  QString html;
  bool bold = false, underline = false, link = false;
  const auto toggleBold = [&] {
    html += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
    bold = !bold;
  };
  const auto toggleUnderline = [&] {
    html += underline ? QStringLiteral("</u>") : QStringLiteral("<u>");
    underline = !underline;
  };
  for (std::size_t i = 0; i < text.size();) {
    // compare() clips at the end of the text, so a tag cut off there simply does not match.
    if (text.compare(i, 4, "<UB>") == 0 || text.compare(i, 4, "<BU>") == 0) {
      toggleBold();
      toggleUnderline();
      i += 4;
    } else if (text.compare(i, 3, "<B>") == 0) {
      toggleBold();
      i += 3;
    } else if (text.compare(i, 3, "<U>") == 0) {
      toggleUnderline();
      i += 3;
    } else if (text.compare(i, 3, "<A>") == 0) {
      if (link) html += QStringLiteral("</a>");
      link = false;
      // Without a closing '>' the tag is not taken as mark-up and falls through to the plain text
      // branch, which shows it escaped.
      i += 3;
    } else if ((text.compare(i, 3, "<A:") == 0 || text.compare(i, 3, "<I:") == 0) && text.find('>', i) != std::string::npos) {
      const std::size_t end = text.find('>', i);
      // "<I:4>" gives 4 and so bitmap 218; a part that does not start with a number gives 0.
      const int number = std::atoi(text.substr(i + 3, end - i - 3).c_str());
      if (text[i + 1] == 'A') {
        // Anchors cannot nest, so a link still open ends where the next begins.
        if (link) html += QStringLiteral("</a>");
        html += QStringLiteral("<a href=\"qem:%1\">").arg(number);
        link = true;
      } else {
        html += QStringLiteral("<img src=\"%1%2\" style=\"vertical-align:middle\"> ")
                    .arg(QString::fromLatin1(kIconScheme))
                    .arg(IconBitmap(number));
      }
      i = end + 1;
    } else if (text[i] == '\n') {
      // Bold, underline and a link never carry over a line end.
      if (link) html += QStringLiteral("</a>");
      if (underline) html += QStringLiteral("</u>");
      if (bold) html += QStringLiteral("</b>");
      bold = underline = link = false;
      html += QStringLiteral("<br>");
      ++i;
    } else if (text[i] == '\r') {
      // Dropped, so that CR LF makes one line break.
      ++i;
    } else {
      // Searching from i + 1 takes at least one byte, so a '<' that starts no known tag cannot
      // stall the loop. Cutting at ASCII characters never splits a UTF-8 sequence.
      std::size_t next = text.find_first_of("<\n\r", i + 1);
      if (next == std::string::npos) next = text.size();
      html += QString::fromUtf8(text.substr(i, next - i)).toHtmlEscaped();
      i = next;
    }
  }
  if (link) html += QStringLiteral("</a>");
  if (underline) html += QStringLiteral("</u>");
  if (bold) html += QStringLiteral("</b>");
  return html;
}

void CqemTextViewS::SetText(const std::string& text) {
  m_text = text;
  // The icons are the resource library's bitmaps, handed to the document once.
  if (!m_bIconsLoaded) {
    // Set before the loop, so a bitmap that fails to load is skipped and not tried again at the
    // next text.
    m_bIconsLoaded = true;
    for (const unsigned id : {214u, 215u, 216u, 218u, 219u}) {
      HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(id));
      if (!bitmap) continue;
      const QImage image = platform::ui::BitmapImage(bitmap);
      // The image is still used after the handle is gone, so it must hold its own pixels.
      static_cast<void>(DeleteObject(bitmap));
      if (!image.isNull())
        document()->addResource(QTextDocument::ImageResource,
                                QUrl(QString::fromLatin1(kIconScheme) + QString::number(id)), image);
    }
  }
  // The replacement for an empty text goes through ToHtml as well and may hold mark-up; m_text
  // stays empty in that case.
  setHtml(ToHtml(text.empty() ? m_empty : text));
}
