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
  // Pre-order through the parent links: no stack to allocate for every description, and no
  // recursion that a deeply nested file could exhaust.
  std::vector<GaebElement*> found;
  GaebElement* e = element.FirstElement();
  while (e) {
    if (e->Is("TextComplement")) {
      found.push_back(e);
    } else if (GaebElement* first = e->FirstElement()) {
      e = first;
      continue;
    }
    while (e != &element) {
      if (GaebElement* next = e->NextElement()) {
        e = next;
        break;
      }
      e = e->Parent();
    }
    if (e == &element) break;
  }
  return found;
}

}  // namespace tendrix
