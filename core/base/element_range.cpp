// The content range of the element under a DER cursor, checked against its string.
#include "core/base/internal/element_range.h"

#include <cstdint>

#include "core/base/byte_string.h"
#include "core/base/der_cursor.h"

namespace qem {

bool FindElementContent(const CqemString& string, const CqemDerCursor* cursor,
                        ElementRange& range) noexcept {
  range = ElementRange{};
  if (!cursor) {
    range.length = string.GetData() ? string.GetLength() : 0;
    return true;
  }
  const std::uint64_t end = std::uint64_t{cursor->m_dwContentOffset} + cursor->m_dwContentLength;
  if (end > string.GetLength()) return false;
  range.offset = cursor->m_dwContentOffset;
  range.length = cursor->m_dwContentLength;
  return true;
}

}  // namespace qem
