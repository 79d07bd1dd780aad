// Section and bill totals, discounts, VAT and currency.
#include "tender/bidding/calc/totals.h"

#include <vector>

#include <QCoreApplication>

#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/rounding.h"
#include "platform/gaeb/model/element.h"

namespace tendrix {

namespace {

// Far beyond the five levels a bill has; deeper sections (a hostile file) add their stored
// totals without being recomputed.
constexpr int kMaxSectionDepth = 64;

// The text keeps the element's own spelling apart from outer blanks, next to the number read from
// it, so a record can show an entry as it was written. A null element gives an empty record.
TX_Amount amountOf(const GaebElement* e) {
  if (!e) return {};
  return {QString::fromStdString(e->Text()).trimmed(), valueOf(e)};
}

TX_Amount amountOf(const GaebElement& owner, std::string_view name) { return amountOf(owner.FirstChild(name)); }

}  // namespace

// Const covers only this object: the list's elements are written to. An excluded item loses just
// its IT child, not its place in the list, so walking on from it stays valid.
double TX_Totals::itemListTotal(GaebElement* list, bool recompute) const {
  if (!list) return 0;
  double sum = 0;
  for (GaebElement* item = list->FirstChild("Item"); item; item = item->NextSibling()) {
    if (TX_Amounts::isItemExcluded(*item)) {
      removeChild(*item, "IT");
      continue;
    }
    if (recompute) m_amounts.calculateItem(*item);
    sum += numberOf(item, "IT");
  }
  // Surcharge items come second, so with recompute each Item of this list already has its new IT
  // when calculateSurchargeItem runs.
  for (GaebElement* m = list->FirstChild("MarkupItem"); m; m = m->NextSibling()) {
    if (TX_Amounts::isSurchargeItemExcluded(*m)) {
      removeChild(*m, "IT");
      continue;
    }
    if (recompute) m_amounts.calculateSurchargeItem(*m);
    sum += numberOf(m, "IT");
  }
  return sum;
}

// Recurses with calculateSectionAt, one depth step per section level, so subsections have their
// new Totals before the parent adds them.
double TX_Totals::bodyNetTotal(GaebElement& owner, bool recompute, int depth) const {
  GaebElement* body = owner.FirstChild("BoQBody");
  if (!body) return 0;
  double sum = 0;
  for (GaebElement* section = body->FirstChild("BoQCtgy"); section; section = section->NextSibling()) {
    if (TX_Amounts::isSectionExcluded(*section)) continue;
    if (recompute && depth < kMaxSectionDepth) calculateSectionAt(*section, recompute, depth + 1);
    const GaebElement* totals = section->FirstChild("Totals");
    // A lump sum beats the discounted total, which beats the plain one: a section with Total 1200,
    // TotAfterDisc 1140 and TotalLSUM 1000 adds 1000.
    if (hasValue(totals, "TotalLSUM"))
      sum += numberOf(totals, "TotalLSUM");
    else if (hasValue(totals, "TotAfterDisc"))
      sum += numberOf(totals, "TotAfterDisc");
    else
      sum += numberOf(totals, "Total");
  }
  return sum + itemListTotal(body->FirstChild("Itemlist"), recompute);
}

double TX_Totals::sectionNetTotal(GaebElement& section, bool recompute) const {
  return bodyNetTotal(section, recompute, 0);
}

double TX_Totals::boqNetTotal(GaebElement& boq, bool recompute) const { return bodyNetTotal(boq, recompute, 0); }

// The order matters: the discount mode is read from the elements before any are changed, and
// figures needed only for the record are stored, read back as text and removed again.
TotalsAmounts TX_Totals::calculate(GaebElement& totals, double net, bool wholeBill) const {
  TotalsAmounts record;
  record.total = amountOf(storeNumber(totals, "Total", roundTo(net, kAmountScale)));
  const double total = record.total.value;
  // A percentage wins when both are present, and with neither the mode is percent. An amount of 0
  // on the whole bill still selects amount mode, because its text is cleared only afterwards.
  record.percentMode = hasValue(&totals, "DiscountPcnt") || !hasValue(&totals, "DiscountAmt");
  if (wholeBill) {
    // A discount of 0 on the whole bill is no discount: its text goes, so it shows empty.
    for (const char* name : {"DiscountPcnt", "DiscountAmt"})
      if (GaebElement* e = totals.FirstChild(name); e && valueOf(e) == 0) e->SetText("");
  }
  record.discountPercent = amountOf(totals, "DiscountPcnt");
  record.discountAmount = amountOf(totals, "DiscountAmt");
  if (record.percentMode) {
    const double amount = roundTo(total * record.discountPercent.value * 0.01, kAmountScale);
    record.discountAmount = amountOf(storeNumber(totals, "DiscountAmt", amount));
    storeNumber(totals, "TotAfterDisc", roundTo(total - amount, kAmountScale));
    // The record already holds its copy. With 3 percent on 1000 it keeps 30 as the amount and
    // TotAfterDisc is 970, while the document keeps only the percentage.
    removeChild(totals, "DiscountAmt");
  } else {
    const double amount = record.discountAmount.value;
    // A total of 0 has no meaningful percentage, so the division is skipped.
    const double percent = total != 0 ? amount * 100 / total : 0;
    record.discountPercent = amountOf(storeNumber(totals, "DiscountPcnt", roundTo(percent, kAmountScale)));
    storeNumber(totals, "TotAfterDisc", roundTo(total - amount, kAmountScale));
    // If the derived percentage stayed, the next run would choose percent mode: 100 off 300,
    // rounded to 33.33 percent, would come back as 99.99.
    removeChild(totals, "DiscountPcnt");
  }
  if (wholeBill) {
    if (record.discountPercent.value == 0) {
      removeChild(totals, "DiscountPcnt");
      record.discountPercent.text.clear();
    }
    if (record.discountAmount.value == 0) {
      removeChild(totals, "DiscountAmt");
      record.discountAmount.text.clear();
    }
  }
  record.afterDiscount = {QString::fromStdString(rawTextOf(&totals, "TotAfterDisc")).trimmed(),
                          total - record.discountAmount.value};
  // A lump sum replaces the discounted total as the base for VAT and gross. Net 970 at 19 percent
  // gives 184.30 VAT and 1154.30 gross; the VAT amount goes into the record only.
  record.net = hasValue(&totals, "TotalLSUM") ? amountOf(totals, "TotalLSUM") : amountOf(totals, "TotAfterDisc");
  record.vatRate = amountOf(totals, "VAT");
  const double vat = roundTo(record.vatRate.value * record.net.value * 0.01, kAmountScale);
  record.vatAmount = {QString::fromStdString(numberText(vat, 2)), vat};
  record.gross = amountOf(storeNumber(totals, "TotalGross", roundTo(vat + record.net.value, kAmountScale)));
  return record;
}

TotalsAmounts TX_Totals::calculateSectionAt(GaebElement& section, bool recompute, int depth) const {
  const double net = bodyNetTotal(section, recompute, depth);
  return calculate(*section.GetOrCreate("Totals"), net, false);
}

TotalsAmounts TX_Totals::calculateSection(GaebElement& section, bool recompute) const {
  return calculateSectionAt(section, recompute, 0);
}

TotalsAmounts TX_Totals::calculateBoQ(GaebElement& boq, bool recompute) const {
  const double net = boqNetTotal(boq, recompute);
  return calculate(*boq.GetOrCreate("BoQInfo")->GetOrCreate("Totals"), net, true);
}

// Uses its own stack, so deep nesting costs no call depth; the visiting order is irrelevant
// because one hit decides. The element passed in is tested too, but a discount in the bill's
// BoQInfo is not, since Totals are read only from a BoQCtgy.
bool TX_Totals::hasDiscount(const GaebElement& element) {
  std::vector<const GaebElement*> stack{&element};
  while (!stack.empty()) {
    const GaebElement* e = stack.back();
    stack.pop_back();
    if (e->Is("Item")) {
      if (numberOf(e, "DiscountPcnt") != 0) return true;
      continue;
    }
    if (e->Is("BoQCtgy")) {
      const GaebElement* totals = e->FirstChild("Totals");
      if (numberOf(totals, "DiscountPcnt") != 0 || numberOf(totals, "DiscountAmt") != 0) return true;
    } else if (e->Is("Remark") || e->Is("PerfDescr") || e->Is("MarkupItem") || e->Is("SubDescr")) {
      continue;
    }
    for (const auto& child : e->Children())
      if (child->IsElement()) stack.push_back(child.get());
  }
  return false;
}

// Asking for the code can change the document, asking for the label never does. With no currency
// set, the label is empty until a code request has stored both; without an AwardInfo nothing is
// stored and the result is empty.
QString TX_Totals::currencyText(GaebElement& anyElement, bool label) const {
  GaebElement& root = documentRoot(anyElement);
  const char* name = label ? "CurLbl" : "Cur";
  GaebElement* award = root.Is("Award") ? &root : root.FirstChild("Award");
  GaebElement* info = childOf(award, "AwardInfo");
  if (hasValue(info, name)) return textOf(info, name);
  if (GaebElement* project = root.FirstChild("PrjInfo"); hasValue(project, name)) return textOf(project, name);
  if (label || !info) return {};
  storeText(*info, "Cur", "EUR");
  storeText(*info, "CurLbl", "Euro");
  if (m_notice)
    m_notice(TX_NoticeKind::CurrencySet,
             QCoreApplication::translate("TX_Totals", "Währung auf EUR gesetzt!"));
  return QStringLiteral("EUR");
}

}  // namespace tendrix
