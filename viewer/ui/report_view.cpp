// The report text view.
#include "viewer/ui/report_view.h"

#include <QUrl>

namespace {

// What each icon number stands for, drawn as a coloured mark.
struct IconMark {
  const char* text;
  const char* colour;
};
constexpr IconMark kIconMarks[] = {{"?", "#808080"}, {"?", "#808080"}, {"-", "#808080"},
                                   {"\xE2\x9C\x94", "#008000"}, {"\xE2\x9C\x98", "#C00000"}, {"!", "#C08000"}};

}  // namespace

CqemTextViewS::CqemTextViewS(QWidget* parent) : QTextBrowser(parent) {
  setObjectName(QStringLiteral("reportView"));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QStringLiteral("qem") && m_onLink) m_onLink(url.path().toInt());
  });
}

QString CqemTextViewS::ToHtml(const std::string& text) {
  QString html;
  bool bold = false, underline = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "<B>") == 0) {
      html += bold ? QStringLiteral("</b>") : QStringLiteral("<b>");
      bold = !bold;
      i += 3;
    } else if (text.compare(i, 3, "<U>") == 0) {
      html += underline ? QStringLiteral("</u>") : QStringLiteral("<u>");
      underline = !underline;
      i += 3;
    } else if (text.compare(i, 3, "<A>") == 0) {
      html += QStringLiteral("</a>");
      i += 3;
    } else if ((text.compare(i, 3, "<A:") == 0 || text.compare(i, 3, "<I:") == 0) && text.find('>', i) != std::string::npos) {
      const std::size_t end = text.find('>', i);
      const int number = std::atoi(text.substr(i + 3, end - i - 3).c_str());
      if (text[i + 1] == 'A') {
        html += QStringLiteral("<a href=\"qem:%1\">").arg(number);
      } else {
        const IconMark& mark = kIconMarks[number >= 1 && number <= 5 ? number : 0];
        html += QStringLiteral("<span style=\"color:%1\">[%2]</span> ")
                    .arg(QString::fromLatin1(mark.colour), QString::fromUtf8(mark.text));
      }
      i = end + 1;
    } else if (text[i] == '\n') {
      html += QStringLiteral("<br>");
      ++i;
    } else if (text[i] == '\r') {
      ++i;
    } else {
      std::size_t next = text.find_first_of("<\n\r", i + 1);
      if (next == std::string::npos) next = text.size();
      html += QString::fromUtf8(text.substr(i, next - i)).toHtmlEscaped();
      i = next;
    }
  }
  return html;
}

void CqemTextViewS::SetText(const std::string& text) {
  m_text = text;
  setHtml(ToHtml(text.empty() ? m_empty : text));
}
