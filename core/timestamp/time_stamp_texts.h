// The numbered texts of the time-stamp reports and field rows, with German defaults.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

namespace qem::timestamp {

// Text `number` of the language modules; the German default when they have none (empty for a
// number without one).
CqemString Text(DWORD number);

// The name of a PKIStatus value (texts 5112 to 5117, else 4985).
CqemString StatusName(LONG status);

}  // namespace qem::timestamp
