// The arithmetic of items and surcharge items.
#include "tender/bidding/calc/item_amounts.h"

#include <string>

#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/rounding.h"
#include "platform/gaeb/model/element.h"

namespace tendrix {

namespace {

// Far beyond the five levels a bill has; deeper nesting (a hostile file) is not descended.
constexpr int kMaxSectionDepth = 64;

// Ordered by part number: correctUnitPrice uses the first n entries, so UPComp1 must stay at index
// 0.
const char* const kPriceParts[] = {"UPComp1", "UPComp2", "UPComp3", "UPComp4", "UPComp5", "UPComp6"};

TX_Amount amountOf(const GaebElement* e, bool trimmed) {
  if (!e) return {};
  const QString text = QString::fromStdString(e->Text());
  return {trimmed ? text.trimmed() : text, valueOf(e)};
}

TX_Amount amountOf(const GaebElement& owner, std::string_view name, bool trimmed) {
  return amountOf(owner.FirstChild(name), trimmed);
}

// Group 1 with serial 0 is a base, group 1 with serial 2 an alternative. If either number is
// missing or no integer, or if one is negative, the element is neither, and the Accepted rules
// below do not touch it.
bool baseOrAlternative(const GaebElement& e, const char* group, const char* serial, bool alternative) {
  long long g = 0, s = 0;
  if (!integerOf(&e, group, g) || g < 0 || !integerOf(&e, serial, s)) return false;
  return alternative ? s > 0 : s == 0;
}

}  // namespace

bool TX_Amounts::isItemOmitted(const GaebElement& item) { return isYes(&item, "NotAppl"); }

bool TX_Amounts::isBaseItem(const GaebElement& item) {
  return baseOrAlternative(item, "ALNGroupNo", "ALNSerNo", false);
}

bool TX_Amounts::isAlternativeItem(const GaebElement& item) {
  return baseOrAlternative(item, "ALNGroupNo", "ALNSerNo", true);
}

bool TX_Amounts::isSectionOmitted(const GaebElement& section) { return isYes(&section, "NotApplBoQ"); }

bool TX_Amounts::isBaseSection(const GaebElement& section) {
  return baseOrAlternative(section, "ALNBGroupNo", "ALNBSerNo", false);
}

bool TX_Amounts::isAlternativeSection(const GaebElement& section) {
  return baseOrAlternative(section, "ALNBGroupNo", "ALNBSerNo", true);
}

// The defaults are opposite: a base item counts until it is marked BasReject, an alternative one
// stays out until it is marked AltAccept. WithoutTotal then excludes an item of either kind, or of
// neither.
bool TX_Amounts::isItemExcluded(const GaebElement& item) {
  if (isItemOmitted(item)) return true;
  if (isBaseItem(item) && isWord(&item, "Accepted", "BasReject")) return true;
  if (isAlternativeItem(item) && !isWord(&item, "Accepted", "AltAccept")) return true;
  return isWord(&item, "Provis", "WithoutTotal");
}

bool TX_Amounts::isSectionExcluded(const GaebElement& section) {
  if (isSectionOmitted(section)) return true;
  if (isBaseSection(section) && isWord(&section, "Accepted", "BasReject")) return true;
  return isAlternativeSection(section) && !isWord(&section, "Accepted", "AltAccept");
}

// Checks the element and everything above it up to Award, so an accepted item still drops out when
// a section around it is excluded.
bool TX_Amounts::countsInTotal(const GaebElement& element) {
  for (const GaebElement* at = &element; at; at = at->Parent()) {
    if (at->Is("Award")) return true;
    if ((at->Is("Item") || at->Is("MarkupItem")) && isItemExcluded(*at)) return false;
    if (at->Is("BoQCtgy") && isSectionExcluded(*at)) return false;
  }
  return true;
}

// The qualification is needed: inside the class the plain name finds this member, which takes no
// argument.
double TX_Amounts::unitPriceScale() const { return tendrix::unitPriceScale(m_settings.unitPriceDigits); }

ItemAmounts TX_Amounts::calculateItem(GaebElement& item) const {
  // The parts make up the price only while UP is empty; an entered unit price is left as it is.
  // Missing parts add 0.
  if (isYes(&item, "UPBkdn") && !hasValue(&item, "UP")) {
    double sum = 0;
    for (const char* part : kPriceParts) sum += numberOf(&item, part);
    // A sum that rounds to zero leaves UP empty instead of "0", so the item still shows as
    // unpriced and completeness checks find it open.
    if (roundTo(sum, kAmountScale) == 0)
      storeText(item, "UP", "");
    else
      storeNumber(item, "UP", roundTo(sum, unitPriceScale()));
  }
  ItemAmounts record;
  record.unitPrice = amountOf(item, "UP", true);
  record.discountPercent = amountOf(item, "DiscountPcnt", true);
  const double base = numberOf(&item, "Qty") * record.unitPrice.value;
  // IT is written twice, so that both amounts get the text form the document uses. Qty 4 at UP
  // 12.5 with 3 % discount stores 50 first, then 50 - 1.5 = 48.5. The discounted total must come
  // last, since it is the one that stays in IT.
  record.totalBeforeDiscount = amountOf(storeNumber(item, "IT", roundTo(base, kAmountScale)), false);
  const double discount = roundTo(base * record.discountPercent.value * 0.01, kAmountScale);
  record.total = amountOf(storeNumber(item, "IT", roundTo(base - discount, kAmountScale)), false);
  // Without a unit price the record shows blank totals, although the calculation wrote a zero into
  // IT.
  if (record.unitPrice.text.isEmpty()) {
    record.totalBeforeDiscount.text.clear();
    record.total.text.clear();
  }
  // Removed after the record was filled: the caller can still show the amounts, while sums that
  // read IT get 0 for this item.
  if (!countsInTotal(item)) removeChild(item, "IT");
  return record;
}

// Reads the stored IT of items, so calculateItem must have run for them first. With a parent other
// than Itemlist, or an unknown MarkupType, the result is empty and the element stays unchanged.
SurchargeAmounts TX_Amounts::calculateSurchargeItem(GaebElement& m) const {
  const GaebElement* list = m.Parent();
  if (!list || !list->Is("Itemlist")) return {};
  double y = 0;
  if (isWord(&m, "MarkupType", "AllInCat") || isWord(&m, "MarkupType", "IdentAsMark")) {
    const bool marked = isWord(&m, "MarkupType", "IdentAsMark");
    // Backwards to the previous surcharge item that follows an item; one directly before m
    // is reached over.
    const auto& siblings = list->Children();
    // In the order item A, surcharge 1, item B, surcharge 2, m, the search passes surcharge 2,
    // adds B and stops at surcharge 1, so A is not in the base. With IdentAsMark an unmarked item
    // adds nothing but still sets this flag.
    bool itemSeen = false;
    for (std::size_t i = siblings.size(); i-- > 0;) {
      if (siblings[i].get() != &m) continue;
      while (i-- > 0) {
        const GaebElement& s = *siblings[i];
        if (s.Is("Item")) {
          itemSeen = true;
          if (!marked || isYes(&s, "MarkupIt")) y += numberOf(&s, "IT");
        } else if (s.Is("MarkupItem") && itemSeen) {
          break;
        }
      }
      // The inner loop has used up i, which may have wrapped below zero; going on with the outer
      // loop would index out of range.
      break;
    }
  } else if (isWord(&m, "MarkupType", "ListInSubQty")) {
    for (const GaebElement* entry = m.FirstChild("MarkupSubQty"); entry; entry = entry->NextSibling()) {
      const GaebElement* ref = entry->FirstChild("RefItem");
      const GaebElement* item = ref ? findById(m, ref->AttributeText("IDRef")) : nullptr;
      if (!item || !item->Is("Item")) continue;
      const double q = numberOf(entry, "SubQty");
      // With a partial quantity the share is priced anew: UP 20, SubQty 3 and 10 % discount give
      // 60 - 6 = 54. A SubQty that is missing or rounds to zero takes the item's whole IT.
      if (roundTo(q, kAmountScale) != 0) {
        const double s = roundTo(numberOf(item, "UP") * q, kAmountScale);
        y += s - roundTo(numberOf(item, "DiscountPcnt") * s * 0.01, kAmountScale);
      } else {
        y += numberOf(item, "IT");
      }
    }
  } else {
    return {};
  }
  SurchargeAmounts record;
  record.base = amountOf(storeNumber(m, "ITMarkup", roundTo(y, kAmountScale)), false);
  record.rate = amountOf(m, "Markup", true);
  record.discountPercent = amountOf(m, "DiscountPcnt", true);
  // The discount below is taken from this unrounded value and the result rounded once, whereas
  // calculateItem rounds the discount by itself. Base 200, Markup 5 and discount 10 give 10, then
  // 9. IT is again stored twice, with the discounted total last.
  const double t = record.rate.value * 0.01 * y;
  record.totalBeforeDiscount = amountOf(storeNumber(m, "IT", roundTo(t, kAmountScale)), false);
  const double t2 = t - record.discountPercent.value * t * 0.01;
  record.total = amountOf(storeNumber(m, "IT", roundTo(t2, kAmountScale)), false);
  return record;
}

// Handles surcharge items below the node, not the node itself. Within a list they are reached last
// to first, which does not affect the amounts: a listed surcharge takes its base from Item
// elements, not from other surcharges.
void TX_Amounts::recalculateListedSurcharges(GaebElement& node,
                                             const std::function<void(GaebElement&)>& refreshed) const {
  std::vector<GaebElement*> stack{&node};
  while (!stack.empty()) {
    GaebElement* at = stack.back();
    stack.pop_back();
    const auto& children = at->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      GaebElement& child = **it;
      if (child.Is("MarkupItem") && child.FirstChild("MarkupSubQty")) {
        calculateSurchargeItem(child);
        // Called once the new amounts are stored. The callback must not add or remove siblings of
        // the child, because their list is being iterated.
        if (refreshed) refreshed(child);
      } else if (child.Is("Award") || child.Is("BoQ") || child.Is("BoQBody") || child.Is("Itemlist") ||
                 child.Is("BoQCtgy")) {
        stack.push_back(&child);
      }
    }
  }
}

// Applies to a "psch" item without UP whose quantity is missing or already 1. At quantity 1 the
// unit price equals the total, so an IT of 850 becomes Qty 1 and UP 850. The result is true, and
// m_changed set, even when no IT supplies a price.
bool TX_Amounts::fixLumpSumItem(GaebElement& item) {
  if (!isWord(&item, "QU", "psch") || hasValue(&item, "UP")) return false;
  if (hasValue(&item, "Qty") && numberOf(&item, "Qty") != 1) return false;
  storeNumber(item, "Qty", 1);
  if (hasValue(&item, "IT") && numberOf(&item, "IT") != 0) storeNumber(item, "UP", numberOf(&item, "IT"));
  m_changed = true;
  return true;
}

// Takes p percent off, so a negative p raises the price. IT keeps its former amount until
// calculateItem runs again.
void TX_Amounts::correctUnitPrice(GaebElement& item, double p) const {
  const double scale = unitPriceScale();
  const int parts = unitPriceComponentCount(item);
  if (isYes(&item, "UPBkdn") && parts > 0) {
    const int n = parts < 6 ? parts : 6;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
      const double c = numberOf(&item, kPriceParts[k]);
      // Adds up the parts as stored, already rounded, so that UP matches the parts in the
      // document: with p 10, parts of 40 and 25 become 36 and 22.5, and UP 58.5.
      sum += valueOf(storeNumber(item, kPriceParts[k], roundTo(c - c * p * 0.01, scale)));
    }
    storeNumber(item, "UP", roundTo(sum, scale));
  } else if (hasValue(&item, "UP")) {
    const double up = numberOf(&item, "UP");
    storeNumber(item, "UP", roundTo(up - up * p * 0.01, scale));
  }
}

// Works through the subsections first, each with its own BoQBody, then the items of this body.
// Sections below the depth limit keep their prices.
void TX_Amounts::correctBody(GaebElement& owner, double p, int depth) const {
  GaebElement* body = owner.FirstChild("BoQBody");
  if (!body || depth > kMaxSectionDepth) return;
  for (GaebElement* section = body->FirstChild("BoQCtgy"); section; section = section->NextSibling())
    correctBody(*section, p, depth + 1);
  if (GaebElement* list = body->FirstChild("Itemlist"))
    for (GaebElement* item = list->FirstChild("Item"); item; item = item->NextSibling()) correctUnitPrice(*item, p);
}

void TX_Amounts::correctSectionPrices(GaebElement& section, double p) const { correctBody(section, p, 0); }

void TX_Amounts::correctBoQPrices(GaebElement& boq, double p) const { correctBody(boq, p, 0); }

// A missing, unreadable or out-of-range NoUPComps gives 0, which makes correctUnitPrice change UP
// directly. Values from 7 to 999 are returned as they are; that method caps them at the six parts
// it knows.
int TX_Amounts::unitPriceComponentCount(const GaebElement& anyElement) {
  long long n = 0;
  return integerOf(boqInfoOf(anyElement), "NoUPComps", n) && n > 0 && n < 1000 ? static_cast<int>(n) : 0;
}

QString TX_Amounts::unitPriceComponentLabel(const GaebElement& anyElement, int number) {
  if (number < 1 || number > 6) return {};
  return textOf(boqInfoOf(anyElement), "LblUPComp" + std::to_string(number));
}

}  // namespace tendrix
