/*
 * Builds the data behind the PDF properties sheet from an open reader and a function that looks up
 * resource texts. BuildPdfGeneralText writes the long text of the first tab, while
 * BuildPdfPropertyPages decides which tabs exist and fills them in tab order. The entries of a
 * page are spread over parallel lists, so names, values, data and codes must be appended in step.
 * Both functions call GetFontCount, the general text for its effect on the reader and the page
 * list for its number.
 */
#include "viewer/ui/pdf_properties.h"

#include "pdf/view/view_document.h"

namespace qem::viewer {

namespace {

// Texts used by BuildPdfGeneralText alone; the tab and caption numbers are in the header.
constexpr UINT kTextSigned = 1005;
constexpr UINT kTextNotSigned = 1006;
constexpr UINT kTextOnePage = 1134;
constexpr UINT kTextPages = 1135;
constexpr UINT kTextStandardEncrypted = 1136;
constexpr UINT kTextOtherEncrypted = 1137;
constexpr UINT kTextNotEncrypted = 1138;
constexpr UINT kTextNoImages = 1182;
constexpr UINT kTextImages = 1183;
constexpr UINT kTextOneImage = 1221;
constexpr UINT kTextDocumentInfo = 1200;

// Replaces the first "%1" and no later one: "%1 pages" with "12" gives "12 pages". A text without
// "%1" comes back unchanged, without the value.
std::string Fill(std::string text, const std::string& value) {
  const std::size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

std::string BuildPdfGeneralText(CPDFViewDoc& reader, const PdfGeneralFacts& facts,
                                const std::function<std::string(UINT)>& text) {
  std::string out;
  if (facts.fileRead) {
    out = text(reader.HasSignatures() ? kTextSigned : kTextNotSigned);
    // Page count and encryption are given for a loaded document only; the signature state and the
    // document message do not depend on the load status.
    if (reader.GetLoadStatus() == CPDFViewDoc::kLoaded) {
      const int pages = reader.GetPageCount();
      out += "\r\n" + (pages == 1 ? text(kTextOnePage) : Fill(text(kTextPages), std::to_string(pages))) + "\r\n";
      // The reader's answer comes first, so standardEncrypted matters only for a document the
      // reader reports as encrypted.
      out += text(!reader.IsEncrypted()        ? kTextNotEncrypted
                  : facts.standardEncrypted    ? kTextStandardEncrypted
                                               : kTextOtherEncrypted);
      out += "\r\n\r\n";
    }
    if (!facts.documentMessage.empty()) out += "\r\n" + facts.documentMessage;
  }
  const int images = reader.GetImageCount();
  out += "\r\n\r\n";
  out += images == 0 ? text(kTextNoImages) : images == 1 ? text(kTextOneImage) : Fill(text(kTextImages), std::to_string(images));
  out += "\r\n\r\n\r\n________________________\r\n\r\n" + text(kTextDocumentInfo) + "\r\n" +
         reader.GetDocumentInfoText() + "\r\n";
  // Builds the font tables for the fonts page.
  static_cast<void>(reader.GetFontCount());
  for (int pass = 0; pass < 4; ++pass) {
    // The search resumes at the same offset after each erase, so a long run shrinks in place: five
    // line ends become four, three, then two, which no longer match.
    for (std::size_t at = out.find("\r\n\r\n\r\n"); at != std::string::npos; at = out.find("\r\n\r\n\r\n", at)) {
      out.erase(at, 2);
    }
  }
  return out;
}

std::vector<PdfPropertyPage> BuildPdfPropertyPages(CPDFViewDoc& reader, const std::function<std::string(UINT)>& text) {
  std::vector<PdfPropertyPage> pages;
  // General, script and images pages carry just a kind and a tab caption here; their contents are
  // not part of the page record.
  pages.push_back({PdfPageKind::General, kTextGeneralTab});
  if (reader.HasFeature(CPDFViewDoc::kJavaScript))
    pages.push_back({PdfPageKind::Script, kTextScriptTab});

  PdfPropertyPage messages{PdfPageKind::AnyText, kTextMessagesTab, text(kTextMessagesCaption)};
  messages.body = reader.GetMessagesText();
  pages.push_back(messages);

  if (reader.GetImageCount() > 0) pages.push_back({PdfPageKind::Images, kTextImagesTab});

  // A single unusual comment brings up the tab, which then lists all comments, the usual ones too.
  if (reader.HasUnusualComments()) {
    PdfPropertyPage comments{PdfPageKind::MultiText, kTextCommentsTab, text(kTextCommentsCaption)};
    std::string all;
    for (int i = 0; i < reader.GetCommentCount(); ++i) {
      if (i > 0) all += "\r\n";
      all += reader.GetComment(i);
    }
    // The joined text is entry 0, so comment i becomes entry i + 1.
    comments.names.push_back(text(kTextAllComments));
    comments.values.push_back(all);
    for (int i = 0; i < reader.GetCommentCount(); ++i) {
      comments.names.push_back(reader.GetCommentCaption(i));
      comments.values.push_back(reader.GetComment(i));
    }
    pages.push_back(comments);
  }

  PdfPropertyPage texts{PdfPageKind::MultiText, kTextPageTextsTab, text(kTextPageTextsCaption)};
  texts.button = true;
  texts.buttonText = text(kTextShowTable);
  // Pages count from 1 and entries from 0: page 3 is entry 2 in names, values and data alike. A
  // document without pages still gets the tab, with no entries.
  for (int page = 1; page <= reader.GetPageCount(); ++page) {
    texts.names.push_back(Fill(text(kTextPageName), std::to_string(page)));
    texts.values.push_back(reader.GetPageText(page));
    texts.data.push_back(reader.GetPageTextRuns(page));
  }
  pages.push_back(texts);

  // 0 is no page number here, as pages start at 1; the count returned for it decides whether the
  // tab exists.
  if (reader.GetAnnotationCount(0) > 0) {
    PdfPropertyPage annotations{PdfPageKind::MultiText, kTextAnnotationsTab, text(kTextAnnotationsCaption)};
    for (int page = 1; page <= reader.GetPageCount(); ++page) {
      for (int k = 1; k <= reader.GetAnnotationCount(page); ++k) {
        annotations.names.push_back(reader.GetAnnotationCaption(page, k));
        annotations.values.push_back(reader.GetAnnotationContents(page, k));
      }
    }
    pages.push_back(annotations);
  }

  PdfPropertyPage fonts{PdfPageKind::TabbedText, kTextFontsTab, text(kTextFontsCaption)};
  fonts.columns = {text(kTextPropertyColumn), text(kTextValueColumn)};
  for (int i = 0; i < reader.GetFontCount(); ++i) {
    fonts.categories.push_back(reader.GetFontName(i));
    // One character per description line ties the line to its font: 3 lines for font 0 and 2 for
    // font 1 give "00011". Font 10 gets ':', so the index is the character minus '0', not a parsed
    // digit.
    fonts.codes.append(static_cast<std::size_t>(reader.GetFontDescriptionLineCount(i)), static_cast<char>('0' + i));
    reader.GetFontDescriptionLabels(i, fonts.names);
    reader.GetFontDescriptionValues(i, fonts.values);
  }
  pages.push_back(fonts);
  return pages;
}

}  // namespace qem::viewer
