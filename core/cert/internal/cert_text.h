// Small text pieces shared by the name and extension texts of core/cert.
#pragma once

#include <string>
#include <string_view>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDerInteger;

namespace qem::cert {

inline constexpr char kCrLf[] = "\r\n";
inline constexpr char kIndent[] = "   ";

// Text `number` of the language modules into out; when they lack it, the library's own German
// text of that number (CqemGermanTexts); else empty.
void LanguageText(DWORD number, CqemString& out) noexcept;

// "%02X " per byte.
void AppendHexDump(std::string& out, const BYTE* data, DWORD length);
// Upper-case hex pairs without separators.
void AppendHexPairs(std::string& out, const BYTE* data, DWORD length);

// The bytes of a string type that promises ASCII (PrintableString, IA5String, names of a
// GeneralName): kept when they are valid UTF-8, else each byte read as Latin-1, so the text
// never carries bytes that are not UTF-8.
void AppendTextBytes(std::string& out, const BYTE* data, DWORD length);

// A code point as UTF-8 (U+FFFD for surrogates and values past U+10FFFF).
void AppendCodePoint(std::string& out, char32_t cp);

// The prefix in front of the text and behind every CR LF inside it; a CR LF at the very end
// stays last (CqemString::PrefixLines on std::string); an empty text stays empty.
void PrefixLines(std::string& text, std::string_view prefix);

bool EndsWithCrLf(std::string_view text) noexcept;

// The serial's hex text: its content bytes, or a small value in the fewest bytes ("00" for 0).
void AppendIntegerHex(std::string& out, const CqemDerInteger& integer);

// Signed value of a DER INTEGER content of one to four bytes; false for other lengths.
bool SmallIntegerValue(const BYTE* content, DWORD length, LONG& value) noexcept;

// Whether an extension id has a place of its own on the certificate pages (the others are the
// further extensions of the texts 113 and 114 and of ListOtherExtensions).
bool IsKnownExtension(LONG id) noexcept;

// The std::string into a CqemString (0x21000001 or 0xE100FFFA).
DWORD Store(const std::string& text, CqemString& out) noexcept;

inline std::string_view View(const CqemString& s) {
  return s.GetLength() ? std::string_view(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string_view();
}

}  // namespace qem::cert
