// Sums of sections (BoQCtgy) and of the whole bill: net sum, discount in percent or as an
// amount, lump sum, VAT and gross total, written into the Totals of the section or of BoQInfo
// and returned as records; whether a node carries a discount; the award's currency.
#pragma once

#include <QString>

#include "tender/bidding/calc/amount_records.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/notice.h"

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

class TX_Totals final {
 public:
  explicit TX_Totals(const TX_CalcSettings& settings, TX_Notice notice = {})
      : m_amounts(settings), m_notice(std::move(notice)) {}

  // With recompute every item, surcharge item and section below is computed again first;
  // without it the stored IT and Totals are added. Excluded items lose their IT either way.
  double itemListTotal(GaebElement* list, bool recompute) const;
  double sectionNetTotal(GaebElement& section, bool recompute) const;
  double boqNetTotal(GaebElement& boq, bool recompute) const;
  // Writes the section's Totals; of the two discount elements only the entered one stays.
  TotalsAmounts calculateSection(GaebElement& section, bool recompute) const;
  // The same on the Totals of the bill's BoQInfo (both created when missing); a discount of 0
  // leaves neither discount element.
  TotalsAmounts calculateBoQ(GaebElement& boq, bool recompute) const;
  // An item below with a DiscountPcnt other than 0, or a section with a discount.
  static bool hasDiscount(const GaebElement& element);
  // The award's currency label (label set) or code, else the project's; without either the
  // code becomes "EUR" (and the label "Euro") in AwardInfo, with a CurrencySet notice.
  QString currencyText(GaebElement& anyElement, bool label) const;

  const TX_Amounts& amounts() const { return m_amounts; }

 private:
  double bodyNetTotal(GaebElement& owner, bool recompute, int depth) const;
  TotalsAmounts calculate(GaebElement& totals, double net, bool wholeBill) const;
  TotalsAmounts calculateSectionAt(GaebElement& section, bool recompute, int depth) const;

  TX_Amounts m_amounts;
  TX_Notice m_notice;
};

}  // namespace tendrix
