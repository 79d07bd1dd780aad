// The certificate of a key container in a system store of the current user.
#pragma once

#include <string>

namespace csp {

// The DER image of the first certificate in the user's store whose key-provider property names
// the container (same bytes); false when the store cannot be opened or none matches.
bool FindCertificateByContainer(const char* storeName, const std::string& container,
                                std::string& der);

}  // namespace csp
