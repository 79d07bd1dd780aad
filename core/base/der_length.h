// Length of a DER element and its encoding (up to 64 bits).
#pragma once

#include "platform/os/types.h"

class CqemString;

// A 64-bit element length as two 32-bit words.
class CqemDerLength final {
 public:
  CqemDerLength() = default;

  // Bytes of the DER length encoding, 1 to 9: one byte below 128, else 0x81 to 0x88 followed
  // by the big-endian length in the fewest of the byte counts 1, 2, 3, 4 (high word 0) or
  // 4 low bytes behind 1 to 4 high bytes.
  DWORD GetEncodedSize() const;

  // Replaces out's bytes by the encoding. 1, or 0xE100FFFA.
  DWORD Encode(CqemString& out) const;

  // Writes the encoding to an open file handle. 1, or the last-error status of the write.
  DWORD WriteToFile(HANDLE file) const;

  ULONGLONG GetValue() const { return (ULONGLONG(m_dwHigh) << 32) | m_dwLow; }
  void SetValue(ULONGLONG length) {
    m_dwLow = static_cast<DWORD>(length);
    m_dwHigh = static_cast<DWORD>(length >> 32);
  }

  DWORD m_dwLow = 0;
  DWORD m_dwHigh = 0;
};
