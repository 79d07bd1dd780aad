// CqemNetString and CqemNetBuffer: the socket client's text and byte buffer, with its text routines.
#pragma once

#include <string>
#include <vector>

#include "modules/support/http_header_list.h"
#include "platform/os/types.h"

// A text (never holding a NUL byte: everything that goes in stops at the source's NUL).
class CqemNetString {
 public:
  CqemNetString() = default;
  CqemNetString(const char* text);  // NOLINT(google-explicit-constructor): texts convert freely
  CqemNetString(const char* bytes, std::size_t length);  // up to length bytes, stopping at a NUL

  const char* GetText() const noexcept { return m_text.c_str(); }
  DWORD GetLength() const noexcept { return static_cast<DWORD>(m_text.size()); }
  bool IsEmpty() const noexcept { return m_text.empty(); }
  const std::string& Str() const noexcept { return m_text; }

  // Appends a text; nothing for null.
  CqemNetString& Append(const char* text);
  CqemNetString& Append(const CqemNetString& other) { return Append(other.GetText()); }
  CqemNetString& Assign(const CqemNetString& other);
  // The characters from start to end, both included; empty when end lies at or past the length
  // or before start.
  CqemNetString Sub(DWORD start, DWORD end) const;
  // Cuts at every separator and at the end; each part since the previous cut is one entry (the
  // separator dropped when drop is set, kept at the part's end otherwise). Empty parts count;
  // an empty text gives an empty list.
  CqemHTTPHeaderList<CqemNetString> Split(char separator, bool drop) const;
  // Blanks (0x20) only.
  CqemNetString& TrimLeft();
  CqemNetString& TrimRight();
  CqemNetString& Trim() { return TrimLeft().TrimRight(); }

  bool operator==(const CqemNetString& other) const noexcept { return m_text == other.m_text; }
  // Without regard to ASCII case.
  bool EqualsNoCase(const char* text) const noexcept;

 private:
  std::string m_text;
};

CqemNetString operator+(const CqemNetString& a, const CqemNetString& b);

// n zero bytes and a NUL behind them.
class CqemNetBuffer {
 public:
  explicit CqemNetBuffer(DWORD size = 0) : m_bytes(static_cast<std::size_t>(size) + 1, 0) {}
  BYTE* GetData() noexcept { return m_bytes.data(); }
  const BYTE* GetData() const noexcept { return m_bytes.data(); }
  DWORD GetSize() const noexcept { return static_cast<DWORD>(m_bytes.size() - 1); }

 private:
  std::vector<BYTE> m_bytes;
};

// Length of a text, 0 for null.
DWORD CqemNetTextLength(const char* text) noexcept;
// Byte-wise order (<0, 0, >0) of two texts; a null text orders by its pointer.
int CqemNetTextCompare(const char* a, const char* b) noexcept;
// Copies at most n bytes, stopping at the source's NUL, and fills the rest of the n with zeros
// (strncpy's rule: no NUL when the source has n bytes or more). A null source is the empty text.
void CqemNetTextCopyBounded(char* target, const char* source, std::size_t n) noexcept;
