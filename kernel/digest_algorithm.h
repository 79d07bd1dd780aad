// The digest names the digest jobs take (QEMJOB_NP_ALGDIGEST) and their suite ids.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The suite digest id of a name, compared without regard to case: "SHA1" 1212, "SHA224" 1246,
// "SHA256" 1216, "SHA384" 1217, "SHA512" 1218, "RIPEMD160" 1211, "MD5" 1215; an empty name is
// "SHA256". 0x21000001 with the id, or 0xE100FFF0 (id 0) for any other name.
DWORD CqemGetDigestAlgorithm(const CqemString& name, DWORD& id) noexcept;
