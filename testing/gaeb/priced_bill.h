// A priced bill for arithmetic tests and benchmarks: a DA XML tender (quantities) with the
// unit prices of its bid taken over item by item (matched by ID), as the bidder would have
// entered them. make_tender.py's bid carries prices but no quantities, its tender the reverse.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"

namespace qem::testing {

// Every Item of the tender whose ID the bid has gets the bid's UP; returns how many did.
inline int TakeOverUnitPrices(platform::gaeb::GXML_GAEB& tender, const platform::gaeb::GXML_GAEB& bid) {
  using platform::gaeb::GaebElement;
  std::unordered_map<std::string, const GaebElement*> prices;
  std::vector<const GaebElement*> stack{&bid.Root()};
  while (!stack.empty()) {
    const GaebElement* e = stack.back();
    stack.pop_back();
    if (e->Is("Item")) {
      if (const GaebElement* up = e->FirstChild("UP")) prices[e->AttributeText("ID")] = up;
      continue;
    }
    for (const auto& child : e->Children())
      if (child->IsElement()) stack.push_back(child.get());
  }
  int taken = 0;
  std::vector<GaebElement*> work{&tender.Root()};
  while (!work.empty()) {
    GaebElement* e = work.back();
    work.pop_back();
    if (e->Is("Item")) {
      if (auto found = prices.find(e->AttributeText("ID")); found != prices.end()) {
        e->GetOrCreate("UP")->SetText(found->second->Text());
        ++taken;
      }
      continue;
    }
    for (const auto& child : e->Children())
      if (child->IsElement()) work.push_back(child.get());
  }
  return taken;
}

}  // namespace qem::testing
