// The status words of signature and certificate verification, below every layer: the
// certificate checks' result code, a signature's verdict, the verification jobs' answer per
// signer and overall, the revocation modules' answer and the report that prints them all read
// the same words. Ordered from valid to the most severe; the two top bits are the class.
#pragma once

#include "platform/os/types.h"

// Valid. A revocation module answers it for a certificate that needs no revocation list (its
// OCSP answer was good).
inline constexpr DWORD QEM_S_VERIFY_VALID = 0x21002FFFu;
// Valid with a note: the revocation list was issued before the check time.
inline constexpr DWORD QEM_S_VERIFY_VALID_NOTE = 0x61002FF0u;
// Valid as far as checked, but the revocation status is not established (no list, or its check
// still in progress).
inline constexpr DWORD QEM_W_VERIFY_NOT_ESTABLISHED = 0xA1002005u;
// Valid, but a digest or signature algorithm is not found suitable at the check time.
inline constexpr DWORD QEM_W_VERIFY_ALGORITHM_UNSUITABLE = 0xA1002006u;
// Not valid: no trust anchor, or nothing decided the status.
inline constexpr DWORD QEM_E_VERIFY_NOT_VALID = 0xE1002000u;
inline constexpr DWORD QEM_E_VERIFY_NO_SIGNER = 0xE1002001u;  // no signature or signer found
inline constexpr DWORD QEM_E_VERIFY_DIGEST_FAILED = 0xE1002002u;
inline constexpr DWORD QEM_E_VERIFY_SIGNATURE_FAILED = 0xE1002003u;
// The certificate is invalid or revoked.
inline constexpr DWORD QEM_E_VERIFY_CERTIFICATE_FAILED = 0xE1002004u;
