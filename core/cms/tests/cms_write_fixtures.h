// Helpers of the CMS writer tests: files, commands, and SignedData documents built from parts
// with a signature made by `openssl dgst -sign`.
#pragma once

#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "testing/files.h"

class CqemSignedData;

namespace qem::cms::test {

using Bytes = std::vector<unsigned char>;

// $QEM_TEST_TMP/<name>, made once.
std::string TempDir(const std::string& name);
using qem::testing::ReadWholeFileBytes;
using qem::testing::WriteWholeFile;
Bytes Of(const CqemString& s);
CqemString StringOf(const Bytes& b);
Bytes FromHex(const std::string& hex);

// Runs the command (arguments quoted); the output, or a test failure when it does not exit 0.
std::string RunOk(const std::vector<std::string>& args);

// Fills sd as Erika's SHA-256 RSA signature over its content as set (kind 1 or 2), with
// contentType and messageDigest signed attributes and Erika's and the intermediate's
// certificates. The signature value comes from `openssl dgst -sha256 -sign erika.key` over the
// signed attributes as a SET, made in workDir.
void MakeErikaSignature(CqemSignedData& sd, const std::string& workDir);

// `openssl cms -verify` of the DER file against the RSA root; content names the detached
// content (empty for an attached one). The verified content bytes; a test failure otherwise.
Bytes VerifyWithOpenssl(const std::string& signature, const std::string& content,
                        const std::string& workDir);

}  // namespace qem::cms::test
