// Data ids, options and texts of the kernel's signing jobs and their engine.
#pragma once

#include "platform/contract/result_codes.h"
#include "platform/os/types.h"

// Job items the workflow objects and the signer read.
inline constexpr DWORD QEMJOB_NP_ATTR_AUTH = 0x80006030u;   // base64 whole Attribute encodings
inline constexpr DWORD kQemFirstDataItem = 1;               // data item 1: the input file name

// Options the signer reads.
inline constexpr DWORD kQemOptionSignatureFormat = 0x00010001u;
inline constexpr DWORD kQemOptionDigestChoice = 0x00000057u;  // bit 0: option 0x50 decides
inline constexpr DWORD kQemOptionDigestAlgorithm = 0x00000050u;

// Signature-format bits.
inline constexpr DWORD kQemFormatTimeStamp = 0x80000000u;
inline constexpr DWORD kQemFormatOcsp = 0x40000000u;
inline constexpr DWORD kQemFormatAttributeCerts = 0x20000000u;
inline constexpr DWORD kQemFormatSilentTimeStamp = 0x08000000u;
inline constexpr DWORD kQemFormatSilentOcsp = 0x04000000u;
inline constexpr DWORD kQemFormatCompatibility = 2;  // low 16 bits

// File kinds.
inline constexpr DWORD kQemFileKindSigned = 114;           // CMS with its data
inline constexpr DWORD kQemFileFlagSeparate = 0x40000000u;  // the signature in its own file

// Results the signing jobs give beyond the common ones.
inline constexpr DWORD kQemStatusDocumentChanged = 0xE100F003u;  // shown data is not the file
inline constexpr DWORD kQemStatusSelfCheckFailed = 0xE100F00Fu;  // card signature does not verify
// A signer already in the signature does not sign this content: nothing is added or written.
inline constexpr DWORD kQemStatusOtherContent = 0xE100F005u;
inline constexpr DWORD kQemStatusAborted = 0xE100FFF4u;          // the user chose Abort
inline constexpr DWORD kQemStatusNoAnswer = 0xE100FFF2u;  // nothing answered (card, issuer, file)

// Tray information texts.
inline constexpr LONG kQemTraySigning = 5400;
inline constexpr LONG kQemTrayTimeStamp = 5402;
inline constexpr LONG kQemTrayEnvelope = 5404;
inline constexpr LONG kQemTrayOpening = 5405;

// Message texts of the time stamp and the OCSP answer.
inline constexpr UINT kQemTextTspFailed = 5156;
inline constexpr UINT kQemTextOcspFailed = 5171;
inline constexpr UINT kQemTextNoTspModule = 5183;
inline constexpr UINT kQemTextNoOcspModule = 5184;

// The kernel's registered alert message, broadcast when it stops for an integrity failure.
inline constexpr const char* kQemAlertMessageName = "qemSEM_MMv_Alert";
