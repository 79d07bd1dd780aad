// The soft-token items of a token-access module, asked after a certificate was handed out (the
// soft-token card application reads them; header-only, below every layer).
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD QEMJOB_NP_PFX_KEYDIGEST = 0x80001321u;
// A token's setting of the certificate last delivered: a soft token's key container name (empty
// for a certificate without a key), a PKCS#11 slot entry's "pin" value.
inline constexpr DWORD QEMJOB_NP_TOKEN_SETTING = 0x80001322u;
inline constexpr DWORD QEMJOB_NP_PFX_DEFAULTDIGEST = 0x80001323u;  // a PKCS#11 key's digest name
