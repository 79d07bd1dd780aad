// The DA XML check behind GXML_GAEB::Check.
#pragma once

#include <string_view>

namespace platform::gaeb {
class GaebElement;
class GaebMessageList;
}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// The namespaces of GAEB DA XML 3.0 to 3.3 for the exchange phases 80 to 89 (3.0 and 3.1 name
// no phase).
bool IsDaXmlNamespace(std::string_view ns);

// Adds the findings about the tree under root to messages; true when none is an error.
bool CheckDaXml(const GaebElement& root, GaebMessageList& messages);

}  // namespace platform::gaeb::internal
