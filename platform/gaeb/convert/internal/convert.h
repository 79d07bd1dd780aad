// Conversions between the GAEB 2000 model (DA 2000 keywords) and DA XML trees.
#pragma once

#include <memory>

namespace platform::gaeb {
class GaebElement;
class GaebMessageList;
}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// The model under gaeb (the DA 2000 root "GAEB") as a DA XML 3.1 tree: a new root GAEB.
// Keys without a DA XML counterpart are left out with a hint.
std::unique_ptr<GaebElement> Da2000ToXml(const GaebElement& gaeb, GaebMessageList& messages);
// A DA XML tree as the GAEB 2000 model; elements without a DA 2000 key are left out with a
// hint.
std::unique_ptr<GaebElement> XmlToDa2000(const GaebElement& xml, GaebMessageList& messages);

}  // namespace platform::gaeb::internal
