// GAEB texts as rich text.
#include "tender/bidding/text/gaeb_html.h"

#include <cinttypes>
#include <string_view>

#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include "tender/bidding/calc/text_complements.h"
#include "tender/bidding/text/base64_decoder.h"
#include "tender/bidding/text/rgb_colors.h"
#include "platform/gaeb/model/element.h"

namespace tendrix {

namespace {

// Markup nested deeper than this (no real text is) shows as plain text.
constexpr int kMaxMarkupDepth = 200;

struct Rgb {
  int red, green, blue;
};
// The colours of the parts. The near-black of a bidder body is the long-text view's marker.
constexpr Rgb kTextPart{0, 0, 0};
constexpr Rgb kBidderFrame{0, 255, 0};
constexpr Rgb kBidderLabel{10, 10, 255};  // caption and tail
// Must stay different from kTextPart: to the eye both are black, but the colour is what tells a
// bidder body from ordinary text.
constexpr Rgb kBidderBody{2, 2, 2};
constexpr Rgb kClientFrame{20, 255, 20};
constexpr Rgb kClientText{20, 20, 255};  // caption, body and tail

// The comparison is exact and case-sensitive, so "Span" does not count as markup and render gives
// its content without the tag.
bool isTextMarkup(const std::string& name) {
  static constexpr std::string_view kMarkup[] = {"p", "span", "br", "div", "table", "tr",
                                                 "td", "ul", "ol", "li", "page"};
  for (std::string_view m : kMarkup)
    if (name == m) return true;
  return false;
}

QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// The element's style attribute as it is copied: url() references removed, so no style makes
// the rich-text engine fetch anything, rgb() expressions as colour names.
QString styleAttribute(const GaebElement& element) {
  const std::string* style = element.FindAttribute("style");
  if (!style) return {};
  static const QRegularExpression url(QStringLiteral(R"(url\s*\([^)]*\)?)"),
                                      QRegularExpression::CaseInsensitiveOption);
  QString value = QString::fromStdString(*style);
  // The closing bracket is optional in the pattern, so an unclosed url( is removed up to the end
  // of the value. This runs before escaping, while the text is still as it was written in the
  // attribute.
  value.remove(url);
  return convertRgbColors(QStringLiteral("style=\"") + value.toHtmlEscaped() + u'"');
}

QString styleFor(Rgb c) { return TX_GaebHtml::styleOf(c.red, c.green, c.blue); }

QString frameBlank(Rgb c) { return QStringLiteral("<span style=\"") + styleFor(c) + QStringLiteral("\"> </span>"); }

}  // namespace

QString TX_GaebHtml::styleOf(int red, int green, int blue) {
  return QStringLiteral("font-size:10pt;color:") + colorName(red, green, blue) + u';';
}

QString TX_GaebHtml::complementLink(const QString& markLabel, int number) {
  return QStringLiteral("tx://txterg?knr=") + QString::fromLatin1(QUrl::toPercentEncoding(markLabel)) +
         QStringLiteral("&nr=") + QString::number(number);
}

QString TX_GaebHtml::gaebHtmlClean(const GaebElement* element, const QString& style, const QString& link) {
  QString out;
  if (element) render(*element, style, link, 0, out);
  return out;
}

// Appends the content of element to out; the tag of element itself is not written. Style and link
// pass unchanged to all levels below, while depth grows by one per level, dropped tags included,
// which bounds the recursion.
void TX_GaebHtml::render(const GaebElement& element, const QString& style, const QString& link, int depth,
                         QString& out) {
  for (const auto& node : element.Children()) {
    if (node->Kind() == platform::gaeb::NodeKind::Text) {
      out += escaped(std::string(node->ValueView()));
      continue;
    }
    if (!node->IsElement()) continue;  // CDATA and comments show nothing
    const GaebElement& child = *node;
    // Tested before the element's kind, so nothing at this depth recurses through render again.
    if (depth >= kMaxMarkupDepth) {
      out += escaped(child.PlainText());
    } else if (child.Is("Image")) {
      out += imageToHtml(child);
    } else if (child.Is("TextComplement") && m_nextBidder >= 0 && !m_inComplement) {
      // Reached for complements nested inside a Text part. Outside descriptionToHtml (m_nextBidder
      // is -1) or inside another complement the element falls to the next branch, which shows its
      // content without frame, link or number.
      renderComplement(child, out);
    } else if (!isTextMarkup(child.Name())) {
      render(child, style, link, depth + 1, out);
    } else if (child.Name() == "br") {
      // Written without a closing tag, and any children are ignored.
      out += QStringLiteral("<br />");
    } else {
      const QString name = QString::fromStdString(child.Name());
      out += u'<' + name;
      if (child.Name() == "span") out += QStringLiteral(" style=\"") + style + QStringLiteral("\" ");
      out += u' ';
      // Under a link the injected style alone colours the text (a bidder body's marker).
      if (link.isEmpty()) out += styleAttribute(child);
      out += u'>';
      // The anchor carries the style too: the rich-text engine paints links in the palette's
      // link colour, which would hide the body colour the long-text view recognises.
      if (!link.isEmpty())
        out += QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\" style=\"") + style +
               QStringLiteral("\">");
      render(child, style, link, depth + 1, out);
      if (!link.isEmpty()) out += QStringLiteral("</a>");
      out += QStringLiteral("</") + name + u'>';
    }
  }
}

QString TX_GaebHtml::imageToHtml(const GaebElement& image) {
  const std::string text = image.Text();
  Base64Decoder decoder;
  decoder.decode(text.data(), text.size());
  // Data that is not a readable picture gives a null QImage; the img tag is written all the same.
  const QImage picture = QImage::fromData(decoder.data(), static_cast<int>(decoder.size()));
  // The element's address serves as the resource name, so it is unique among living elements and
  // the same for each rendering of one element. It must match the src below exactly, or the
  // document will not find the picture.
  const QString name = QString::asprintf("%#.16" PRIxPTR, reinterpret_cast<std::uintptr_t>(&image));
  if (m_images) m_images->addResource(QTextDocument::ImageResource, QUrl(name), picture);
  return QStringLiteral("<img src=\"%1\">").arg(name);
}

void TX_GaebHtml::renderComplement(const GaebElement& c, QString& out) {
  // Stays set while caption, body and tail render, so a complement inside them cannot take a
  // number. There is no return before the reset at the end; an early one would leave later
  // complements unrendered.
  m_inComplement = true;
  const GaebElement* body = c.FirstChild("ComplBody");
  if (isBidderComplement(c)) {
    // The number advances for every bidder complement, even one without a body, because
    // complementByLink counts the same way.
    const QString link = complementLink(QString::fromStdString(c.AttributeText("MarkLbl")), m_nextBidder++);
    const QString frame = frameBlank(kBidderFrame), label = styleFor(kBidderLabel), bodyStyle = styleFor(kBidderBody);
    out += frame + gaebHtmlClean(c.FirstChild("ComplCaption"), label, {}) + frame;
    // A missing body and one without text are treated alike: both get the placeholder, with the
    // same link.
    if (body && !body->PlainText().empty()) {
      out += gaebHtmlClean(body, bodyStyle, link);
    } else {
      // The placeholder is rendered from a scratch element; the document keeps its empty body.
      GaebElement placeholder("ComplBody");
      // The span is needed, as render puts the anchor inside markup elements; a bare "__" would
      // come out without a link.
      placeholder.SetMarkup("<span>__</span>");
      out += gaebHtmlClean(&placeholder, bodyStyle, link);
    }
    out += frame + gaebHtmlClean(c.FirstChild("ComplTail"), label, {}) + frame;
  } else {
    // A client complement gets no link and uses up no number, so it does not shift the numbers of
    // the bidder complements.
    const QString frame = frameBlank(kClientFrame), text = styleFor(kClientText);
    out += frame + gaebHtmlClean(c.FirstChild("ComplCaption"), text, {}) + frame + gaebHtmlClean(body, text, {}) +
           frame + gaebHtmlClean(c.FirstChild("ComplTail"), text, {}) + frame;
  }
  m_inComplement = false;
}

QString TX_GaebHtml::descriptionToHtml(const GaebElement* description) {
  const GaebElement* detail = detailTextOf(description);
  if (!detail) return {};
  QString out;
  // Each call counts from 0 again, so an unchanged description yields the same links every time.
  m_nextBidder = 0;
  const QString black = styleFor(kTextPart);
  // Of the direct children, Text and TextComplement give output; other elements are skipped with
  // their content.
  for (const GaebElement* part = detail->FirstElement(); part; part = part->NextElement()) {
    if (part->Is("Text"))
      render(*part, black, {}, 0, out);
    else if (part->Is("TextComplement"))
      renderComplement(*part, out);
  }
  // Back to -1, so that a later gaebHtmlClean on a single text does not render complements with
  // leftover numbers.
  m_nextBidder = -1;
  return out;
}

// Rebuilds the link of each bidder complement and compares it, so nothing is stored between
// rendering and click. This needs complementsBelow to yield the complements in the order they were
// rendered.
GaebElement* TX_GaebHtml::complementByLink(const GaebElement* description, const QString& link) {
  const GaebElement* detail = detailTextOf(description);
  if (!detail) return nullptr;
  int number = 0;
  for (GaebElement* c : complementsBelow(*detail)) {
    if (!isBidderComplement(*c)) continue;
    // number++ runs whether or not the link matches: if the second bidder complement has label
    // "B", its link ends in "knr=B&nr=1".
    if (complementLink(QString::fromStdString(c->AttributeText("MarkLbl")), number++) == link)
      return c->FirstChild("ComplBody");
  }
  return nullptr;
}

GaebElement* TX_GaebHtml::firstBidderComplement(const GaebElement* description) {
  const GaebElement* detail = detailTextOf(description);
  if (!detail) return nullptr;
  // Stops at the first bidder complement, whether or not its body has text.
  for (GaebElement* c : complementsBelow(*detail))
    if (isBidderComplement(*c)) return c->FirstChild("ComplBody");
  return nullptr;
}

}  // namespace tendrix
