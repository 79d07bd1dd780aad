// Algorithm groups of the suite identifiers, their OID texts, and the effective signature algorithm.
#pragma once

#include "platform/os/types.h"

class CqemString;

// Kinds reported by CqemIsSignatureAlgorithm and CqemSignatureAlgFromDer.
inline constexpr int kQemSignatureKindNone = 0;
inline constexpr int kQemSignatureKindRsa = 1;
inline constexpr int kQemSignatureKindEcdsa = 2;
inline constexpr int kQemSignatureKindRsaPss = 3;

// TRUE for the digests 1211 to 1218 and 1246.
[[nodiscard]] BOOL CqemIsDigestAlgorithm(LONG id) noexcept;

// TRUE for the RSA signatures (kind 1: 1201-1205, 1209, 1210, 1229, 1248, 1249) and the ECDSA
// ones (kind 2: 1232, 1234-1237, 1240-1245); the kind is stored only when kind is not null and
// the id is one of them. FALSE for every other id, RSASSA-PSS (1247) included.
[[nodiscard]] BOOL CqemIsSignatureAlgorithm(LONG id, int* kind = nullptr) noexcept;

// The RSA PKCS#1 v1.5 signature id for a digest id (1211->1201, 1212->1202, 1213->1203,
// 1214->1204, 1215->1205, 1216->1209, 1217->1210, 1218->1229, 1246->1248); 0 for any other id.
[[nodiscard]] LONG CqemDigestToRsaSignatureAlg(LONG digestId) noexcept;

// The dotted OID text of an algorithm id into out (emptied first). 0x21000001 for 1201-1205,
// 1209-1218, 1229, 1232, 1234-1237, 1240-1246, 1248, 1249 and 1450; 0 with out empty for any
// other id (1233 and 1247 included).
[[nodiscard]] DWORD CqemAlgIdToOid(LONG id, CqemString& out) noexcept;

// The signature id of a DER AlgorithmIdentifier, reading the OID behind its two-byte SEQUENCE
// header: 1247 with kind 3 for RSASSA-PSS, the id of any other signature algorithm with kind 0,
// else 0 with kind 0. An input shorter than 3 bytes gives 0 and leaves kind alone.
[[nodiscard]] LONG CqemSignatureAlgFromDer(const CqemString& algorithmIdentifier,
                                           int& kind) noexcept;

// With an rsaEncryption key AlgorithmIdentifier (the 11 bytes behind its two-byte header are
// 06 09 2A 86 48 86 F7 0D 01 01 01) and a digest AlgorithmIdentifier whose OID (behind its
// two-byte header) is a digest algorithm: the RSA signature id of that digest. 0 otherwise,
// also when either input is empty.
[[nodiscard]] LONG CqemRsaSignatureAlgFromDigest(const CqemString& digestAlgorithm,
                                                 const CqemString& keyAlgorithm) noexcept;

// The effective signature-algorithm id of a signature (as CMS signer infos and certificates
// give it) into id, which is set to 0 first. Either argument may be null; each is an
// AlgorithmIdentifier (or a bare OID element).
//   - no signature algorithm: the RSA signature id of the digest algorithm (0 when the digest
//     OID is not a digest); 0 without a digest algorithm or when it holds no OID;
//   - RSASSA-PSS: the RSA signature id of the hash in its parameters ([0] hashAlgorithm), SHA-1
//     (1202) when the parameters name none (RFC 4055 default);
//   - rsaEncryption with a digest algorithm: as without a signature algorithm;
//   - any other OID: its own id, -1 when it has no row.
// 0x21000001, or 0 when an argument that is read holds no OID (id then stays 0). Nothing throws.
[[nodiscard]] DWORD CqemResolveSignatureAlgorithm(LONG& id, const CqemString* signatureAlgorithm,
                                                  const CqemString* digestAlgorithm) noexcept;
