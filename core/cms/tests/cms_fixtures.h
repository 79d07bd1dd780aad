// Files for the content-type tests: the test PKI's CMS files plus a few made here with openssl,
// qpdf and zip in $QEM_TEST_TMP/cms.
#pragma once

#include <string>
#include <vector>

#include "testing/files.h"

namespace qem::cms::test {

using Bytes = std::vector<unsigned char>;

// $QEM_TEST_TMP/cms, made and filled once per test program.
const std::string& FixtureDir();
// FixtureDir() + "/" + name.
std::string Fixture(const std::string& name);

using qem::testing::ReadWholeFileBytes;
using qem::testing::WriteWholeFile;
// Runs a shell command; throws std::runtime_error when it does not exit with 0.
void Run(const std::string& command);

// The detached signature re-encoded with indefinite lengths for ContentInfo, [0], SignedData and
// encapContentInfo (the form streaming signers write).
Bytes IndefiniteDetached(const Bytes& definiteDetached);

// Replaces the one occurrence of from by to (same length); throws otherwise.
Bytes ReplaceOnce(Bytes bytes, const Bytes& from, const Bytes& to);

}  // namespace qem::cms::test
