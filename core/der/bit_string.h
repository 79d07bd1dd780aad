// Content of a DER BIT STRING: the unused-bit count, then the bits.
#pragma once

#ifndef QEM_CONNECTOR_BUILD

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The string holds a BIT STRING's content: its first byte is the number of unused bits of the
// last byte; bit 0 is the most significant bit of the second byte.
class CqemBitString final : public CqemString {
 public:
  using CqemString::CqemString;
  using CqemString::operator=;

  // length * 8 - unused bits - 8; 0 for an empty string or an unused-bit count beyond the bits.
  DWORD GetBitCount() const;
  // 1 when n is below the bit count and bit n is set, else 0.
  BOOL IsBitSet(DWORD n) const;
};

#endif
