// The flag of a module's call to the kernel through a host interface and the kernel's reader
// event codes (header-only, below every layer).
#pragma once

#include "platform/os/types.h"

// A module through a host interface, or a job object's road.
inline constexpr LONG kQemHostCallFlag = 0x40000000;
// Reader n reports with code kQemReaderEventFirst + n.
inline constexpr DWORD kQemReaderEventFirst = 0x8000u;
inline constexpr DWORD kQemReaderEventLast = 0x8020u;
