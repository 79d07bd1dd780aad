// How two result codes of certificate checks (platform/contract/verify_codes.h) combine.
#pragma once

#include "platform/contract/verify_codes.h"
#include "platform/os/types.h"

// The first of 0xE1002004, 0xE1002000, 0xA1002005, 0x61002FF0 that either code equals;
// otherwise first when it is not 0, else second.
DWORD CqemWorseStatusCode(DWORD first, DWORD second) noexcept;
