// Suite ids of the digest and signature algorithm OIDs the crypto binding dispatches on; internal
// to core/crypto until the library's identifier table carries them.
#pragma once

#include "platform/os/types.h"

namespace qem::crypto {

inline constexpr DWORD kRsaPss = 1247;

// The suite id of an OID's content octets among the digest and signature algorithms (1201 to
// 1249); -1 for any other OID.
LONG AlgorithmIdOfOid(const BYTE* content, DWORD length) noexcept;
// 1 for the RSA PKCS#1 signature ids, 2 for the ECDSA ones, else 0.
int SignatureKind(DWORD id) noexcept;
// The RSA PKCS#1 signature id of a digest id (1211 -> 1201, 1212 -> 1202, ...); 0 for others.
DWORD DigestToRsaSignature(DWORD digestId) noexcept;
bool IsDigest(DWORD id) noexcept;

}  // namespace qem::crypto
