// The arithmetic of single entries: which entries count in totals, the unit price from its
// price parts, the totals of items and surcharge items (MarkupItem), lump-sum items without
// unit price, and unit prices reduced by a percentage. Computed values are written into the
// document (so saving and the exchange file carry them) and returned as records.
#pragma once

#include <functional>

#include <QString>

#include "tender/bidding/calc/amount_records.h"
#include "tender/bidding/calc/calc_settings.h"

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

class TX_Amounts final {
 public:
  explicit TX_Amounts(const TX_CalcSettings& settings) : m_settings(settings) {}

  // NotAppl "Yes".
  static bool isItemOmitted(const GaebElement& item);
  static bool isSurchargeItemOmitted(const GaebElement& item) { return isItemOmitted(item); }
  // ALNGroupNo >= 0 with ALNSerNo 0 (base) or > 0 (alternative); both integers.
  static bool isBaseItem(const GaebElement& item);
  static bool isAlternativeItem(const GaebElement& item);
  // The same on NotApplBoQ, ALNBGroupNo and ALNBSerNo of a BoQCtgy.
  static bool isSectionOmitted(const GaebElement& section);
  static bool isBaseSection(const GaebElement& section);
  static bool isAlternativeSection(const GaebElement& section);
  // Does not count in totals: omitted, a rejected base, an alternative not accepted, or (items)
  // a provisional item "WithoutTotal".
  static bool isItemExcluded(const GaebElement& item);
  static bool isSurchargeItemExcluded(const GaebElement& item) { return isItemExcluded(item); }
  static bool isSectionExcluded(const GaebElement& section);
  // Neither the element nor an ancestor up to the Award is excluded.
  static bool countsInTotal(const GaebElement& element);

  // Updates UP (from the price parts when UPBkdn is "Yes" and UP is empty) and IT; an item that
  // does not count loses its IT.
  ItemAmounts calculateItem(GaebElement& item) const;
  // Updates ITMarkup and IT; the default record, changing nothing, when the surcharge item is
  // not in an item list or has no known MarkupType.
  SurchargeAmounts calculateSurchargeItem(GaebElement& markupItem) const;
  // Recomputes every surcharge item below node that lists base items (MarkupSubQty) and calls
  // refreshed (when set) for each.
  void recalculateListedSurcharges(GaebElement& node,
                                   const std::function<void(GaebElement&)>& refreshed = {}) const;

  // A lump-sum item ("psch") without unit price gets Qty 1 and its IT as UP; true when the
  // document changed (it also sets the change mark).
  bool fixLumpSumItem(GaebElement& item);
  bool changeMark() const { return m_changed; }
  void clearChangeMark() { m_changed = false; }

  // Lowers the unit price (or its price parts) by percent; IT is left to the caller's
  // recomputation. Without NoUPComps the unit price itself is corrected.
  void correctUnitPrice(GaebElement& item, double percent) const;
  void correctSectionPrices(GaebElement& section, double percent) const;
  void correctBoQPrices(GaebElement& boq, double percent) const;

  // NoUPComps of the bill (0 when absent) and the caption LblUPComp1..6 ("" outside 1 to 6).
  static int unitPriceComponentCount(const GaebElement& anyElement);
  static QString unitPriceComponentLabel(const GaebElement& anyElement, int number);

  double unitPriceScale() const;

 private:
  void correctBody(GaebElement& owner, double percent, int depth) const;

  const TX_CalcSettings& m_settings;
  bool m_changed = false;
};

}  // namespace tendrix
