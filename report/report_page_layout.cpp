// The report's pages: items from the chapters, lines wrapped by measured width, pages broken
// by the space left, and each page's content stream.
#include "report/report_page_layout.h"

#include <cstdlib>

#include "platform/os/number_text.h"
#include "report/protocol_reader.h"
#include "report/report_metadata.h"
#include "report/report_parts.h"

namespace {

// In points. Text widths are in thousandths of this size, so a width times kTextSize / 1000 gives
// points. TextMatrix repeats the number as text and has to change with it.
constexpr double kTextSize = 8.9851;
constexpr double kTextX = 68.2564;
constexpr double kCaptionX = 40.2564;
// Equals the distance from kCaptionX to kTextX, so an indent of 1 puts a caption exactly above the
// text column.
constexpr double kIndentStep = 28;
constexpr double kRightMargin = 559.0;
// The lowest baseline: the descenders of a line there stay above 40 points.
constexpr double kBottomMargin = 42;
// The first page starts lower when there is a title, which stands at 685.7264.
constexpr double kTopWithTitle = 690;
constexpr double kTop = 720;
constexpr double kLineStep = 13;
constexpr double kCaptionStep = 26;
// The width of a blank in thousandths of the text size, used both to measure lines and to write
// gaps. The two uses must agree, or link rectangles drift away from their words.
constexpr double kWordGap = 340;
// A protocol's line count beyond this reads no further lines (each would be read for nothing).
constexpr long kMaxChapterLines = 100000;
// PageContent skips this mark by its length, written there as 6.
constexpr const char* kLinkMark = "#LINK#";

// Windows-1252's characters 0x80 to 0x9F (0 where the code is undefined).
constexpr char32_t kWin1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

std::string Text(const CqemString& value) { return std::string(value.GetText(), value.GetLength()); }

bool IsBreak(char ch) { return ch == ' ' || ch == '-' || ch == '/' || ch == '\\' || ch == '.' || ch == ','; }

double CharWidth(unsigned char code, bool bold) {
  if (code == ' ') return kWordGap;
  // The width table begins at code 32, so control characters must be caught before the subtraction
  // below.
  if (code < 32) return 0;
  return CqemReportFont(bold).widths[code - 32];
}

// A text matrix of the report's text size placed at x, y (the content stream's numbers have a
// point whatever the locale).
std::string TextMatrix(const std::string& x, double y) {
  return "8.9851 0 0 8.9851 " + x + " " + platform::FormatFixed(y, 2) + " Tm";
}

}  // namespace

std::string CqemReportLayout::ToWinAnsi(const std::string& utf8) {
  std::string out;
  for (const char32_t cp : CqemReportDecodeUtf8(utf8)) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    // Undefined entries of the table are 0 and cannot match here, since code points below 0x80
    // were copied above. The euro sign U+20AC matches entry 0 and becomes 0x80; a character
    // without an entry stays a question mark.
    char code = '?';
    for (int i = 0; i < 32; ++i)
      if (kWin1252High[i] == cp) code = static_cast<char>(0x80 + i);
    out += code;
  }
  return out;
}

std::string CqemReportLayout::FromWinAnsi(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    char32_t cp = code;
    if (code >= 0x80 && code < 0xA0) cp = kWin1252High[code - 0x80] ? kWin1252High[code - 0x80] : U'?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes are the longest form needed, as the table has nothing beyond 16 bits: 0x80
      // maps to U+20AC and is written as E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

double CqemReportLayout::MeasureText(const std::string& text, bool bold) {
  double width = 0;
  for (const char ch : text) width += CharWidth(static_cast<unsigned char>(ch), bold);
  return width;
}

// The width is in thousandths of the text size, measured in the regular font. Empty text gives no
// line, an empty paragraph between two line feeds gives an empty line, and a final line feed adds
// none.
std::vector<std::string> CqemReportLayout::Wrap(const std::string& text, double width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph;
    for (std::size_t i = start; i < end; ++i)
      if (text[i] != '\r') paragraph += text[i];
    start = end + 1;
    if (MeasureText(paragraph, false) <= width) {
      lines.push_back(std::move(paragraph));
      continue;
    }
    std::string line;
    double lineWidth = 0;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      std::size_t cut = at;
      while (cut < paragraph.size() && !IsBreak(paragraph[cut])) ++cut;
      if (cut < paragraph.size()) ++cut;  // the break character stays with its token
      // The token includes its break character, so a word that fits only without its trailing
      // blank still moves to the next line.
      const double tokenWidth = MeasureText(paragraph.substr(at, cut - at), false);
      if (lineWidth + tokenWidth > width && !line.empty()) {
        lines.push_back(std::move(line));
        // A moved-from string has no guaranteed content, so it is cleared before it is filled
        // again.
        line.clear();
        lineWidth = 0;
      }
      if (tokenWidth > width) {
        // A word wider than the line is cut where the line is full.
        for (std::size_t i = at; i < cut; ++i) {
          const double w = CharWidth(static_cast<unsigned char>(paragraph[i]), false);
          // The test for an empty line lets at least one character through, so even a width
          // smaller than a character makes progress.
          if (lineWidth + w > width && !line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
            lineWidth = 0;
          }
          // The last piece stays in line, and the next token continues behind it if there is room.
          line += paragraph[i];
          lineWidth += w;
        }
      } else {
        line.append(paragraph, at, cut - at);
        lineWidth += tokenWidth;
      }
      at = cut;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::string CqemReportLayout::MakeTextShow(const std::string& text) {
  std::string escaped;
  // Escaping comes before the split and adds no blanks, so the words stay the same.
  for (const char ch : text) {
    if (ch == '\\' || ch == '(' || ch == ')') escaped += '\\';
    escaped += ch;
  }
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t space = escaped.find(' '); space != std::string::npos; space = escaped.find(' ', start)) {
    words.push_back(escaped.substr(start, space - start));
    start = space + 1;
  }
  words.push_back(escaped.substr(start));
  // A single word needs no gaps and takes the simpler operator.
  if (words.size() == 1) return "(" + words[0] + ")Tj";
  std::string out = "[(" + words[0] + ")";
  double gap = kWordGap;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].empty()) {
      // An empty word means another blank in a row, so the gap grows: "a" and "b" with two blanks
      // between them become [(a)-680.0(b)]TJ. The minus sign moves the next word to the right.
      // Trailing blanks are never written.
      gap += kWordGap;
      continue;
    }
    out += "-" + platform::FormatFixed(gap, 1) + "(" + words[i] + ")";
    gap = kWordGap;
  }
  return out + "]TJ";
}

void CqemReportLayout::AddText(const std::string& utf8) {
  // The column's width converted from points to thousandths of the text size: 490.7436 / 8.9851 *
  // 1000, about 54617.
  const double width = (kRightMargin - kTextX) / kTextSize * 1000;
  for (std::string& line : Wrap(ToWinAnsi(utf8), width)) {
    CqemReportItem item;
    // Must be found before the text is moved out in the next statement.
    item.hasLink = line.find(kLinkMark) != std::string::npos;
    item.text = std::move(line);
    m_items.push_back(std::move(item));
  }
}

// Starts from empty lists, so the object can be built again. Only the items are filled here;
// links, targets and bookmarks appear later, as PageContent produces the pages.
void CqemReportLayout::Build(const CqemProtocolReader& reader, bool german) {
  m_items.clear();
  m_links.clear();
  m_targets.clear();
  m_bookmarks.clear();
  m_german = german;
  m_title = ToWinAnsi(Text(reader.GetElement("<protocol><title>")));
  const LONG chapters = reader.GetChapterCount();
  for (LONG i = 0; i < chapters; ++i) {
    const std::string caption = Text(reader.GetElementAt("<protocol><chapter><caption>", i));
    if (caption.empty()) break;  // an empty caption ends the report
    CqemReportItem item;
    item.isCaption = true;
    item.text = ToWinAnsi(caption);
    item.label = Text(reader.GetElementAt("<protocol><chapter><label>", i));
    item.bookmark = Text(reader.GetElementAt("<protocol><chapter><bookmark>", i));
    const double indent = platform::ParseNumberPrefix(
        Text(reader.GetElementAt("<protocol><chapter><indent>", i)).c_str());
    // The protocol gives hundredths of an indent step: 50 becomes 0.5, which PageContent turns
    // into 14 points. Values of zero or less mean no indent.
    item.indent = indent > 0 ? indent * 0.01 : 0;
    m_items.push_back(std::move(item));
    AddText(Text(reader.GetElementAt("<protocol><chapter><text>", i)));
    const std::string count = Text(reader.GetElementAt("<protocol><chapter><linecount>", i));
    if (count.empty()) continue;
    // A count that is not a number reads as 0, and a negative one skips the loop as well. Lines
    // are numbered from 1, chapters from 0.
    const long lines = std::min(std::atol(count.c_str()), kMaxChapterLines);
    for (long k = 1; k <= lines; ++k) {
      const std::string path = "<protocol><chapter><line" + std::to_string(k) + ">";
      AddText(Text(reader.GetElementAt(path.c_str(), i)));
    }
  }
  Paginate();
}

// Each item's page and baseline: a page takes items while they stand above the bottom margin;
// a caption moves on with the line that follows it.
void CqemReportLayout::Paginate() {
  int page = 1;
  double y = m_title.empty() ? kTop : kTopWithTitle;
  bool previousWasCaption = false;
  bool pageUsed = false;
  for (CqemReportItem& item : m_items) {
    // A caption directly under another one moves down by a single line; otherwise it gets the
    // double step.
    double step = item.isCaption ? (previousWasCaption ? kLineStep : kCaptionStep) : kLineStep;
    // A caption also asks for the line after it, so it cannot end a page alone. At y = 80 it needs
    // 26 + 13, which would reach 41, below the margin of 42, so it moves on.
    const double need = item.isCaption ? step + kLineStep : step;
    // The first item never triggers a break, which rules out an empty first page.
    if (pageUsed && y - need < kBottomMargin) {
      ++page;
      y = kTop;
      previousWasCaption = false;
      // On a new page the caption no longer follows another one, so its step is worked out again.
      step = item.isCaption ? kCaptionStep : kLineStep;
    }
    // Taken before the step down: this is the upper edge that links and bookmarks jump to, while y
    // becomes the baseline.
    item.top = y;
    y -= step;
    item.page = page;
    item.y = y;
    previousWasCaption = item.isCaption;
    pageUsed = true;
  }
}

// Pages never decrease along the list, so the last item has the highest one. A report without
// items still has one page.
int CqemReportLayout::PageCount() const noexcept { return m_items.empty() ? 1 : m_items.back().page; }

// Besides returning the stream, this adds the page's links, targets and bookmarks to the lists.
// They are complete only after each page has been asked for, and asking twice for a page after one
// Build would add its links and bookmarks twice.
std::string CqemReportLayout::PageContent(int page, CqemReportStatus status) {
  std::string graphics, captions, lines;
  auto add = [](std::string& list, const std::string& line) {
    list += line;
    list += '\r';
  };
  for (const char* line : {"q", "/RelativeColorimetric ri ", "/Cs6 CS 0.003922 0.007843 0.007843 SCN",
                           "2 J 0 j 0.499 w 10 M []0 d", "/GS1 gs", "1 i "})
    add(graphics, line);
  if (page == 1) {
    for (const char* line : {"BT", "/F1 1 Tf", "15.9736 0 0 15.9736 38.7307 727.056 Tm",
                             "/Cs6 cs 0.003922 0.007843 0.007843 scn", "0 Tc", "0 Tw"})
      add(graphics, line);
    // The literal is split because the f that follows would otherwise be read as another digit of
    // the hex escape.
    add(graphics, m_german ? "(Varentek Pr\xFC" "fprotokoll)Tj" : "(Varentek Verification Protocol)Tj");
    add(graphics, "ET");
  } else {
    // Captions do not select a font themselves; they rely on /F1 being set here or, on page 1, by
    // the heading.
    add(graphics, "/F1 1 Tf");
  }
  for (const char* line : {"559.332 724.504 m", "37.316 723.741 l", "S", "q", "496.236 725.507 m", "559.376 725.507 l",
                           "559.376 807.07 l", "496.236 807.07 l", "W n", "q",
                           "59.145599 0 0 76.763504 498.233002 728.200012 cm", "/Im1 Do", "Q", "Q", "q"})
    add(graphics, line);
  // The status chooses only the scale and position of Im2; any status other than the first two
  // takes the last matrix.
  add(graphics, status == CqemReportStatus::kOk      ? "363.149445 0 0 357.908112 119.211823 241.710678 cm"
                : status == CqemReportStatus::kError ? "353.415527 0 0 357.159363 118.645752 237.048401 cm"
                                                      : "66.639793 0 0 385.612244 258.786011 249.697433 cm");
  add(graphics, "/Im2 Do");
  add(graphics, "Q");

  add(captions, "BT");
  if (page == 1) {
    add(lines, "13.9769 0 0 13.9769 136.9495 685.7264 Tm");
    add(lines, "0 g");
    if (!m_title.empty()) add(lines, MakeTextShow(m_title));
  }
  // Switches to the regular text font after the title, which still uses the caption font. This is
  // why captions and lines are collected apart and joined in that order inside one text object.
  add(lines, "/F2 1 Tf");
  for (CqemReportItem& item : m_items) {
    if (item.page != page) continue;
    if (item.isCaption) {
      // Links and bookmarks lead to the top of the caption's line.
      const double top = item.top;
      // The first caption with a label becomes the target; later duplicates are ignored, while
      // each non-empty bookmark is kept.
      if (!item.label.empty() && !m_targets.contains(item.label)) m_targets[item.label] = {page, top};
      if (!item.bookmark.empty()) m_bookmarks.push_back({item.bookmark, page, top});
      add(captions,
          TextMatrix(platform::FormatFixed(kCaptionX + kIndentStep * item.indent, 4), item.y));
      add(captions, MakeTextShow(item.text));
      continue;
    }
    std::string text = item.text;
    if (item.hasLink) {
      const std::size_t open = text.find(kLinkMark);
      // A link reads as mark, target, #, shown text, mark. In "see #LINK#c2#Chapter 2#LINK#." the
      // mark is at 4, the # at 12 and the closing mark at 22, giving target c2 and the line "see
      // Chapter 2.". If a piece is missing, the line is shown unchanged.
      const std::size_t hash = text.find('#', open + 6);
      const std::size_t close = hash == std::string::npos ? hash : text.find(kLinkMark, hash + 1);
      if (close != std::string::npos) {
        const std::string prefix = text.substr(0, open);
        const std::string target = text.substr(open + 6, hash - open - 6);
        const std::string linkText = text.substr(hash + 1, close - hash - 1);
        text = prefix + linkText + text.substr(close + 6);
        // The link's rectangle starts after the measured prefix and is as wide as the shown text.
        // It reaches from 2 points below the baseline to 9 above it.
        const double x0 = kTextX + MeasureText(prefix, false) * kTextSize / 1000;
        const double w = MeasureText(linkText, false) * kTextSize / 1000;
        const double bottom = item.y - 2;
        m_links.push_back({page, {x0, bottom, x0 + w, bottom + 11}, target});
      }
    }
    // The same position as kTextX, written as text; the link rectangles count from the constant,
    // so both must change together.
    add(lines, TextMatrix("68.2564", item.y));
    add(lines, MakeTextShow(text));
  }
  add(lines, "ET");
  // Closes the graphics state opened by the first q of the page.
  add(lines, "Q");
  return graphics + captions + lines;
}
