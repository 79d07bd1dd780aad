// The byte counts, text test, line splitting and wrapping of CTextContent.
#include "viewer/tiff/text_content.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace {

constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kTabWidth = 4;
// How many characters WrapLines steps back from the display width to find a place to break.
constexpr std::size_t kBreakSearch = 20;

bool IsOemUmlaut(unsigned char c) {
  switch (c) {
    case 0x81: case 0x84: case 0x8E: case 0x94: case 0x99: case 0x9A: case 0xDF: case 0xE1:
      return true;
    default:
      return false;
  }
}

// Shares no byte with IsOemUmlaut, so Count puts a byte into one umlaut class at most.
bool IsAnsiUmlaut(unsigned char c) {
  switch (c) {
    case 0xC4: case 0xD6: case 0xDC: case 0xE4: case 0xF6: case 0xFC:
      return true;
    default:
      return false;
  }
}

// The DOS code page 850 bytes of the umlauts and sharp s, as Windows-1252 bytes.
unsigned char OemToAnsi(unsigned char c) {
  switch (c) {
    case 0x81: return 0xFC;  // u umlaut
    case 0x84: return 0xE4;  // a umlaut
    case 0x8E: return 0xC4;  // A umlaut
    case 0x94: return 0xF6;  // o umlaut
    case 0x99: return 0xD6;  // O umlaut
    case 0x9A: return 0xDC;  // U umlaut
    case 0xE1: return 0xDF;  // sharp s
    default: return c;
  }
}

// Searches OemToAnsi backwards so that the pairs stand in one table only: 0xFC gives 0x81. A byte
// without a partner comes back unchanged.
unsigned char AnsiToOem(unsigned char c) {
  for (unsigned char oem : {0x81, 0x84, 0x8E, 0x94, 0x99, 0x9A, 0xE1})
    if (OemToAnsi(oem) == c) return oem;
  return c;
}

// WrapLines cuts behind such a character, so it stays at the end of the upper line.
bool IsBreak(char c) { return c == ' ' || c == '-' || c == ',' || c == '.'; }

}  // namespace

// Assigning a fresh object gives each member its default from the class, so a new field with an
// initialiser is reset without a change here.
void CTextContent::Reset(bool wideLines) {
  *this = CTextContent();
  m_bWideLines = wideLines;
}

// Can be called block after block: the UTF-8 state, the NUL state and the position live in
// members, so a sequence split between two blocks is still recognised.
void CTextContent::Count(const unsigned char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = data[i];
    // The position within all counted bytes, not within this block; the mark test below depends on
    // it.
    const std::size_t at = m_nCounted++;
    // UTF-8: a lead byte announces 1 to 3 continuation bytes 10xxxxxx; anything else breaks it.
    if (m_bUtf8Valid) {
      if (m_nUtf8Pending > 0) {
        // For C3 BC the lead byte sets one pending byte and length 2; BC brings pending to 0 and
        // adds 2 to m_nUtf8Bytes. Bytes are added only once their sequence is complete.
        if ((c & 0xC0) == 0x80) {
          if (--m_nUtf8Pending == 0) m_nUtf8Bytes += static_cast<DWORD>(m_nUtf8Lead);
        } else {
          // Nothing sets this back to true before the next Reset, so one wrong byte decides for
          // the whole content.
          m_bUtf8Valid = false;
        }
      } else if (c >= 0xC2 && c <= 0xDF) {
        // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII
        // characters; the last range ends at F4 because Unicode ends at U+10FFFF.
        m_nUtf8Pending = 1, m_nUtf8Lead = 2;
      } else if (c >= 0xE0 && c <= 0xEF) {
        m_nUtf8Pending = 2, m_nUtf8Lead = 3;
      } else if (c >= 0xF0 && c <= 0xF4) {
        m_nUtf8Pending = 3, m_nUtf8Lead = 4;
      } else if (c >= 0x80) {
        // A continuation byte without a lead, or a byte that can never start a sequence.
        m_bUtf8Valid = false;
      }
      if (at < 3) m_head[at] = c;
      if (at == 2 && m_head[0] == 0xEF && m_head[1] == 0xBB && m_head[2] == 0xBF) m_bUtf8Mark = true;
    }
    // A NUL counts as embedded as soon as another byte follows it: "a", NUL, NUL does not set
    // this, while "a", NUL, "b" does.
    if (c != 0 && m_bNulSeen) m_bEmbeddedNul = true;
    if (c == 0) {
      ++m_nNul;
      m_bNulSeen = true;
    } else if (c == 9) {
      ++m_nTabs;
    } else if (c == 10) {
      ++m_nLineFeeds;
    } else if (c == 13) {
      ++m_nReturns;
    } else if (c < 32) {
      // Control characters other than NUL, tab, line feed and return; a single one makes Finish
      // set kBinary.
      ++m_nControl;
    } else if (c < 127) {
      ++m_nPrintable;
    } else if (IsAnsiUmlaut(c)) {
      ++m_nAnsiUmlauts;
    } else {
      // A DOS umlaut is counted and also entered in the special list, so its positions can be
      // shown later. Byte 127 and the remaining 8-bit bytes reach this branch too.
      if (IsOemUmlaut(c)) ++m_nOemUmlauts;
      // The list holds one element per distinct byte value, in the order of first occurrence; the
      // public index is this position plus one.
      const auto found = std::find_if(m_specials.begin(), m_specials.end(),
                                      [c](const SpecialChar& s) { return s.character == c; });
      if (found != m_specials.end())
        ++found->occurrences;
      else
        m_specials.push_back({c, 1, {}, 0, 0});
    }
  }
  m_nLength += length;
}

// Turns the counts into flags and must run once, after the last Count. The order matters: the
// UTF-8 correction changes the counters that the later tests use.
void CTextContent::Finish(std::size_t requestedLength) {
  // NUL bytes only at the end do not count.
  if (!m_bEmbeddedNul) m_nNul = 0;
  // Valid UTF-8 with at least one multi-byte character (or its mark): its 8-bit bytes are the
  // characters' own, neither umlauts of a code page nor special characters. A sequence cut by
  // the end of the counted length does not break it.
  m_bUtf8 = m_bUtf8Valid && (m_nUtf8Bytes > 0 || m_bUtf8Mark);
  if (m_bUtf8) {
    m_nAnsiUmlauts = m_nOemUmlauts = 0;
    m_specials.clear();
    // The bytes of complete sequences now count as text; without this, a text with many accented
    // letters could fall below the 80 percent limit.
    m_nPrintable += m_nUtf8Bytes;
    m_nUtf8Bytes = 0;
  }
  // Summed in 64 bits, since the DWORD counters together could wrap.
  const std::uint64_t textBytes = static_cast<std::uint64_t>(m_nTabs) + m_nPrintable + m_nReturns +
                                  m_nLineFeeds + m_nAnsiUmlauts + m_nOemUmlauts;
  // One embedded NUL is tolerated, a second one is not. Once one is embedded, those at the end
  // count as well.
  if (m_nNul > 1 || m_nControl > 0) m_dwFlags |= kBinary;
  // Measured against the length asked for, not the length read: of 1000 bytes requested at least
  // 800 must be text. Empty input compares 0 with 0 and passes as text.
  if (textBytes < static_cast<std::uint64_t>(0.8 * static_cast<double>(requestedLength)))
    m_dwFlags |= kFewTextBytes;
  // GetFlags masks the warning bits out, so warnings are given only for a text, and this one does
  // not keep the next from being set.
  if (m_nLength > textBytes && GetFlags() == 0) m_dwFlags |= kSpecialCharacters;
  if (m_nAnsiUmlauts > 0 && m_nOemUmlauts > 0 && GetFlags() == 0) m_dwFlags |= kMixedUmlauts;
}

void CTextContent::StoreLine() {
  m_rawLines.push_back(m_current);
  m_current.clear();
}

// Builds the raw lines across blocks: m_current holds the unfinished line and m_bAfterReturn a
// return that ended the previous block. The first call clears both, the last one stores the
// remainder.
void CTextContent::Split(const unsigned char* data, std::size_t length, bool first, bool last) {
  std::size_t i = 0;
  if (first) {
    m_current.clear();
    m_bAfterReturn = false;
  }
  for (; i < length; ++i) {
    const unsigned char c = data[i];
    if (m_bAfterReturn) {
      m_bAfterReturn = false;
      // The line feed of a CR LF pair was already dealt with at the return. CR LF LF therefore
      // gives one line end and one empty line.
      if (c == 10) continue;
    }
    char escape[16];
    if (c == 0) {
      m_current += "<0x00>";
    } else if (c == 9) {
      // Adds at least one blank and goes on to the next multiple of four: "ab" grows to 4 bytes,
      // "abcd" to 8.
      do m_current += ' ';
      while (m_current.size() % kTabWidth != 0);
    } else if (c == 10) {
      StoreLine();
    } else if (c == 13) {
      StoreLine();
      m_bAfterReturn = true;
    } else if (c < 32) {
      // Such a byte can still turn up in a text when only a part of the file was counted, because
      // the lines come from all of it.
      std::snprintf(escape, sizeof escape, "<0x%x>", c);
      m_current += escape;
    } else if (c == 127) {
      std::snprintf(escape, sizeof escape, "<0x%.2x>", c);
      m_current += escape;
    } else {
      m_current += static_cast<char>(c);
    }
  }
  // Text behind the last line end becomes a line; a file ending in a line end gets no extra empty
  // one.
  if (last && !m_current.empty()) StoreLine();
}

// Works in two passes: the requested range is counted and judged, then, only for a text, the file
// is read again from its beginning and split.
bool CTextContent::AnalyseFile(const std::string& path, long long start, long long length) {
  const bool wide = m_bWideLines;
  Reset(wide);
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  if (start < 0) start = 0;
  file.seekg(start);
  std::array<unsigned char, kBlockSize> block{};
  std::size_t requested = 0;
  if (length < 0) {
    std::ifstream sizer(path, std::ios::binary | std::ios::ate);
    const long long size = static_cast<long long>(sizer.tellg());
    // A start at or past the end, or a size that cannot be read, gives 0 bytes to count.
    requested = size > start ? static_cast<std::size_t>(size - start) : 0;
  } else {
    requested = static_cast<std::size_t>(length);
  }
  std::size_t left = requested;
  while (left > 0 && file) {
    file.read(reinterpret_cast<char*>(block.data()),
              static_cast<std::streamsize>(std::min(left, block.size())));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) break;
    Count(block.data(), got);
    left -= got;
    // A control character makes the file binary whatever follows: the rest is not read.
    if (m_nControl > 0) break;
  }
  Finish(requested);
  // True means that the file could be read, not that it is a text; in this case no lines are
  // stored.
  if (GetFlags() != 0) return true;
  // The lines come from the whole file, a byte-order mark skipped.
  std::ifstream whole(path, std::ios::binary);
  bool first = true;
  while (whole) {
    whole.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(whole.gcount());
    std::size_t skip = 0;
    if (first && got >= 2 &&
        ((block[0] == 0xFF && block[1] == 0xFE) || (block[0] == 0xFE && block[1] == 0xFF)))
      skip = 2;
    if (first && m_bUtf8 && got >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) skip = 3;
    // When the size is an exact multiple of 4096, one more read returns 0 bytes. This call is then
    // made with length 0 and last set, which stores the pending line.
    Split(block.data() + skip, got - skip, first, !whole || got < block.size());
    first = false;
    if (got < block.size()) break;
  }
  return true;
}

void CTextContent::AnalyseMemory(const void* data, std::size_t length) {
  const bool wide = m_bWideLines;
  Reset(wide);
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Null data is not counted, so m_bUtf8 stays false and the mark test below does not touch the
  // pointer.
  if (bytes) Count(bytes, length);
  Finish(length);
  // A UTF-8 mark is no part of the first line.
  const std::size_t mark = m_bUtf8 && length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  if (GetFlags() == 0 && bytes) Split(bytes + mark, length - mark, true, true);
}

// loadText is called without a test for emptiness, so it must be set whenever HasWarning is true.
std::string CTextContent::GetWarningText(const std::function<std::string(UINT)>& loadText) const {
  std::string text;
  if (m_dwFlags & kSpecialCharacters) text = loadText(kTextSpecialWarning);
  if (m_dwFlags & kMixedUmlauts) {
    if (!text.empty()) text += "\r\n\r\n";
    text += loadText(kTextMixedWarning);
  }
  return text;
}

// Needs a finished analysis. It leaves m_rawLines as they are and rebuilds everything else, so it
// can be called again.
void CTextContent::WrapLines(const std::function<std::string(UINT)>& loadText) {
  const std::size_t width = m_bWideLines ? kWideWidth : kNarrowWidth;
  // Converts only when DOS umlauts stand alone; with Windows umlauts present too, the code page is
  // undecided and the bytes stay as they are.
  const bool convert = m_nOemUmlauts > 0 && m_nAnsiUmlauts == 0;
  m_bConverted = convert;
  m_displayLines.clear();
  std::vector<std::string> searched;  // the lines as the file holds them (before conversion)
  // Both lists grow together, so a line index is valid in either. The conversion replaces byte by
  // byte and leaves the columns unchanged.
  auto store = [&](std::string piece) {
    searched.push_back(piece);
    if (convert)
      for (char& c : piece) c = static_cast<char>(OemToAnsi(static_cast<unsigned char>(c)));
    m_displayLines.push_back(std::move(piece));
  };
  // The width counts characters: bytes, or for UTF-8 the starts of its characters.
  const auto starts = [this](const std::string& text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!m_bUtf8 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) at.push_back(i);
    // The end offset closes the list, so the number of characters is size() - 1 and a piece can be
    // cut behind the last character.
    at.push_back(text.size());
    return at;
  };
  for (const std::string& raw : m_rawLines) {
    std::string rest = raw;
    for (std::vector<std::size_t> units = starts(rest); units.size() - 1 > width; units = starts(rest)) {
      // The cut used when no break character is near: exactly width characters.
      std::size_t cut = units[width];
      // For width 80 this looks at the characters with index 80 down to 60. A break at index 70
      // gives a piece of 71 characters, one at index 80 a piece of 81.
      for (std::size_t at = width; at + kBreakSearch >= width; --at) {
        if (at + 1 < units.size() && IsBreak(rest[units[at]])) {
          cut = units[at + 1];
          break;
        }
        if (at == 0) break;
      }
      store(rest.substr(0, cut));
      rest.erase(0, cut);
    }
    // An exact cut leaves nothing behind: no empty piece.
    if (!rest.empty() || raw.empty()) store(rest);
  }
  // Searches the unconverted pieces, since a special character is kept as the byte of the file.
  for (SpecialChar& special : m_specials) {
    special.positions.clear();
    special.firstColumn = 0;
    for (std::size_t i = 0; i < searched.size(); ++i) {
      std::string columns;
      for (std::size_t at = searched[i].find(static_cast<char>(special.character)); at != std::string::npos;
           at = searched[i].find(static_cast<char>(special.character), at + 1)) {
        // Columns are byte positions counted from 1: hits at offsets 2 and 6 give "3, 7".
        columns += (columns.empty() ? "" : ", ") + std::to_string(at + 1);
        if (special.firstColumn == 0) {
          special.firstLine = i;
          special.firstColumn = at + 1;
        }
      }
      if (columns.empty()) continue;
      std::string text = loadText ? loadText(kTextPositions) : std::string("%1: %2");
      const std::size_t line = text.find("%1");
      // Line numbers are shown from 1, while firstLine counts from 0. Line index 4 with these
      // columns gives "5: 3, 7" by the default pattern.
      if (line != std::string::npos) text.replace(line, 2, std::to_string(i + 1));
      const std::size_t column = text.find("%2");
      if (column != std::string::npos) text.replace(column, 2, columns);
      if (!special.positions.empty()) special.positions += "\r\n";
      special.positions += text;
    }
  }
}

DWORD CTextContent::GetCharOccurrences(int index) const noexcept {
  const int n = static_cast<int>(m_specials.size());
  if (index == 0) return 0;
  // Any index outside, such as -1, asks for the number of special characters.
  if (index < 0 || index > n) return static_cast<DWORD>(n);
  return m_specials[static_cast<std::size_t>(index - 1)].occurrences;
}

char CTextContent::GetChar(int index) const noexcept {
  if (index < 1 || index > static_cast<int>(m_specials.size())) return ' ';
  return static_cast<char>(m_specials[static_cast<std::size_t>(index - 1)].character);
}

// Depends on WrapLines for the display lines, firstLine, firstColumn and the positions.
std::string CTextContent::GetCharContext(int index) const {
  if (index < 1 || index > static_cast<int>(m_specials.size())) return {};
  const SpecialChar& special = m_specials[static_cast<std::size_t>(index - 1)];
  std::string text;
  const long long b = static_cast<long long>(special.firstLine);
  const long long c = static_cast<long long>(special.firstColumn);
  const long long count = static_cast<long long>(m_displayLines.size());
  // The line before, the line itself and the line after. The upper limit is count, not count - 1,
  // so a hit in the last line is followed by an empty one.
  for (long long line = std::max(b - 1, 0ll); line <= std::min(b + 1, count); ++line) {
    std::string shown = line < count ? m_displayLines[static_cast<std::size_t>(line)] : std::string();
    // The context is shown in the code page the file was written in.
    if (m_bConverted)
      for (char& ch : shown) ch = static_cast<char>(AnsiToOem(static_cast<unsigned char>(ch)));
    const long long length = static_cast<long long>(shown.size());
    // A line contributes only when it reaches into the window of 21 bytes. For column 30 the
    // window starts at offset 20; for column 4 it is held at 0. A shorter line leaves just its
    // line break.
    if (length > c - 10) {
      if (c - 10 > 1) text += "...";
      const long long from = std::max(c - 10, 0ll);
      text += shown.substr(static_cast<std::size_t>(from), 21);
      if (length > c + 10) text += "...";
    }
    text += "\r\n";
  }
  return text + "--------------------------------\r\n" + special.positions;
}

std::string CTextContent::GetLine(std::size_t index) const {
  return index < m_displayLines.size() ? m_displayLines[index] : std::string();
}
