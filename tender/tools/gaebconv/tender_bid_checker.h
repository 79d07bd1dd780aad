// The check of a bid (DA84) against its tender (DA83), both in the GAEB 2000 model: whether the
// bid belongs to the tender, as report lines, and the bid's prices, totals, bidder data and
// bidder text complements copied into the tender, which the converter then writes.
#pragma once

#include <string>

#include "platform/gaeb/gaeb_model.h"

namespace gaebconv {

using platform::gaeb::GaebElement;

class TenderBidChecker final {
 public:
  // Both documents are borrowed; tenderIsXml switches off the comparison of surcharge kinds.
  TenderBidChecker(platform::gaeb::GAEB_GAEB& tender, platform::gaeb::GAEB_GAEB& bid, bool tenderIsXml,
                   std::string tenderFile, std::string bidFile);

  // True when the bid belongs to the tender.
  bool check();
  const std::string& report() const { return m_report; }

  // A description whose LangtextTB is "J" or whose long text holds bidder complements.
  static bool hasBidderComplements(const GaebElement* description);

 private:
  bool runSteps();
  void copyBidder(GaebElement& tenderAward, const GaebElement& bidAward);
  bool compareStructure(const GaebElement& tenderInfo, const GaebElement& bidInfo);
  void walkAreas(GaebElement& tenderParent, GaebElement& bidParent);
  void walkPositions(GaebElement& tenderParent, GaebElement& bidParent, bool surcharge);
  void mergePosition(GaebElement& t, const GaebElement& b);
  void mergeSurcharge(GaebElement& t, const GaebElement& b);
  void mergeSubDescriptions(GaebElement& t, const GaebElement& b);
  void copyComplements(GaebElement* tenderDescription, const GaebElement* bidDescription);
  void copyExecutionDescriptions(GaebElement& tenderBill, GaebElement& bidBill);
  void copyNotes(GaebElement& tenderBill, GaebElement& bidBill);
  void reportUnreferenced(const GaebElement& node);
  void fail(const std::string& text) { m_report += "<FAIL>" + text + "</FAIL>\n"; }

  platform::gaeb::GAEB_GAEB& m_tender;
  platform::gaeb::GAEB_GAEB& m_bid;
  bool m_tenderIsXml;
  std::string m_tenderFile, m_bidFile;
  std::string m_report;
};

}  // namespace gaebconv
