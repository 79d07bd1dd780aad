// The numbered texts of the time-stamp reports and field rows, with German defaults.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemTimeStampToken;

namespace qem::timestamp {

// Text `number` of the language modules; the German default when they have none (empty for a
// number without one).
CqemString Text(DWORD number);

// The name of a PKIStatus value (texts 5112 to 5117, else 4985).
CqemString StatusName(LONG status);

// The validity line of a token that did not prove its time: it stamps other data (text
// 5507), or it is not valid (5508, also for a token never verified). Throws std::bad_alloc.
CqemString UnprovenLine(const CqemTimeStampToken& token);

}  // namespace qem::timestamp
