// The DA XML check behind GXML_GAEB::Check.
#pragma once

namespace platform::gaeb {
class GaebElement;
class GaebMessageList;
}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// Adds the findings about the tree under root to messages; true when none is an error.
bool CheckDaXml(const GaebElement& root, GaebMessageList& messages);

}  // namespace platform::gaeb::internal
