// The result codes of certificate checks, from the most severe: invalid, no trust anchor,
// revocation status not established, revocation list issued before the check time, valid
// (CqemCertificate::GetStatusCode; how two combine is core/revocation/status_code.h).
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD kQemCertInvalid = 0xE1002004u;
inline constexpr DWORD kQemCertNoAnchor = 0xE1002000u;
inline constexpr DWORD kQemCertNotEstablished = 0xA1002005u;
inline constexpr DWORD kQemCertOldList = 0x61002FF0u;
inline constexpr DWORD kQemCertValid = 0x21002FFFu;
