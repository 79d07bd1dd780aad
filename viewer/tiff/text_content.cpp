// The byte counts, text test, line splitting and wrapping of CTextContent.
#include "viewer/tiff/text_content.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace {

constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kTabWidth = 4;
constexpr std::size_t kBreakSearch = 20;

bool IsOemUmlaut(unsigned char c) {
  switch (c) {
    case 0x81: case 0x84: case 0x8E: case 0x94: case 0x99: case 0x9A: case 0xDF: case 0xE1:
      return true;
    default:
      return false;
  }
}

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

bool IsBreak(char c) { return c == ' ' || c == '-' || c == ',' || c == '.'; }

}  // namespace

void CTextContent::Reset(bool wideLines) {
  *this = CTextContent();
  m_bWideLines = wideLines;
}

void CTextContent::Count(const unsigned char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = data[i];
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
      ++m_nControl;
    } else if (c < 127) {
      ++m_nPrintable;
    } else if (IsAnsiUmlaut(c)) {
      ++m_nAnsiUmlauts;
    } else {
      if (IsOemUmlaut(c)) ++m_nOemUmlauts;
      const auto found = std::find_if(m_specials.begin(), m_specials.end(),
                                      [c](const SpecialChar& s) { return s.character == c; });
      if (found != m_specials.end())
        ++found->occurrences;
      else
        m_specials.push_back({c, 1});
    }
  }
  m_nLength += length;
}

void CTextContent::Finish(std::size_t requestedLength) {
  // NUL bytes only at the end do not count.
  if (!m_bEmbeddedNul) m_nNul = 0;
  const std::uint64_t textBytes = static_cast<std::uint64_t>(m_nTabs) + m_nPrintable + m_nReturns +
                                  m_nLineFeeds + m_nAnsiUmlauts + m_nOemUmlauts;
  if (m_nNul > 1 || m_nControl > 0) m_dwFlags |= kBinary;
  if (textBytes < static_cast<std::uint64_t>(0.8 * static_cast<double>(requestedLength)))
    m_dwFlags |= kFewTextBytes;
  if (m_nLength > textBytes && GetFlags() == 0) m_dwFlags |= kSpecialCharacters;
  if (m_nAnsiUmlauts > 0 && m_nOemUmlauts > 0 && GetFlags() == 0) m_dwFlags |= kMixedUmlauts;
}

void CTextContent::StoreLine() {
  m_rawLines.push_back(m_current);
  m_current.clear();
}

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
      if (c == 10) continue;
    }
    char escape[16];
    if (c == 0) {
      m_current += "<0x00>";
    } else if (c == 9) {
      do m_current += ' ';
      while (m_current.size() % kTabWidth != 0);
    } else if (c == 10) {
      StoreLine();
    } else if (c == 13) {
      StoreLine();
      m_bAfterReturn = true;
    } else if (c < 32) {
      std::snprintf(escape, sizeof escape, "<0x%x>", c);
      m_current += escape;
    } else if (c == 127) {
      std::snprintf(escape, sizeof escape, "<0x%.2x>", c);
      m_current += escape;
    } else {
      m_current += static_cast<char>(c);
    }
  }
  if (last && !m_current.empty()) StoreLine();
}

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
  }
  Finish(requested);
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
  if (bytes) Count(bytes, length);
  Finish(length);
  if (GetFlags() == 0 && bytes) Split(bytes, length, true, true);
}

std::string CTextContent::GetWarningText(const std::function<std::string(UINT)>& loadText) const {
  std::string text;
  if (m_dwFlags & kSpecialCharacters) text = loadText(kTextSpecialWarning);
  if (m_dwFlags & kMixedUmlauts) {
    if (!text.empty()) text += "\r\n\r\n";
    text += loadText(kTextMixedWarning);
  }
  return text;
}

void CTextContent::WrapLines() {
  const std::size_t width = m_bWideLines ? kWideWidth : kNarrowWidth;
  const bool convert = m_nOemUmlauts > 0 && m_nAnsiUmlauts == 0;
  m_displayLines.clear();
  auto store = [&](std::string piece) {
    if (convert)
      for (char& c : piece) c = static_cast<char>(OemToAnsi(static_cast<unsigned char>(c)));
    m_displayLines.push_back(std::move(piece));
  };
  for (const std::string& raw : m_rawLines) {
    std::string rest = raw;
    while (rest.size() > width) {
      std::size_t cut = width;
      for (std::size_t at = width; at + kBreakSearch >= width; --at) {
        if (at < rest.size() && IsBreak(rest[at])) {
          cut = at + 1;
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
}

std::string CTextContent::GetLine(std::size_t index) const {
  return index < m_displayLines.size() ? m_displayLines[index] : std::string();
}
