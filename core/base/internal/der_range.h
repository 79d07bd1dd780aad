// The byte range of a cursor's element, clipped so it always lies inside the string.
#pragma once

#include "core/base/der_cursor.h"
#include "core/base/internal/tlv_reader.h"
#include "platform/os/types.h"

namespace qem::der {

struct Range {
  DWORD offset;
  DWORD length;
};

// The element last read by the cursor (with its header, or its content only), clipped to the
// cursor's limit and to size. A lenient cursor may hold an element that runs past both.
inline Range ElementRange(const CqemDerCursor& c, DWORD size, bool withHeader) {
  DWORD end = size;
  if (c.m_dwLimit != 0 && c.m_dwLimit < end) end = c.m_dwLimit;
  DWORD offset = c.m_dwContentOffset;
  std::uint64_t length = c.m_dwContentLength;
  if (withHeader) {
    offset = c.m_dwHeaderLength <= offset ? offset - c.m_dwHeaderLength : 0;
    length += c.m_dwHeaderLength;
  }
  if (offset > end) offset = end;
  const DWORD clipped = length > 0xFFFFFFFF ? ClipLength(offset, 0xFFFFFFFF, end)
                                            : ClipLength(offset, static_cast<DWORD>(length), end);
  return {offset, clipped};
}

}  // namespace qem::der
