// Test fixtures made by the openssl command line: a small PKI, a CRL, CMS files, asn1parse.
#pragma once

#include <string>
#include <vector>

#include "testing/files.h"

namespace qem::der::test {

// Files made once per test program in $QEM_TEST_TMP/der (regenerated on every run).
struct Fixtures {
  std::string dir;
  std::string certificate;  // leaf certificate, DER; notBefore 2024-01-15 09:30:00Z (UTCTime),
                            // notAfter 2051-07-15 12:00:00Z (GeneralizedTime)
  std::string certificatePem;
  std::string crl;          // CRL of the test CA listing the leaf, DER
  std::string cms;          // CMS SignedData with content and certificates, DER
  std::string streamedCms;  // the same made with -stream: BER with indefinite lengths
};
const Fixtures& GetFixtures();

// Runs a shell command and returns its standard output; status gets the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// One element as `openssl asn1parse -i` lists it.
struct Asn1Element {
  unsigned offset = 0;
  unsigned depth = 0;
  unsigned headerLength = 0;
  long long length = 0;  // -1 for an indefinite length
  int tag = -1;          // the first tag byte (class, constructed bit and number)
  bool operator==(const Asn1Element&) const = default;
};
std::vector<Asn1Element> Asn1Parse(const std::string& derFile);

// The file's bytes; throws std::runtime_error when it cannot be read.
using qem::testing::ReadWholeFile;

std::string ShellQuote(const std::string& text);

}  // namespace qem::der::test
