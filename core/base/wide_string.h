// CqemWString: an owned, zero-terminated UTF-16 text and its conversions from and to ANSI.
//
// ANSI is UTF-8 here, so every conversion measures the converted text first and sizes its
// buffer from that count.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemWString {
 public:
  CqemWString() noexcept = default;
  // Converted from an ANSI text (SetFromText); empty when the text cannot be converted.
  explicit CqemWString(const char* text);
  // A copy of a wide text (SetText).
  explicit CqemWString(const WCHAR* text);
  CqemWString(const CqemWString& other);
  CqemWString& operator=(const CqemWString& other);
  ~CqemWString() = default;

  // Replaces the text with a copy of the other's.
  CqemWString& Assign(const CqemWString& other);
  // Copies a wide text: 0x21000001; 0xE100FFFC (and empty) for a null or empty text;
  // 0xE100FFFA when out of memory.
  DWORD SetText(const WCHAR* text) noexcept;
  // Converts an ANSI text: 0x21000001; 0xE100FFFC for a null text or one the conversion
  // rejects; 0xE100FFFA when out of memory; 0xE100FFFF when the conversion fails. The string is
  // empty after any failure.
  DWORD SetFromText(const char* text) noexcept;
  // Converts the text to ANSI into out: 0x21000001, or 0xE100FFFF (out empty) when the
  // conversion fails; 0xE100FFFA when out cannot be sized.
  DWORD ToText(CqemString& out) const noexcept;

  // The text, or an empty text; never null.
  const WCHAR* GetText() const noexcept;
  DWORD GetLength() const noexcept { return m_dwLength; }

 private:
  void Clear() noexcept;

  std::unique_ptr<WCHAR[]> m_pText;  // null when empty
  DWORD m_dwLength = 0;
};
