// Strict DER readers of third parties for the requests the suite encodes: an OCSP request is
// loaded by Python's `cryptography` (its DER reader refuses what BER alone allows, such as a
// default value written out); a time-stamp request is read by pyasn1's DER decoder against the
// RFC 3161 module of pyasn1-modules and must encode back to the same bytes (DER has one form).
// Both are Debian packages (scripts/bootstrap) for the system's python3.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "testing/command.h"
#include "testing/files.h"

namespace qem::testing {

enum class DerKind { OcspRequest, TimeStampRequest };

// Empty when the strict reader takes der as the kind's DER; else what it said.
inline std::string StrictDerRefusal(DerKind kind, std::string_view der) {
  static constexpr char kReader[] = R"(import sys
kind, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
if kind == 'ocsp':
    from cryptography.x509 import ocsp
    ocsp.load_der_ocsp_request(data)
else:
    from pyasn1.codec.der import decoder, encoder
    from pyasn1_modules import rfc3161
    request, rest = decoder.decode(data, asn1Spec=rfc3161.TimeStampReq())
    if rest: sys.exit('bytes after the request')
    if encoder.encode(request) != data: sys.exit('not the DER form of its value')
print('strict DER')
)";
  const std::filesystem::path file = FreshTempPath("strict_der");
  WriteWholeFile(file, der);
  const CommandResult read =
      RunCommand({"/usr/bin/python3", "-c", kReader, kind == DerKind::OcspRequest ? "ocsp" : "tsq",
                  file.string()});
  std::filesystem::remove(file);
  if (read.exitCode == 0 && read.output.find("strict DER") != std::string::npos) return {};
  return read.output.empty() ? std::string("the reader did not run") : read.output;
}

}  // namespace qem::testing
