// Completeness of a bid: every entry that asks for a price has one, every bidder text
// complement is answered and the VAT rate is entered; counts of entries and open entries;
// emptying bidder complements and removing the bidder's price entries below a node.
#pragma once

#include "tender/bidding/calc/calc_settings.h"

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

// Bidder complements by answer: filled, "keine angabe" (no statement, counts as answered),
// empty (after "&nbsp;" became a blank and the ends were trimmed).
struct TX_BidderTextCounts {
  int filled = 0;
  int noStatement = 0;
  int empty = 0;
  int all() const { return filled + noStatement + empty; }
  TX_BidderTextCounts& operator+=(const TX_BidderTextCounts& other);
};

class TX_Completion final {
 public:
  explicit TX_Completion(const TX_CalcSettings& settings) : m_settings(settings) {}

  static TX_BidderTextCounts countBidderTexts(const GaebElement* description);
  static TX_BidderTextCounts collectBidderTextCounts(const GaebElement& node);
  static bool hasBidderTexts(const GaebElement& node);
  // The node and everything below complete; ignoreTexts leaves bidder complements out.
  bool isComplete(const GaebElement& node, bool ignoreTexts) const;
  // Open entries at and below the node (an item's sub-descriptions count again on their own).
  int countOpen(const GaebElement& node, bool ignoreTexts) const;
  // Entries: Item, MarkupItem and SubDescr one each, PerfDescr one per description.
  static int countItems(const GaebElement& node);
  // The bill's Totals hold a VAT (Award/BoQ/BoQInfo/Totals/VAT not empty).
  static bool isVatEntered(const GaebElement& anyElement);
  // Empties every bidder complement below; true when a complement of any kind was met.
  static bool clearBidderTexts(GaebElement& node);
  // Removes prices, discounts, totals and times below the node (a section's VAT stays).
  static void removeBidderEntries(GaebElement& node);

 private:
  bool entered(const GaebElement& owner, const char* name) const;
  // The rule of the node alone; descend tells whether its children must be complete too.
  bool completeHere(const GaebElement& node, bool ignoreTexts, bool& descend) const;

  const TX_CalcSettings& m_settings;
};

}  // namespace tendrix
