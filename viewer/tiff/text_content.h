// CTextContent: the byte-class analysis of a document that is not a PDF: counts, whether it is
// text, the warnings about unexpected 8-bit characters and mixed DOS and Windows umlauts, and
// for a text its lines, split and wrapped to the display width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/types.h"

class CTextContent final {
 public:
  // Flag bits of the analysis; the low 28 bits clear mean text.
  static constexpr DWORD kBinary = 0x00000001u;
  static constexpr DWORD kFewTextBytes = 0x00000002u;
  static constexpr DWORD kSpecialCharacters = 0x40000000u;
  static constexpr DWORD kMixedUmlauts = 0x80000000u;
  static constexpr DWORD kTextMask = 0x0FFFFFFFu;

  // Message texts of the warnings.
  static constexpr UINT kTextSpecialWarning = 1120;
  static constexpr UINT kTextMixedWarning = 1121;

  // Display widths.
  static constexpr std::size_t kNarrowWidth = 80;
  static constexpr std::size_t kWideWidth = 135;

  static constexpr UINT kTextPositions = 1125;

  struct SpecialChar {
    unsigned char character = 0;
    DWORD occurrences = 0;
    std::string positions{};  // one text 1125 per display line that holds it
    std::size_t firstLine = 0;   // from 0
    std::size_t firstColumn = 0;  // from 1; 0 while not found in the display lines
  };

  // Clears everything; wide lines are the command line's L135.
  void Reset(bool wideLines = false);
  // Counts length bytes of the file from start (negative: 0; negative length: to the end),
  // sets the flags and, for a text, splits the whole file into lines. false when the file
  // cannot be read (nothing counted).
  bool AnalyseFile(const std::string& path, long long start = 0, long long length = -1);
  void AnalyseMemory(const void* data, std::size_t length);

  DWORD GetFlags() const noexcept { return m_dwFlags & kTextMask; }
  // The content is UTF-8 (a byte-order mark EF BB BF, or valid multi-byte sequences and no
  // byte that breaks them): its lines hold UTF-8 and its 8-bit bytes are no special characters.
  bool IsUtf8() const noexcept { return m_bUtf8; }
  bool IsText() const noexcept { return GetFlags() == 0; }
  bool HasWarning() const noexcept { return (m_dwFlags & (kSpecialCharacters | kMixedUmlauts)) != 0; }
  // Text 1120 for the first warning, 1121 for the second, joined by "\r\n\r\n"; empty without.
  std::string GetWarningText(const std::function<std::string(UINT)>& loadText) const;
  // Builds the display lines from the raw lines and the special characters' positions (texts
  // 1125 through loadText).
  void WrapLines(const std::function<std::string(UINT)>& loadText = {});
  // 1..n: occurrences of special character index; 0: 0; otherwise n.
  DWORD GetCharOccurrences(int index) const noexcept;
  // Special character index (from 1); a blank for any other index.
  char GetChar(int index) const noexcept;
  // The lines around the character's first occurrence, a rule and its positions; empty for an
  // index outside.
  std::string GetCharContext(int index) const;
  std::size_t GetLineCount() const noexcept { return m_displayLines.size(); }
  // Display line index (UTF-8 when IsUtf8, else Windows-1252 bytes); empty outside.
  std::string GetLine(std::size_t index) const;
  const std::vector<SpecialChar>& SpecialChars() const noexcept { return m_specials; }
  std::size_t AnalysedLength() const noexcept { return m_nLength; }

 private:
  void Count(const unsigned char* data, std::size_t length);
  void Finish(std::size_t requestedLength);
  void Split(const unsigned char* data, std::size_t length, bool first, bool last);
  void StoreLine();

  bool m_bWideLines = false;
  std::vector<SpecialChar> m_specials;
  std::vector<std::string> m_displayLines;
  std::vector<std::string> m_rawLines;
  DWORD m_nNul = 0;
  DWORD m_nAnsiUmlauts = 0;
  DWORD m_nOemUmlauts = 0;
  DWORD m_nLineFeeds = 0;
  DWORD m_nReturns = 0;
  DWORD m_nPrintable = 0;
  DWORD m_nControl = 0;
  DWORD m_nTabs = 0;
  bool m_bEmbeddedNul = false;
  bool m_bNulSeen = false;
  std::size_t m_nLength = 0;
  DWORD m_dwFlags = 0;
  // The splitter's state across blocks.
  std::string m_current;
  bool m_bAfterReturn = false;
  bool m_bConverted = false;
  // UTF-8 recognition across the counted blocks.
  bool m_bUtf8Valid = true;
  int m_nUtf8Pending = 0;      // continuation bytes still expected
  int m_nUtf8Lead = 0;         // length of the sequence being read
  DWORD m_nUtf8Bytes = 0;      // bytes of complete multi-byte sequences
  std::size_t m_nCounted = 0;  // bytes seen so far (the mark counts only at the start)
  bool m_bUtf8Mark = false;
  unsigned char m_head[3] = {};
  bool m_bUtf8 = false;
};
