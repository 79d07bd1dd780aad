// CqemIdentifyFileKind: tells certificates, revocation lists, CMS, ZIP, TIFF, PDF and text apart.
#pragma once

#include "platform/os/types.h"

class CqemFile;

inline constexpr DWORD kCqemFileUnknown = 1;
inline constexpr DWORD kCqemFilePemCertificate = 0x101;
inline constexpr DWORD kCqemFilePemCrl = 0x102;
// 0x71 to 0x76: a ContentInfo of the PKCS#7 type 1.2.840.113549.1.7.n (n = 1..6), DER or base64.
// A DER signedData or envelopedData is refined by the CMS content-type walk
// (core/cms/content_type.h): 0x40000000 detached signature, 0x20000000 time-stamp token, 0x77
// envelope around a signature; base64 files keep 0x72 and 0x73.
inline constexpr DWORD kCqemFileCmsBase = 0x70;
inline constexpr DWORD kCqemFileText = 0x1001;
inline constexpr DWORD kCqemFileZip = 0x1002;
inline constexpr DWORD kCqemFileTiff = 0x1003;
inline constexpr DWORD kCqemFilePdf = 0x1004;

// The kind of the open file from its first 260 bytes (read from the start): the read result
// (above 0) with *kind set, a read failure as it is (*kind then 1), 0xE100FFFC for a null kind
// or a file that is not open. The TIFF signatures ("II*\0", "MM\0*") are tested before the
// base64 test, so a big-endian TIFF is not taken for base64. Text: at least 80 % of the first
// 4096 bytes are printable ASCII, tab, CR, LF or German umlauts of the DOS and Windows code pages.
// After a refinement the file's position is wherever the walk ended.
DWORD CqemIdentifyFileKind(CqemFile& file, DWORD* kind) noexcept;
