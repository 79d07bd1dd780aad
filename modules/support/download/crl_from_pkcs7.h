// CqemExtractCrlFromPkcs7: the first revocation list of a PKCS#7 SignedData file.
#pragma once

#include "core/base/byte_string.h"

// Reads the file at sourcePath as a ContentInfo of signedData (1.2.840.113549.1.7.2) and writes
// the first CertificateList of the SignedData's crls [1] field to target, replacing a file there
// only once the new one is complete. An empty target gets a new temporary file (name prefix
// "qem") whose name is returned in it. 0x21000001; 0 when the source cannot be read, is no such
// SignedData, carries no revocation list, or the target cannot be written (a temporary file
// made here is removed then).
DWORD CqemExtractCrlFromPkcs7(const char* sourcePath, CqemString& target);
