// The properties inventory of CPDFViewDoc: images and their alternates, fonts with their
// descriptions and substitutes, document information, the file's comments and the per-page
// messages. Kit-based tables are read through the process-wide extraction document.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>

#include "pdf/syntax/item_pool.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/view/view_document.h"
#include "pdf/kit/view_extract.h"
#include "platform/os/number_text.h"
#include "platform/os/text.h"

namespace {

// Replaces "%1", "%2", ... in order by the values.
std::string FillText(std::string text, std::initializer_list<std::string> values) {
  // A value whose mark is not in the text is dropped, and a mark without a value stays as it
  // stands, so an empty resource text comes back empty.
  int number = 1;
  for (const std::string& value : values) {
    const std::string mark = "%" + std::to_string(number++);
    // The search goes on behind the inserted value, so a value that contains its own mark cannot
    // loop: "Page %1" filled with "%1x" ends as "Page %1x".
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// Two ints of up to 11 characters each, with the fixed signs around them, stay well below the 64
// bytes. 640 and 480 give "   (640 x 480)", the leading blanks setting it off from the caption
// before it.
std::string SizeSuffix(int width, int height) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "   (%d x %d)", width, height);
  return buffer;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Without this return, a text of blanks alone would reach substr with npos as its start, which
  // throws.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  // What follows the last break is a line too, even when empty: "a\r\nb\r\n" gives "a", "b" and
  // "". GetFontDescriptionLineCount counts the same way, so its result matches the lists built
  // from these lines.
  lines.push_back(text.substr(from));
  return lines;
}

// "DD.MM.YYYY  HH:MM:SS" of a kit date, shifted by its offset and shown in local time.
std::string FormatKitDate(ExpaDate date) {
  std::tm utc{};
  utc.tm_year = date.year - 1900;
  utc.tm_mon = date.month - 1;
  utc.tm_mday = date.day;
  utc.tm_hour = date.hour;
  // The result may be negative or above 59; timegm carries it into hours and days. 10:30 with an
  // offset of 120 gives minute -90, which becomes 08:30 UTC.
  utc.tm_min = date.minute - date.offsetMinutes;
  utc.tm_sec = date.second;
  const time_t when = timegm(&utc);
  std::tm local{};
  // When either conversion fails, the date is printed as the kit gave it, without its offset
  // applied.
  if (when != static_cast<time_t>(-1) && localtime_r(&when, &local)) {
    date = ExpaDate{local.tm_year + 1900,
                    local.tm_mon + 1,
                    local.tm_mday,
                    local.tm_hour,
                    local.tm_min,
                    local.tm_sec,
                    0};
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2d.%.2d.%d  %.2d:%.2d:%.2d", date.day, date.month, date.year, date.hour,
                date.minute, date.second);
  return buffer;
}

// One row of the table that GetStatusText searches: a message code and the number of its resource
// text.
struct StatusTextRow {
  DWORD code;
  UINT text;
};

// The PDF message codes of the object model and the kit's viewer, with their texts.
constexpr StatusTextRow kStatusTexts[] = {
    {0x00000000, 2001}, {0x8030FFFF, 2000}, {0x80410101, 2002}, {0x80410102, 2003}, {0x80410103, 2004},
    {0x80410104, 2005}, {0x80410108, 2006}, {0x8041010B, 2007}, {0x8041010E, 2008}, {0x8041010F, 2009},
    {0x80410112, 2010}, {0x80410113, 2011}, {0x80410301, 2012}, {0x80410302, 2013}, {0x80410303, 2014},
    {0x80410304, 2015}, {0x00410305, 2016}, {0x80410306, 2017}, {0x80410307, 2018}, {0x80410308, 2019},
    {0x80410401, 2020}, {0x80410402, 2021}, {0x80410403, 2022}, {0x80410404, 2023}, {0x80410405, 2024},
    {0x80410406, 2025}, {0x80410407, 2026}, {0x80410501, 2029}, {0x80410502, 2030}, {0x80410503, 2031},
    {0x80410506, 2033}, {0x80410507, 2034}, {0x80410508, 2035}, {0x80410509, 2036}, {0x8041050C, 2037},
    {0x01418807, 2038}, {0x81410801, 2039}, {0x81410802, 2041}, {0x81410803, 2042}, {0x81410804, 2043},
    {0x00418808, 2045}, {0x00418809, 2046},
};

}  // namespace

// The value -1 means "not counted yet" and makes the next request build the table; 0 would stand
// for a counted, empty one. Messages and font substitutes are dropped too, but no request here can
// rebuild them: they have to come in through AddMessage again.
void CPDFViewDoc::ResetInventory() {
  m_imageCount = -1;
  m_pageImageCounts.clear();
  m_images.clear();
  m_annotationCount = -1;
  m_pageAnnotationCounts.clear();
  m_fontCount = -1;
  m_fontNames.clear();
  m_fontDescriptions.clear();
  m_commentCount = -1;
  m_comments.clear();
  m_fontSubstitutes.clear();
  m_messages.clear();
  m_messagePage = 1;
}

int CPDFViewDoc::GetImageCount() {
  if (m_imageCount >= 0) return m_imageCount;
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  // Nothing is stored while the extraction document is closed, so a request after it opens still
  // counts.
  if (!document) return 0;
  const auto& kit = extract.Kit();
  m_imageCount = 0;
  const int pages = kit.docGetPageCount(document);
  for (int page = 1; page <= pages; ++page) {
    int count = 0;
    if (kit.docSetPageNo(document, page)) {
      const DWORD content = kit.pageGetContent(kit.docGetPage(document));
      if (content && kit.contentResetContent(content, 1)) {
        while (kit.contentGetNextImage(content)) {
          ++count;
          // Width, height and alternates keep their -1 here and are read from the kit on the first
          // request for that image.
          m_images.push_back(InventoryImage{page, count});
        }
      }
    }
    // A page that cannot be selected or has no content gets a 0 as well. FindImage relies on one
    // entry per page, entry 0 being page 1.
    m_pageImageCounts.push_back(count);
    m_imageCount += count;
  }
  return m_imageCount;
}

// Gives 0 when the image or alternate does not exist. The call moves the selected page of the
// shared extraction document and restarts the walk over that page's content.
DWORD CPDFViewDoc::FindImage(int n, int k) {
  if (n < 1 || n > GetImageCount()) return 0;
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  if (!document) return 0;
  const auto& kit = extract.Kit();
  // The page that holds image n, found by its count, is walked again up to the image.
  int rest = n;
  // With page counts 2, 0 and 4, image 5 leaves 3 after page 1, still 3 after the empty page 2,
  // and stops at page 3, whose third image it is. The range check above guarantees that some page
  // stops the loop.
  int page = 1;
  for (int count : m_pageImageCounts) {
    if (rest <= count) break;
    rest -= count;
    ++page;
  }
  if (!kit.docSetPageNo(document, page)) return 0;
  const DWORD content = kit.pageGetContent(kit.docGetPage(document));
  // The walk has to start the same way as the one in GetImageCount; otherwise the numbers would
  // point at other images.
  if (!content || !kit.contentResetContent(content, 1)) return 0;
  DWORD image = 0;
  for (int i = 0; i < rest; ++i) image = kit.contentGetNextImage(content);
  if (!image || k == 0) return image;
  // Alternates count from 1 here and from 0 in the kit, hence the k - 1 below.
  if (k < 1 || k > kit.imageGetAlternateCount(image)) return 0;
  return kit.imageGetAlternate(image, k - 1);
}

void CPDFViewDoc::GetImageSize(int n, int& width, int& height) {
  width = height = 0;
  // GetImageCount also fills m_images, so this check has to come before the record is taken.
  if (n < 1 || n > GetImageCount()) return;
  InventoryImage& record = m_images[static_cast<std::size_t>(n - 1)];
  if (record.width < 0) {
    const DWORD image = FindImage(n);
    // The record keeps its -1, so a failed look-up is tried again at the next request instead of
    // being remembered as 0 by 0.
    if (!image) return;
    const auto& kit = CPDFViewExtract::Instance().Kit();
    record.width = kit.imageGetWidth(image);
    record.height = kit.imageGetHeight(image);
  }
  width = record.width;
  height = record.height;
}

int CPDFViewDoc::GetImageAlternateCount(int n) {
  if (n < 1 || n > GetImageCount()) return 0;
  InventoryImage& record = m_images[static_cast<std::size_t>(n - 1)];
  // Read once per image, then answered from the record; a failed look-up answers 0 and stores
  // nothing.
  if (record.alternates < 0) {
    const DWORD image = FindImage(n);
    if (!image) return 0;
    record.alternates = CPDFViewExtract::Instance().Kit().imageGetAlternateCount(image);
  }
  return record.alternates;
}

int CPDFViewDoc::GetImagePage(int n) {
  return n >= 1 && n <= GetImageCount() ? m_images[static_cast<std::size_t>(n - 1)].page : 0;
}

int CPDFViewDoc::GetImageIndexOnPage(int n) {
  return n >= 1 && n <= GetImageCount() ? m_images[static_cast<std::size_t>(n - 1)].indexOnPage : 0;
}

// An n out of range still gives a caption, with index 0, page 0 and the size 0 x 0, because the
// getters used here answer 0 for it.
std::string CPDFViewDoc::GetImageCaption(int n) {
  std::string caption =
      FillText(Text(kTextImageCaption), {std::to_string(GetImageIndexOnPage(n)), std::to_string(GetImagePage(n))});
  const int alternates = GetImageAlternateCount(n);
  if (alternates == 1) caption += "  " + Text(kTextOneAlternate);
  if (alternates > 1) caption += "  " + FillText(Text(kTextAlternates), {std::to_string(alternates)});
  int width = 0, height = 0;
  GetImageSize(n, width, height);
  return caption + SizeSuffix(width, height);
}

void CPDFViewDoc::GetAlternateSize(int n, int k, int& width, int& height) {
  width = height = 0;
  // This covers n as well: an image out of range has 0 alternates, so no k passes. Unlike the size
  // of an image, that of an alternate is not kept and is looked up at each call.
  if (k < 1 || k > GetImageAlternateCount(n)) return;
  const DWORD alternate = FindImage(n, k);
  if (!alternate) return;
  const auto& kit = CPDFViewExtract::Instance().Kit();
  width = kit.imageGetWidth(alternate);
  height = kit.imageGetHeight(alternate);
}

std::string CPDFViewDoc::GetAlternateCaption(int n, int k) {
  int width = 0, height = 0;
  GetAlternateSize(n, k, width, height);
  return FillText(Text(kTextAlternateCaption),
                  {std::to_string(k), std::to_string(GetImageIndexOnPage(n)), std::to_string(GetImagePage(n))}) +
         SizeSuffix(width, height);
}

bool CPDFViewDoc::SaveImage(int n, const std::string& path) {
  const DWORD image = FindImage(n);
  return image && CPDFViewExtract::Instance().Kit().imageStore(image, path.c_str(), 0) != FALSE;
}

bool CPDFViewDoc::SaveAlternateImage(int n, int k, const std::string& path) {
  // FindImage takes k = 0 as the image itself, so without this check a request for alternate 0
  // would store the main image.
  if (k < 1) return false;
  const DWORD alternate = FindImage(n, k);
  return alternate && CPDFViewExtract::Instance().Kit().imageStore(alternate, path.c_str(), 0) != FALSE;
}

DWORD CPDFViewDoc::PageContent(int page) {
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  // The selected page is state of the shared document and stays selected afterwards. For that
  // reason the methods here select their page anew before docGetPage and do not count on an
  // earlier choice.
  if (!document || !extract.Kit().docSetPageNo(document, page)) return 0;
  return extract.Kit().pageGetContent(extract.Kit().docGetPage(document));
}

// Being a template defined in this source file, it can be used with a new visitor only from here.
// The visitor gets the text as UTF-8, but the character count in UTF-16 units, so a character
// outside the basic plane counts as 2.
template <typename Visit>
void CPDFViewDoc::ForEachRun(int page, Visit visit) {
  const DWORD content = PageContent(page);
  if (!content) return;
  const auto& kit = CPDFViewExtract::Instance().Kit();
  kit.contentResetContent(content, 0);
  for (DWORD run = kit.contentGetNextText(content); run; run = kit.contentGetNextText(content)) {
    const char16_t* units = kit.textGetUnicodeString(run);
    const int length = kit.textGetStringLength(run);
    // A run without text ends the page.
    if (!units || length <= 0) break;
    const std::u16string_view text(units, static_cast<std::size_t>(length));
    const float* box = kit.textGetPosition(run);
    const char* font = kit.textGetFontBaseName(run);
    // A run without a position is reported at 0, 0 and one without a font name with an empty name,
    // so visitors need no null checks.
    visit(platform::Utf16ToUtf8(text), static_cast<int>(text.size()), box ? box[0] : 0.0, box ? box[1] : 0.0,
          std::string(font ? font : ""), kit.textGetFontSize(run));
  }
}

std::string CPDFViewDoc::GetPageTextRuns(int page) {
  std::string lines;
  ForEachRun(page, [&](const std::string& text, int characters, double left, double bottom, const std::string& font,
                       double size) {
    // Not a measured width: the character count times the font size, or the distance to 0 for a
    // run that starts left of it. 5 characters at size 12 give 60; a left of -35 gives 35 whatever
    // the text.
    const double width = left < 0 ? -left : characters * size;
    // Data for the table viewer, whose fields a comma separates: the numbers take a point
    // whatever the locale.
    if (!lines.empty()) lines += "\r\n";
    // "Hello" in Times at size 12, placed at 72, 700, becomes: 1, 72.00, 700.00, 60.00, "Times",
    // 12.00, 5, "Hello".
    lines += "1, " + platform::FormatFixed(left, 2) + ", " + platform::FormatFixed(bottom, 2) + ", " +
             platform::FormatFixed(width, 2) + ", \"" + font + "\", " + platform::FormatFixed(size, 2) + ", " +
             std::to_string(characters) + ", \"" + text + "\"";
  });
  return lines;
}

std::string CPDFViewDoc::GetPageText(int page) {
  std::string lines;
  ForEachRun(page, [&](const std::string& text, int, double, double, const std::string&, double) {
    if (!lines.empty()) lines += "\r\n";
    lines += text;
  });
  return lines;
}

int CPDFViewDoc::GetAnnotationCount(int page) {
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  // This test comes before the tables, so a closed extraction document answers 0 even after
  // counting, whereas GetImageCount goes on answering from its table.
  if (!document) return 0;
  const auto& kit = extract.Kit();
  if (page == 0) {
    if (m_annotationCount < 0) {
      m_annotationCount = 0;
      m_pageAnnotationCounts.clear();
      const int pages = kit.docGetPageCount(document);
      for (int p = 1; p <= pages; ++p) {
        // A page that cannot be selected enters the table as 0, which keeps entry p - 1 the one of
        // page p.
        const int count = kit.docSetPageNo(document, p) ? kit.pageGetAnnotationCount(kit.docGetPage(document)) : 0;
        m_pageAnnotationCounts.push_back(count);
        m_annotationCount += count;
      }
    }
    return m_annotationCount;
  }
  // The table exists once page 0 was asked for. Before that, the kit is asked for the single page
  // and the answer is not stored.
  if (page >= 1 && static_cast<std::size_t>(page) <= m_pageAnnotationCounts.size()) {
    return m_pageAnnotationCounts[static_cast<std::size_t>(page - 1)];
  }
  return kit.docSetPageNo(document, page) ? kit.pageGetAnnotationCount(kit.docGetPage(document)) : 0;
}

DWORD CPDFViewDoc::PageAnnotation(int page, int k) {
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  // Annotations count from 1 here and from 0 in the kit; a k below 1 would become a negative
  // index.
  if (!document || k < 1 || !extract.Kit().docSetPageNo(document, page)) return 0;
  return extract.Kit().pageGetAnnotation(extract.Kit().docGetPage(document), k - 1);
}

std::string CPDFViewDoc::GetAnnotationCaption(int page, int k) {
  std::string caption = FillText(Text(kTextAnnotationCaption), {std::to_string(k), std::to_string(page)});
  if (const DWORD annotation = PageAnnotation(page, k)) {
    const auto& kit = CPDFViewExtract::Instance().Kit();
    const char* name = kit.annotationGetName(annotation);
    const char* subtype = kit.annotationGetSubtype(annotation);
    // A missing or empty name falls back to the subtype, and a missing subtype to nothing, which
    // leaves "  ()".
    caption += "  (" + std::string(name && *name ? name : subtype ? subtype : "") + ")";
  }
  return caption;
}

std::string CPDFViewDoc::GetAnnotationContents(int page, int k) {
  const DWORD annotation = PageAnnotation(page, k);
  if (!annotation) return std::string();
  const char16_t* contents = CPDFViewExtract::Instance().Kit().annotationGetContentsW(annotation);
  return contents ? platform::Utf16ToUtf8(contents) : std::string();
}

// GetFontDescriptionLabels and GetFontDescriptionValues take these lines apart again at the first
// ": ", so the colon, the blank after it and the closing line break must stay.
std::string CPDFViewDoc::InfoLine(UINT label, const std::string& value) const {
  return Text(label) + ":   " + value + "\r\n";
}

void CPDFViewDoc::ReadFonts() {
  if (m_fontCount >= 0) return;
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  // The count stays at -1 while the document is closed, so the fonts are read by the first request
  // after it opens. GetFontCount turns the -1 into 0 for its callers.
  if (!document) return;
  const auto& kit = extract.Kit();
  m_fontCount = 0;
  for (DWORD font = kit.docGetFirstFontResource(document); font; font = kit.docGetNextFontResource(document)) {
    const char* name = kit.fontGetBaseName(font);
    const std::string baseName = name ? name : "";
    const char* type = kit.fontGetType(font);
    std::string description = InfoLine(kTextFontBaseName, baseName) + InfoLine(kTextFontType, type ? type : "") +
                              InfoLine(kTextFontCharSet, Text(kit.fontGetCharSet(font) ? kTextCharSet : kTextNoCharSet));
    const int fileType = kit.fontGetFontFileType(font);
    // The kit's kind of font program: 0 none, odd /FontFile and /FontFile3, even /FontFile2.
    const UINT embedding = fileType == 0 ? kTextFontNotEmbedded : fileType % 2 == 1 ? kTextFontEmbeddedOdd
                                                                                     : kTextFontEmbeddedOther;
    description += InfoLine(kTextFontEmbedding, Text(embedding));
    // The substitute is copied into the description now. A substitution that AddMessage registers
    // later does not show here until ResetInventory drops the table, and that drops the
    // substitutions too. The extra break puts an empty line before this entry.
    if (fileType == 0) description += "\r\n" + InfoLine(kTextFontSubstitute, GetFontSubstitute(baseName));
    m_fontNames.push_back(baseName);
    m_fontDescriptions.push_back(description);
    ++m_fontCount;
  }
}

int CPDFViewDoc::GetFontCount() {
  ReadFonts();
  return std::max(m_fontCount, 0);
}

std::string CPDFViewDoc::GetFontName(int i) {
  ReadFonts();
  return i >= 0 && i < GetFontCount() ? m_fontNames[static_cast<std::size_t>(i)] : std::string();
}

std::string CPDFViewDoc::GetFontDescription(int i) {
  ReadFonts();
  return i >= 0 && i < GetFontCount() ? m_fontDescriptions[static_cast<std::size_t>(i)] : std::string();
}

int CPDFViewDoc::GetFontDescriptionLineCount(int i) {
  const std::string text = GetFontDescription(i);
  if (text.empty()) return 0;
  // The closing break of the last entry counts as the start of an empty line. An embedded font has
  // four entries and gives 5; one that is not embedded adds the empty line and the substitute and
  // gives 7, provided no name or text contains a break itself.
  int count = 1;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

void CPDFViewDoc::GetFontDescriptionLabels(int i, std::vector<std::string>& list) {
  for (const std::string& line : SplitLines(GetFontDescription(i))) {
    const std::size_t at = line.find(": ");
    // "Type:   TrueType" gives "Type:". A line without ": ", such as the empty ones, adds an empty
    // string, so labels and values at the same index belong to the same line.
    list.push_back(at == std::string::npos ? std::string() : Trim(line.substr(0, at + 1)));
  }
}

void CPDFViewDoc::GetFontDescriptionValues(int i, std::vector<std::string>& list) {
  for (const std::string& line : SplitLines(GetFontDescription(i))) {
    const std::size_t at = line.find(": ");
    // Starts behind the colon and its first blank; Trim removes the two blanks that remain.
    list.push_back(at == std::string::npos ? std::string() : Trim(line.substr(at + 2)));
  }
}

std::string CPDFViewDoc::GetFontSubstitute(const std::string& name) const {
  for (const auto& [font, substitute] : m_fontSubstitutes) {
    // The comparison is exact, upper and lower case included. A font without an entry gives an
    // empty text.
    if (font == name) return substitute;
  }
  return std::string();
}

std::string CPDFViewDoc::GetDocumentInfoText() {
  const CPDFViewExtract& extract = CPDFViewExtract::Instance();
  const DWORD document = extract.Document();
  if (!document) return std::string();
  const auto& kit = extract.Kit();
  const auto orEmpty = [this](const char* value) {
    // A missing entry and an empty one look the same to the reader: both show the resource text
    // for "empty".
    return value && *value ? std::string(value) : Text(kTextInfoEmpty);
  };
  char version[32];
  std::snprintf(version, sizeof version, "%d.%d", kit.docGetMajorVersion(document), kit.docGetMinorVersion(document));
  std::string text = InfoLine(kTextInfoVersion, version) + InfoLine(kTextInfoTitle, orEmpty(kit.docGetTitle(document))) +
                     InfoLine(kTextInfoAuthor, orEmpty(kit.docGetAuthor(document))) +
                     InfoLine(kTextInfoSubject, orEmpty(kit.docGetSubject(document))) +
                     InfoLine(kTextInfoKeywords, orEmpty(kit.docGetKeywords(document)));
  // A year of 1900 is the kit's "no date": said as such, not shown as 01.01.1900.
  const auto dateOrNone = [this](bool given, const ExpaDate& date) {
    return given && date.year != 1900 ? FormatKitDate(date) : Text(kTextInfoNoDate);
  };
  ExpaDate date{1900, 1, 1, 0, 0, 0, 0};
  const bool created = kit.docGetCreationDate(document, &date);
  text += InfoLine(kTextInfoCreated, dateOrNone(created, date));
  // Set back to 1900 so that a call that leaves the date untouched reads as "no date" and does not
  // repeat the creation date.
  date = ExpaDate{1900, 1, 1, 0, 0, 0, 0};
  const bool modified = kit.docGetModDate(document, &date);
  return text + InfoLine(kTextInfoModified, dateOrNone(modified, date));
}

// Works on the item pool of this document, not on the kit, so it does not need the extraction
// document. Called before the pool is filled, it keeps what it found then until ResetInventory.
void CPDFViewDoc::ReadComments() {
  if (m_commentCount >= 0) return;
  CPDFitemPool& pool = GetPool();
  std::vector<std::pair<PDFoffset, std::string>> found;
  for (std::size_t i = 0; i < pool.GetCount(); ++i) {
    CPDFvItem* item = pool.GetAt(i);
    if (!item || item->ItemType() != PDF_ITEM_COMMENT || item->Length() == 0) continue;
    found.emplace_back(item->Position(), static_cast<CPDFvComment*>(item)->GetText());
  }
  // The pool order need not be the file order. Sorting brings equal offsets side by side for the
  // duplicate test below, and the stable sort lets the one that came first in the pool win.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  m_comments.clear();
  for (auto& comment : found) {
    // A comment at an offset already taken is the same comment read twice.
    if (!m_comments.empty() && m_comments.back().first == comment.first) continue;
    m_comments.push_back(std::move(comment));
  }
  m_commentCount = static_cast<int>(m_comments.size());
}

int CPDFViewDoc::GetCommentCount() {
  ReadComments();
  return m_commentCount;
}

std::string CPDFViewDoc::GetComment(int i) {
  return i >= 0 && i < GetCommentCount() ? m_comments[static_cast<std::size_t>(i)].second : std::string();
}

std::string CPDFViewDoc::GetCommentCaption(int i) {
  if (i < 0 || i >= GetCommentCount()) return std::string();
  char offset[16];
  // Offset 420 gives "0x000001a4": 10 characters and the terminator, within the 16 bytes.
  std::snprintf(offset, sizeof offset, "0x%.8x", static_cast<unsigned>(m_comments[static_cast<std::size_t>(i)].first));
  return FillText(Text(kTextCommentCaption), {offset});
}

// Three kinds of comment pass: "%%EOF", a header such as "%PDF-1.7", and one other comment of
// exactly 5 bytes. A second of those, or any comment of another form, "%PDF-2.0" included, makes
// the answer true. Lengths are in bytes, and the place in the file plays no part.
bool CPDFViewDoc::HasUnusualComments() {
  int markers = 0;
  for (int i = 0; i < GetCommentCount(); ++i) {
    const std::string& text = m_comments[static_cast<std::size_t>(i)].second;
    if (text == "%%EOF") continue;
    if (text.size() == 5) {
      ++markers;
    } else if (!(text.size() == 8 && text.rfind("%PDF-1.", 0) == 0)) {
      return true;
    }
  }
  return markers > 1;
}

void CPDFViewDoc::AddMessage(DWORD code, const std::string& text) {
  if (code != 0) {
    for (const PageMessage& message : m_messages) {
      // The same code and text on another page is a new entry, since the page set by
      // SetMessagePage belongs to the comparison.
      if (message.page == m_messagePage && message.code == code && message.text == text) return;
    }
    m_messages.push_back(PageMessage{m_messagePage, code, text});
    return;
  }
  // "Foo|Bar" registers Bar for Foo; a text without a bar registers nothing. With more bars, each
  // one is taken as a possible split: "a|b|c" registers "b|c" for "a" and "c" for "a|b".
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', bar + 1)) {
    // A leading bar would mean an empty font name; the whole text is then ignored.
    if (bar == 0) return;
    const std::string name = text.substr(0, bar);
    const std::string substitute = text.substr(bar + 1);
    const bool known = std::any_of(m_fontSubstitutes.begin(), m_fontSubstitutes.end(),
                                   [&](const auto& pair) { return pair.first == name; });
    // The first substitute registered for a name stays; later ones for it are dropped.
    if (!known) m_fontSubstitutes.emplace_back(name, substitute);
  }
}

std::string CPDFViewDoc::GetMessagesText() {
  std::string text;
  // Messages filed under a page outside 1 to this count are kept but not shown.
  const int pages = GetPageCount();
  for (int page = 1; page <= pages; ++page) {
    std::string block;
    for (const PageMessage& message : m_messages) {
      if (message.page == page) block += message.text + "\r\n";
    }
    if (block.empty()) continue;
    // A block ends with its own line break, so this one leaves an empty line between two pages.
    // Within a page, the messages keep the order in which they came in.
    if (!text.empty()) text += "\r\n";
    text += FillText(Text(kTextMessagesOfPage), {std::to_string(page)}) + "\r\n" + block;
  }
  return text;
}

std::string CPDFViewDoc::GetStatusText(DWORD code) const {
  for (const StatusTextRow& row : kStatusTexts) {
    // The whole code has to match. A code without a row gets the text for an unknown status, the
    // same one that 0x8030FFFF has in the table.
    if (row.code == code) return Text(row.text);
  }
  return Text(kTextUnknownStatus);
}
