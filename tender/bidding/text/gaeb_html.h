// GAEB texts as rich text (HTML for QTextDocument): the detail text of a description with its
// text complements framed and coloured and every bidder complement body a link
// "tx://txterg?knr=<MarkLbl>&nr=<n>" (n counts the bidder complements of the detail text
// from 0 in document order), and single text elements with the caller's style.
//
// Text is escaped; only the DA XML text markup (p, span, br, div, table, tr, td, ul, ol, li,
// page) is copied as markup, with its style and nothing else; other elements give their text
// only; images come only from an Image element's own Base64. The HTML names no file or
// network resource, and the document showing it should be a TX_GaebTextDocument.
#pragma once

#include <QString>

class QTextDocument;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

class TX_GaebHtml final {
 public:
  // images: the document that will show the HTML; embedded images are registered there as
  // resources (without one they are left out of it).
  explicit TX_GaebHtml(QTextDocument* images = nullptr) : m_images(images) {}

  // "" without a description, CompleteText or DetailTxt. The document is not changed: an
  // empty bidder complement shows a clickable "__".
  QString descriptionToHtml(const GaebElement* description);
  // One text element's content; link (bidder complement bodies only) goes around the content
  // of every markup element, whose own style then goes. "" for no element.
  QString gaebHtmlClean(const GaebElement* element, const QString& style, const QString& link);
  // The image piece for an Image element, registered under "0x" and sixteen hex digits.
  QString imageToHtml(const GaebElement& image);

  // "font-size:10pt;color:#rrggbb;"
  static QString styleOf(int red, int green, int blue);
  // The link of a bidder complement; MarkLbl percent-encoded, so no value breaks the markup.
  static QString complementLink(const QString& markLabel, int number);
  // The ComplBody of the bidder complement whose link equals link; null when none.
  static GaebElement* complementByLink(const GaebElement* description, const QString& link);
  static GaebElement* firstBidderComplement(const GaebElement* description);

 private:
  void render(const GaebElement& element, const QString& style, const QString& link, int depth, QString& out);
  void renderComplement(const GaebElement& complement, QString& out);

  QTextDocument* m_images;
  int m_nextBidder = -1;       // running number while a description renders
  bool m_inComplement = false;  // complements are not searched for further complements
};

}  // namespace tendrix
