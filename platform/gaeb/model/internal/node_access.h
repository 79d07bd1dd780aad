// What the parser does to nodes beyond the public interface: children given in one step.
#pragma once

#include <cstddef>
#include <memory>

namespace platform::gaeb {
class GaebElement;
}

namespace platform::gaeb::internal {

struct NodeAccess {
  // Moves n nodes from from to the end of parent's children, sized exactly once.
  static void AdoptChildren(GaebElement& parent, std::unique_ptr<GaebElement>* from, std::size_t n);
};

}  // namespace platform::gaeb::internal
