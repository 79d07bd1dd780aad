// What the PDF properties sheet shows: the pages in their order with the texts and entries that
// fill them, taken from the viewer's PDF reader and its inventory, and the general page's text.
// The sheet's widgets only display what is built here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "viewer/tiff/file_size_text.h"

class CPDFViewDoc;

namespace qem::viewer {

// The six page classes of the sheet.
enum class PdfPageKind { General, Script, AnyText, Images, MultiText, TabbedText };

struct PdfPropertyPage {
  PdfPageKind kind = PdfPageKind::AnyText;
  UINT tabCaption = 0;    // the tab's text
  std::string caption{};  // the caption text of the text pages
  std::string body{};   // AnyText: the body text
  // MultiText: entries (names, values, data; data may be shorter); TabbedText: item names and
  // values, their category codes ('0' + category index) and the category names.
  std::vector<std::string> names{};
  std::vector<std::string> values{};
  std::vector<std::string> data{};
  std::string codes{};
  std::vector<std::string> categories{};
  std::vector<std::string> columns{};  // TabbedText: the two column titles
  bool button = false;
  std::string buttonText{};  // MultiText with a button: its caption
};

// Texts of the sheet (resource library).
inline constexpr UINT kTextSheetCaption = 1133;
inline constexpr UINT kTextMessagesTab = 1181;
inline constexpr UINT kTextMessagesCaption = 1180;
inline constexpr UINT kTextCommentsTab = 1191;
inline constexpr UINT kTextCommentsCaption = 1192;
inline constexpr UINT kTextAllComments = 1194;
inline constexpr UINT kTextPageTextsTab = 1196;
inline constexpr UINT kTextPageTextsCaption = 1197;
inline constexpr UINT kTextPageName = 1179;
inline constexpr UINT kTextAnnotationsTab = 1198;
inline constexpr UINT kTextAnnotationsCaption = 1199;
inline constexpr UINT kTextFontsTab = 1208;
inline constexpr UINT kTextFontsCaption = 1209;
inline constexpr UINT kTextGeneralTab = 1390;
inline constexpr UINT kTextImagesTab = 1391;
inline constexpr UINT kTextScriptTab = 1392;
inline constexpr UINT kTextPropertyColumn = 1393;
inline constexpr UINT kTextValueColumn = 1394;
inline constexpr UINT kTextShowImages = 1395;
inline constexpr UINT kTextShowTable = 1396;

// The pages in the sheet's order: general, script (JavaScript found), messages, images (any),
// comments (unusual ones), page texts, annotations (any), fonts.
std::vector<PdfPropertyPage> BuildPdfPropertyPages(CPDFViewDoc& reader, const std::function<std::string(UINT)>& text);

// What the general page says about the file besides the reader.
struct PdfGeneralFacts {
  bool fileRead = true;          // false: the file could not be opened (the error text instead)
  bool standardEncrypted = false;  // the standard password handler
  std::string documentMessage;   // the document's message text
};

// Text 1043 of the general page: signature state, pages, encryption, image count and the
// document information, runs of three line ends reduced to two.
std::string BuildPdfGeneralText(CPDFViewDoc& reader, const PdfGeneralFacts& facts,
                                const std::function<std::string(UINT)>& text);

}  // namespace qem::viewer
