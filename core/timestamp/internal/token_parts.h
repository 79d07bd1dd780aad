// Pieces of the time-stamp checks: imprints, signing times and ESS certificate references.
#pragma once

#include "platform/os/types.h"

class CqemCertificate;
class CqemSignedData;
class CqemSignerInfo;
class CqemString;
class CqemTime;

namespace qem::timestamp {

// Reads a DigestInfo-shaped SEQUENCE { AlgorithmIdentifier, OCTET STRING } (a messageImprint):
// the suite digest id of SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, RIPEMD-160, MD5, MD4 or
// MD2 with NULL or absent parameters (RFC 5754 3: both forms occur), and the digest bytes,
// which must have the algorithm's length. False for anything else.
bool ReadImprint(const CqemString& imprint, DWORD& algorithmId, CqemString& digest);

// The signingTime attribute of the document's first signer: 0x21000001 with a valid time,
// else 0 with out left alone.
DWORD FirstSignerSigningTime(const CqemSignedData& document, CqemTime& out) noexcept;

// The ESS signing-certificate attribute of the signer (signingCertificateV2 or
// signingCertificate, RFC 5035 / RFC 2634): its first certificate id names the certificate
// (hash, and serial number when an issuerSerial is given). Without either attribute the
// answer is whenAbsent.
bool SigningCertificateMatches(const CqemSignerInfo& signer, const CqemCertificate& certificate,
                               bool whenAbsent);

}  // namespace qem::timestamp
