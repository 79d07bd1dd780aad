// Result codes of certificate checks and how two of them combine.
#pragma once

#include "platform/os/types.h"

// The result codes, from the most severe: invalid, no trust anchor, revocation status not
// established, revocation list issued before the check time, valid.
inline constexpr DWORD kQemCertInvalid = 0xE1002004u;
inline constexpr DWORD kQemCertNoAnchor = 0xE1002000u;
inline constexpr DWORD kQemCertNotEstablished = 0xA1002005u;
inline constexpr DWORD kQemCertOldList = 0x61002FF0u;
inline constexpr DWORD kQemCertValid = 0x21002FFFu;

// The first of 0xE1002004, 0xE1002000, 0xA1002005, 0x61002FF0 that either code equals;
// otherwise first when it is not 0, else second.
DWORD CqemWorseStatusCode(DWORD first, DWORD second) noexcept;
