// TX_AngebotsAbgleichXml: checks that a GAEB DA XML bid belongs to its tender (award, bill
// information, breakdown) and takes the bid's entries over into the tender document in the
// same pass: bidder data, currency, totals, prices, quantities the bidder states, comments and
// bidder text complements, matched by ordinal number. What did not fit goes into the report.
#pragma once

#include <unordered_set>

#include <QString>


namespace platform::gaeb {
class GaebElement;
class GXML_GAEB;
}  // namespace platform::gaeb

namespace tendrix {

using platform::gaeb::GaebElement;

class TX_AngebotsAbgleichXml final {
 public:
  // Wording of the two models: the GAEB 2000 twin names the award "Vergabe" and compares a
  // breakdown level by its type and length only.
  enum class Wording { DaXml, Gaeb2000 };

  TX_AngebotsAbgleichXml(platform::gaeb::GXML_GAEB& tender, platform::gaeb::GXML_GAEB& bid,
                         Wording wording = Wording::DaXml);

  // True when the bid belongs to the tender (its breakdown agrees); the names appear only in
  // the report. Missing sections, items and surcharge items are reported, not failed.
  bool check(const QString& tenderFile, const QString& bidFile);
  const QString& report() const { return m_report; }

 private:
  void line(const QString& text);  // one report line, its break added
  void copyBidderData(GaebElement& tenderAward, const GaebElement& bidAward);
  void copyCurrency(GaebElement& tenderAward, const GaebElement& bidAward);
  static void copyTotals(GaebElement& tenderOwner, const GaebElement& bidOwner);
  bool compareBreakdown(const GaebElement& tenderInfo, const GaebElement& bidInfo);
  void checkBody(GaebElement& tenderBody, GaebElement& bidBody, int depth);
  void checkItemList(GaebElement* tenderList, GaebElement* bidList);
  void checkPerfDescrs(GaebElement& tenderBoq, GaebElement& bidBoq);
  void transferItem(GaebElement& tender, const GaebElement& bid);
  void transferSurcharge(GaebElement& tender, const GaebElement& bid);
  static void transferComplements(GaebElement* tenderDescription, const GaebElement* bidDescription);
  void reportUnreferenced(const GaebElement& bidRoot);

  platform::gaeb::GXML_GAEB& m_tender;
  platform::gaeb::GXML_GAEB& m_bid;
  Wording m_wording;
  QString m_report;
  std::unordered_set<const GaebElement*> m_referenced;
};

}  // namespace tendrix
