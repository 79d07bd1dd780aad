// Where the element under a DER cursor lies in its string: the one check behind every member
// of the byte string that takes a cursor.
#pragma once

#include "platform/os/types.h"

class CqemString;
class CqemDerCursor;

namespace qem {

struct ElementRange {
  DWORD offset = 0;
  DWORD length = 0;
};

// The content of the element under the cursor, or all of the string without a cursor.
// false when that content does not lie inside the string (offsets checked in 64 bits).
bool FindElementContent(const CqemString& string, const CqemDerCursor* cursor,
                        ElementRange& range) noexcept;

}  // namespace qem
