// Element-header reader shared by the byte-string cursors; bounds-checked in 64 bits.
#pragma once

#include <cstdint>

#include "platform/os/types.h"

class CqemDerCursor;

namespace qem::der {

// Results of the readers (tags are 0 or above, apart from multi-byte tags with the top bit).
inline constexpr LONG kEnd = -1;
inline constexpr LONG kOverrun = -2;

// Reads the element header at cursor.m_dwPosition in data[0, size) into the cursor (the
// algorithm of CqemString::ReadTlv). multiByteTags assembles high-tag-number tags of up to four
// bytes; without it the tag is the first byte. Header bytes are only read below the limit.
LONG ReadTlv(const BYTE* data, DWORD size, CqemDerCursor& cursor, bool multiByteTags);

// The part of [offset, offset + length) that lies below end, as a length (0 when offset >= end).
inline DWORD ClipLength(DWORD offset, DWORD length, DWORD end) {
  if (offset >= end) return 0;
  const std::uint64_t stop = std::uint64_t(offset) + length;
  return stop > end ? end - offset : length;
}

}  // namespace qem::der
