// The soft-token items of a token-access module, asked after a certificate was handed out (the
// soft-token card application reads them; header-only, below every layer).
#pragma once

#include "platform/os/types.h"

inline constexpr DWORD QEMJOB_NP_PFX_KEYDIGEST = 0x80001321u;
// A token's setting of the certificate last delivered: a soft token's key container name (empty
// for a certificate without a key), a PKCS#11 slot entry's "pin" value.
inline constexpr DWORD QEMJOB_NP_TOKEN_SETTING = 0x80001322u;
inline constexpr DWORD QEMJOB_NP_PFX_DEFAULTDIGEST = 0x80001323u;  // a PKCS#11 key's digest name

// Why a soft token's reader holds no token (GetData on its reader job, VT_I4; other token
// modules answer 0xE100FFF0): a job that finds no key says so. The PIN prompt was cancelled,
// or the PIN given did not open the file; 0 for any other reason (open, no file configured).
inline constexpr DWORD kQemSoftTokenClosedItem = 0xC00F0492u;
inline constexpr LONG kQemSoftTokenPinCancelled = 1;
inline constexpr LONG kQemSoftTokenPinRefused = 2;
