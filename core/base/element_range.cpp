// The content range of the element under a DER cursor, checked against its string.
#include "core/base/internal/element_range.h"

#include "core/base/byte_string.h"

namespace qem {

bool FindElementContent(const CqemString& string, const CqemDerCursor* cursor,
                        ElementRange& range) noexcept {
  range = ElementRange{};
  if (!cursor) {
    range.length = string.GetData() ? string.GetLength() : 0;
    return true;
  }
  // The cursor's content offset and length come with the DER cursor; until it is part of the
  // build no cursor is accepted.
  return false;
}

}  // namespace qem
