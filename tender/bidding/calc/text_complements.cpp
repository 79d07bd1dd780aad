// Text complements of a description in document order.
#include "tender/bidding/calc/text_complements.h"

#include "platform/gaeb/model/element.h"
#include "platform/os/text.h"

namespace tendrix {

bool isBidderComplement(const GaebElement& complement) {
  return platform::EqualsNoCase(complement.AttributeText("Kind"), "Bidder");
}

GaebElement* detailTextOf(const GaebElement* description) {
  if (!description || !description->Is("Description")) return nullptr;
  const GaebElement* complete = description->FirstChild("CompleteText");
  return complete ? complete->FirstChild("DetailTxt") : nullptr;
}

std::vector<GaebElement*> complementsBelow(const GaebElement& element) {
  std::vector<GaebElement*> found;
  std::vector<const GaebElement*> stack;
  const auto push = [&stack](const GaebElement& e) {
    const auto& children = e.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  };
  push(element);
  while (!stack.empty()) {
    const GaebElement* e = stack.back();
    stack.pop_back();
    if (e->Is("TextComplement"))
      found.push_back(const_cast<GaebElement*>(e));
    else
      push(*e);
  }
  return found;
}

}  // namespace tendrix
