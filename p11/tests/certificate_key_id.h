// The subject key identifier of a certificate as openssl reads it: the CKA_ID qemP11 gives the
// certificate and its keys, in lower-case hex.
#pragma once

#include <cctype>
#include <string>

#include "testing/command.h"

namespace p11_test {

inline std::string SubjectKeyIdHex(const std::string& derFile) {
  const auto r = qem::testing::RunCommand({"openssl", "x509", "-inform", "DER", "-in", derFile,
                                           "-noout", "-ext", "subjectKeyIdentifier"});
  std::string hex;
  const size_t line = r.output.find('\n');
  for (size_t i = line == std::string::npos ? r.output.size() : line; i < r.output.size(); ++i)
    if (std::isxdigit(static_cast<unsigned char>(r.output[i])))
      hex += static_cast<char>(std::tolower(static_cast<unsigned char>(r.output[i])));
  return hex;
}

}  // namespace p11_test
