// The kernel host's queries: what a module asks of the host interface by GetData outside any
// job. They are numbered apart from the module jobs' items (0xC0000006 there is the caller's job
// object), so this header includes no job ids.
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD kQemHostQueryTime = 0xC0000006u;  // the host's current time
