// DigestInfo headers of PKCS#1 by suite digest id, their recognition in front of a digest, the
// digest algorithms accepted for a DigestInfo handed in for signing, and a file's DigestInfo.
#pragma once

#include "platform/os/types.h"
#include "platform/suite/cryptoservice/digest_table.h"

class CqemString;

// One DigestInfo header: the DER of DigestInfo up to and including the digest's OCTET STRING
// header (algorithmId, header, headerLength, digestLength). The AlgorithmIdentifier starts at
// byte 2 and ends before the last two bytes. A row of the suite's one digest table, which the
// crypto service reads too.
using CqemDigestInfo = platform::digests::Digest;

// The header of a suite digest id (1211-1218, 1246), or null.
const CqemDigestInfo* CqemFindDigestInfo(DWORD algorithmId) noexcept;

// The id of the DigestInfo header data begins with (SHA-1, SHA-224, SHA-256, SHA-384, SHA-512,
// RIPEMD-160; data must reach past the header); the header is copied to header. 0 and an empty
// header when none matches.
DWORD CqemDigestInfoAlgorithm(const CqemString& data, CqemString& header) noexcept;

// True for RIPEMD-160, SHA-224, SHA-256, SHA-384 and SHA-512; SHA-1 and MD5 are too weak.
bool CqemIsAcceptedDigestAlgorithm(DWORD algorithmId) noexcept;

// out = DigestInfo header of the hash kind (0 SHA-1, 1 SHA-256, 2 SHA-384, 3 SHA-512, 4 SHA-224)
// followed by the digest of the whole file. 0xE100FFFC for another kind (out untouched); a file
// that cannot be opened gives its status and leaves only the header; a read error 0xE100FFFF.
DWORD CqemFileDigestInfo(const char* fileName, DWORD kind, CqemString& out) noexcept;
