// What kind of PKCS#7/CMS object a DER file holds, told from its first elements.
#pragma once

#include "platform/os/types.h"

class CqemA1Input;

// Kinds written to the caller's result integer. 113 to 118 name the outer content type; the
// others refine signedData and envelopedData.
inline constexpr LONG kCqemCmsNone = 0;
inline constexpr LONG kCqemCmsData = 113;                // 1.2.840.113549.1.7.1
inline constexpr LONG kCqemCmsSignedData = 114;          // ...7.2 with embedded content
inline constexpr LONG kCqemCmsEnvelopedData = 115;       // ...7.3
inline constexpr LONG kCqemCmsSignedAndEnveloped = 116;  // ...7.4
inline constexpr LONG kCqemCmsDigestedData = 117;        // ...7.5
inline constexpr LONG kCqemCmsEncryptedData = 118;       // ...7.6
inline constexpr LONG kCqemCmsEnvelopedSignature = 119;  // envelopedData around signedData
inline constexpr LONG kCqemCmsDetachedSignature = 0x40000000;
inline constexpr LONG kCqemCmsTimeStampToken = 0x20000000;  // eContentType id-ct-TSTInfo
inline constexpr LONG kCqemCmsNoContentType = 1;            // encapContentInfo without an OID first

// Walks the stream from its start element by element (nothing is read whole, so a large file
// costs a few small reads). 0x21000001 when the outer ContentInfo's type is one of the six
// PKCS#7 types; 0 when it is not (a certificate, a PDF, an empty file: result 0); 0xE100FFFC for
// a null result or an input that cannot be positioned (not open). Read errors and unexpected
// tags below the outer type end the walk quietly: the result keeps what was found so far.
DWORD CqemDetectCmsType(CqemA1Input& input, LONG* result) noexcept;

// The same on an open file handle that stays the caller's (it is read from the start and left
// wherever the walk ended). 0xE100FFFC for a null result or a handle that is not a readable file.
DWORD CqemDetectCmsTypeOfHandle(HANDLE file, LONG* result) noexcept;
