// The update package check: a CMS SignedData over a ZIP archive, signed under the built-in key.
#pragma once

#include "platform/os/types.h"

class CqemString;
class CqemCmsReaderCertificate;

// Reads the package file once and checks, in this order: a DER SignedData; the first signer's
// message digest and signature (CqemCmsReader::CheckSignerDigest, VerifySigner: SHA-256 or
// stronger only, RSA PKCS#1 v1.5); the signer's certificate (CqemUpdCheckSignerCertificate).
// Then writes the encapsulated content to outputPath, which must not exist yet (created with
// CREATE_NEW, so neither an existing file nor a link is ever written through), and hands the
// same checked bytes back in *content when given, so that nothing reads them again from disk.
//
// 0x21000001 on success; 0 on any failure, and then nothing is written (a failed or short
// write removes the output again) and *content is left as it was.
DWORD CqemUpdVerifyPackage(const char* outputPath, const char* packagePath,
                           CqemString* content = nullptr) noexcept;

// True when the certificate is valid now and its own signature (sha256/384/512WithRSAEncryption
// over its to-be-signed part) verifies under the package-signing key the build put in.
bool CqemUpdCheckSignerCertificate(const CqemCmsReaderCertificate& certificate) noexcept;

// The package-signing key of this build as a DER SubjectPublicKeyInfo (RSA 2048, 294 bytes).
const CqemString& CqemUpdPackageSigningKey();
