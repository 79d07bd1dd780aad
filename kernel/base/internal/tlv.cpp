// BER-TLV elements for the card data.
#include "kernel/base/internal/tlv.h"

#include <new>

namespace qem::kernel {

// Walks a byte range one element at a time, moving on only once an element has passed every bounds
// check. After a false the position is unchanged, but out may be partly written.
bool TlvReader::Next(Tlv& out) noexcept {
  const BYTE* p = m_at;
  if (p >= m_end) return false;
  out.whole = p;
  DWORD tag = *p++;
  if ((tag & 0x1F) == 0x1F) {
    do {
      if (p >= m_end) return false;
      tag = tag << 8 | *p;
    } while (*p++ & 0x80);
  }
  if (p >= m_end) return false;
  DWORD length = *p++;
  if (length & 0x80) {
    const DWORD bytes = length & 0x7F;
    // 82 01 00 reads as length 256; a bare 80 (indefinite length) and more than three length bytes
    // are refused.
    if (bytes == 0 || bytes > 3 || static_cast<DWORD>(m_end - p) < bytes) return false;
    length = 0;
    for (DWORD i = 0; i < bytes; ++i) length = length << 8 | *p++;
  }
  if (static_cast<DWORD>(m_end - p) < length) return false;
  out.tag = tag;
  out.value = p;
  out.length = length;
  out.wholeLength = static_cast<DWORD>(p + length - out.whole);
  m_at = p + length;
  return true;
}

CqemString WholeOf(const Tlv& tlv) {
  CqemString s;
  if (s.SetBytes(tlv.whole, tlv.wholeLength) != 1) throw std::bad_alloc();
  return s;
}

CqemString ValueOf(const Tlv& tlv) {
  CqemString s;
  if (s.SetBytes(tlv.value, tlv.length) != 1) throw std::bad_alloc();
  return s;
}

LONG IntegerOf(const Tlv& tlv) noexcept {
  if (!tlv.length) return 0;
  // Starting from all ones extends the sign: FF 7F gives -129, while 00 80 gives 128.
  DWORD value = (tlv.value[0] & 0x80) ? 0xFFFFFFFFu : 0;
  for (DWORD i = 0; i < tlv.length; ++i) value = value << 8 | tlv.value[i];
  return static_cast<LONG>(value);
}

}  // namespace qem::kernel
