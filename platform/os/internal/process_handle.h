// Internal to platform/os: what the enumeration calls need to know of a process handle.
#pragma once

#include "platform/os/types.h"

namespace platform::internal {

// The pid behind a process handle (GetCurrentProcess's pseudo handle included), or -1.
int ProcessIdOfHandle(HANDLE handle);

}  // namespace platform::internal
