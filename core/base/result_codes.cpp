// The last-error status: the one place that turns GetLastError into a result code.
#include "core/base/result_codes.h"

#include "platform/os/last_error.h"

DWORD CqemLastErrorStatus() noexcept { return CqemWin32Status(GetLastError()); }
