// A small BER-TLV reader over a byte range for the card data: tags of one or more bytes, short
// lengths and 81/82/83 long forms. Never reads past its range.
#pragma once

#include "core/base/byte_string.h"

namespace qem::kernel {

struct Tlv {
  DWORD tag = 0;  // the tag bytes big-endian (5F 2F -> 0x5F2F)
  const BYTE* whole = nullptr;
  DWORD wholeLength = 0;
  const BYTE* value = nullptr;
  DWORD length = 0;
  bool Constructed() const noexcept { return whole && (whole[0] & 0x20); }
};

class TlvReader {
 public:
  TlvReader(const BYTE* data, DWORD length) noexcept : m_at(data), m_end(data + length) {}
  explicit TlvReader(const CqemString& s) noexcept : TlvReader(s.GetData(), s.GetLength()) {}
  explicit TlvReader(const Tlv& inside) noexcept : TlvReader(inside.value, inside.length) {}
  bool AtEnd() const noexcept { return m_at >= m_end; }
  // The next element; false at the end or for an element that runs past the range.
  bool Next(Tlv& out) noexcept;
  // The next element without moving.
  bool Peek(Tlv& out) const noexcept {
    TlvReader copy = *this;
    return copy.Next(out);
  }

 private:
  const BYTE* m_at;
  const BYTE* m_end;
};

// The element's bytes (whole or value) as an owned string.
CqemString WholeOf(const Tlv& tlv);
CqemString ValueOf(const Tlv& tlv);
// An INTEGER's value as a signed 32-bit number (up to 4 bytes; longer values keep the low 32 bits).
LONG IntegerOf(const Tlv& tlv) noexcept;

}  // namespace qem::kernel
