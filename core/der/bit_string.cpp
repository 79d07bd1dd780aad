// Content of a DER BIT STRING: the unused-bit count, then the bits.
#include "core/der/bit_string.h"

#ifndef QEM_CONNECTOR_BUILD

DWORD CqemBitString::GetBitCount() const {
  const DWORD length = GetLength();
  if (length == 0) return 0;
  const ULONGLONG bits = ULONGLONG(length - 1) * 8;
  const DWORD unused = GetData()[0];
  if (unused >= bits) return 0;
  const ULONGLONG count = bits - unused;
  return count > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(count);
}

BOOL CqemBitString::IsBitSet(DWORD n) const {
  if (n >= GetBitCount()) return FALSE;
  return (GetData()[1 + n / 8] & (0x80 >> (n % 8))) != 0 ? TRUE : FALSE;
}

#endif
