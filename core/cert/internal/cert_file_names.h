// The file names the certificate loaders take as certificates: .cer, .crt, .der and .b64.
#pragma once

#include <string_view>

#include "core/base/path.h"

namespace qem::cert {

// True for the certificate file endings, compared without regard to case.
inline bool IsCertificateFileName(std::string_view name) noexcept {
  return CqemEndsWithNoCase(name, ".cer") || CqemEndsWithNoCase(name, ".crt") ||
         CqemEndsWithNoCase(name, ".der") || CqemEndsWithNoCase(name, ".b64");
}

}  // namespace qem::cert
