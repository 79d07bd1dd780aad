/*
 * Walks a tender and a bid as two DA XML trees and writes the bid's entries into the tender tree
 * while it compares them. The check first makes sure both sides have an award and bill
 * information, then copies bidder data, currency and totals, compares the breakdown levels and
 * descends through sections and item lists. Each bid section or item that finds its partner is
 * remembered in m_referenced, which keeps it from being matched twice and lets the last step list
 * what the tender did not ask for. That last step therefore has to run after the matching. The bid
 * tree is only read; whatever the tender takes from it is stored as a value or cloned.
 */
#include "tender/bidding/files/bid_check_xml.h"

#include <vector>

#include <QCoreApplication>
#include <QHash>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/labels.h"

namespace tendrix {
namespace {

// The cap holds per description. Complements behind the ninety-ninth in document order are not
// collected, so they are neither paired nor overwritten.
constexpr int kMaxComplements = 99;
// Sections nest at most five levels in DA XML; a hostile file must not exhaust the stack.
constexpr int kMaxSectionDepth = 64;
// The names are the same on both sides: copyTotals reads each one from the bid's Totals and stores
// it under that name in the tender's.
constexpr const char* kTotalsNames[] = {"Total", "DiscountPcnt", "DiscountAmt", "TotAfterDisc",
                                        "TotalLSUM", "VAT", "TotalGross"};

// The report's texts follow the program's language (its catalogue), as the protocol around them.
QString txt(const char* text) { return QCoreApplication::translate("TX_AngebotsAbgleich", text); }

QString oz(const GaebElement& element) { return TX_Labels::ordinalNumber(&element); }

// The form in which two ordinal numbers that compareOz matches are equal: trailing blanks
// dropped, blanks as "0", case folded; empty for no number (which matches nothing).
QString ozKey(const QString& number) {
  // A number made of blanks alone shrinks to length 0 and gives the empty key, which both the
  // index and the lookup skip.
  qsizetype end = number.size();
  while (end > 0 && number[end - 1] == u' ') --end;
  // The trimming has to come before blanks turn into zeros. "01. 2 " becomes "01. 2" and then
  // "01.02"; the other way round it would end as "01.020" and miss its partner.
  QString key = number.left(end);
  key.replace(u' ', u'0');
  return key.toCaseFolded();
}

// The unmatched candidates of one list by key, in document order, so a long list is searched
// once instead of once per tender element.
class CandidateIndex final {
 public:
  // The index keeps plain pointers into the bid tree and owns nothing, so it may live only as long
  // as that tree stays unchanged.
  CandidateIndex(GaebElement* owner, std::string_view name) {
    for (GaebElement* candidate = childOf(owner, name); candidate; candidate = candidate->NextSibling()) {
      const QString key = ozKey(oz(*candidate));
      // Elements that share a number are all kept under one key, in the order they were found, so
      // that duplicates can be paired one after the other.
      if (!key.isEmpty()) m_byKey[key].push_back(candidate);
    }
  }
  // The first candidate of that number not taken yet; null when none.
  GaebElement* take(const QString& number, const std::unordered_set<const GaebElement*>& taken) {
    const QString key = ozKey(number);
    if (key.isEmpty()) return nullptr;
    auto it = m_byKey.find(key);
    if (it == m_byKey.end()) return nullptr;
    // The search only looks and does not mark, so the caller must insert the result into the set
    // before it asks again. With two bid items "0010" the first tender item "0010" gets the first,
    // the second gets the second, and a third gets null.
    for (GaebElement* candidate : it.value())
      if (!taken.count(candidate)) return candidate;
    return nullptr;
  }

 private:
  QHash<QString, std::vector<GaebElement*>> m_byKey;
};

// Copies one value: present and not empty in the bid, stored in the tender (as a number where
// asNumber), else the tender's element is removed.
void copyValue(GaebElement& tender, const GaebElement& bid, std::string_view name, bool asNumber = true) {
  // An entry the bid leaves out must not survive in the tender, or an old price would pass for one
  // the bidder gave. This is why the missing case removes the element instead of skipping it.
  if (hasValue(&bid, name)) {
    if (asNumber) storeNumber(tender, name, numberOf(&bid, name));
    else storeText(tender, name, rawTextOf(&bid, name));
  } else {
    removeChild(tender, name);
  }
}

// An explicit stack replaces recursion, so the nesting depth of a description does not use up the
// call stack. Children are pushed last to first, which makes them come off in document order;
// transferComplements pairs the results by position and depends on that order.
void collectBidderComplements(const GaebElement& node, std::vector<GaebElement*>& out) {
  std::vector<const GaebElement*> stack{&node};
  while (!stack.empty() && out.size() < kMaxComplements) {
    const GaebElement* at = stack.back();
    stack.pop_back();
    if (at->Is("TextComplement") && QString::fromStdString(at->AttributeText("Kind")).compare(
                                        QLatin1String("Bidder"), Qt::CaseInsensitive) == 0) {
      // The cast lets one collector serve both sides. Only the elements found in the tender's
      // description are written to later; those from the bid are bound to const references again.
      out.push_back(const_cast<GaebElement*>(at));
      // The subtree of a found complement is not entered, so a complement nested in another one is
      // not counted by itself.
      continue;
    }
    const auto& children = at->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
}

bool hasBidderComplements(const GaebElement& description) {
  // The flag in CompleteText settles the question without a walk; the tree is searched only where
  // the flag does not say yes.
  if (isYes(pathOf(&description, "CompleteText"), "ComplTSB")) return true;
  std::vector<GaebElement*> found;
  collectBidderComplements(description, found);
  return !found.empty();
}

// Gives the first element in document order that carries the number, or null. Later duplicates of
// the same number are never reached.
GaebElement* findPerfDescr(GaebElement& boq, long long number) {
  std::vector<GaebElement*> stack{&boq};
  while (!stack.empty()) {
    GaebElement* at = stack.back();
    stack.pop_back();
    long long value = 0;
    // The conversion must succeed before the values are compared. Otherwise an element without a
    // PerfNo would keep the preset 0 and match a search for number 0.
    if (at->Is("PerfDescr") && integerOf(at, "PerfNo", value) && value == number) return at;
    const auto& children = at->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
  return nullptr;
}

// Unlike collectBidderComplements, this goes on below a match, so elements of the same name nested
// in each other are all found. The start node itself is tested too.
void collectNamed(GaebElement& node, std::string_view name, std::vector<GaebElement*>& out) {
  std::vector<GaebElement*> stack{&node};
  while (!stack.empty()) {
    GaebElement* at = stack.back();
    stack.pop_back();
    if (at->Is(name)) out.push_back(at);
    const auto& children = at->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
}

}  // namespace

TX_AngebotsAbgleichXml::TX_AngebotsAbgleichXml(platform::gaeb::GXML_GAEB& tender,
                                               platform::gaeb::GXML_GAEB& bid, Wording wording)
    : m_tender(tender), m_bid(bid), m_wording(wording) {}

void TX_AngebotsAbgleichXml::line(const QString& text) { m_report += text + QLatin1Char('\n'); }

// The result says only whether the bid belongs to the tender. A missing section or item adds a
// report line but leaves the result true, so a caller has to look at the report as well.
bool TX_AngebotsAbgleichXml::check(const QString& tenderFile, const QString& bidFile) {
  // Report and references belong to one run. Stale pointers in the set would make elements count
  // as matched that this run has not seen.
  m_report.clear();
  m_referenced.clear();
  const QString awardName = m_wording == Wording::Gaeb2000 ? QStringLiteral("Vergabe") : QStringLiteral("Award");
  GaebElement* tenderAward = m_tender.Find("Award");
  GaebElement* bidAward = m_bid.Find("Award");
  GaebElement* tenderInfo = m_tender.Find("Award/BoQ/BoQInfo");
  GaebElement* bidInfo = m_bid.Find("Award/BoQ/BoQInfo");
  bool ok = true;
  // Only the first obstacle is named: without an award on both sides the bill information cannot
  // be found either, and a second line would say nothing new.
  if (!tenderAward || !bidAward) {
    line(txt("%1 fehlt.").arg(awardName));
    ok = false;
  } else if (!tenderInfo || !bidInfo) {
    line(txt("%1 fehlt.").arg(txt("LV Informationen")));
    ok = false;
  }
  if (ok) {
    // These copies come before the breakdown is compared, so the tender tree already holds them
    // when the check goes on to return false.
    copyBidderData(*tenderAward, *bidAward);
    copyCurrency(*tenderAward, *bidAward);
    if (childOf(bidInfo, "Totals")) copyTotals(*tenderInfo, *bidInfo);
    ok = compareBreakdown(*tenderInfo, *bidInfo);
    // The condition asks only that both breakdowns exist, not that they agree. After a difference
    // the sections and items are still matched and taken over, while ok stays false.
    if (childOf(tenderInfo, "BoQBkdn") && childOf(bidInfo, "BoQBkdn")) {
      // The bill information was found on the path Award/BoQ/BoQInfo, so its parent is the bill
      // itself and cannot be null.
      GaebElement* tenderBoq = tenderInfo->Parent();
      GaebElement* bidBoq = bidInfo->Parent();
      GaebElement* tenderBody = childOf(tenderBoq, "BoQBody");
      GaebElement* bidBody = childOf(bidBoq, "BoQBody");
      if (tenderBody && bidBody) checkBody(*tenderBody, *bidBody, 0);
      checkPerfDescrs(*tenderBoq, *bidBoq);
      // This needs the complete set of references and so must stay the last step of the walk. If
      // one side has no BoQBody, nothing was matched and each section and item of the bid is
      // listed.
      reportUnreferenced(m_bid.Root());
    }
  }
  if (!ok)
    line(txt("Die DA84 Datei (%1) gehört nicht zur DA83 Datei (%2).").arg(bidFile, tenderFile));
  else if (m_report.isEmpty())
    m_report = txt("Es sind keine Fehler aufgetreten.");
  return ok;
}

// A bid without a CTR element leaves the tender's bidder data as it is.
void TX_AngebotsAbgleichXml::copyBidderData(GaebElement& tenderAward, const GaebElement& bidAward) {
  const GaebElement* bidCtr = childOf(&bidAward, "CTR");
  if (!bidCtr) return;
  GaebElement* tenderCtr = tenderAward.GetOrCreate("CTR");
  // Text is copied as text here because a number would lose its form: a postal code "01067" must
  // not become 1067. Address and Bank have children of their own and are left out, since copying
  // them as a single value would lose that structure.
  const auto copyChildren = [](GaebElement& to, const GaebElement& from) {
    for (const GaebElement* child = from.FirstElement(); child; child = child->NextElement()) {
      if (child->Is("Bank") || child->Is("Address")) continue;
      copyValue(to, from, child->Name(), false);
    }
  };
  // The fixed list runs first because it also removes fields the bid does not have. The generic
  // copy after it sees only children present in the bid, so it can add names outside the list but
  // could not clear a field that is absent there.
  if (const GaebElement* bidAddress = childOf(bidCtr, "Address")) {
    GaebElement* tenderAddress = tenderCtr->GetOrCreate("Address");
    for (const char* name : {"Name1", "Name2", "Name3", "Name4", "Street", "PCode", "City", "Country",
                             "Contact", "Phone", "Fax", "Email"})
      copyValue(*tenderAddress, *bidAddress, name, false);
    copyChildren(*tenderAddress, *bidAddress);
    // There can be several banks, so each is cloned with its children and added to the address
    // rather than copied by name.
    for (const GaebElement* bank = childOf(bidAddress, "Bank"); bank; bank = bank->NextSibling())
      tenderAddress->Append(bank->Clone());
  }
  copyChildren(*tenderCtr, *bidCtr);
}

// The currency is held in two places. The one in AwardInfo is written only if both documents have
// that element, while PrjInfo is created in the tender as soon as the bid has one.
void TX_AngebotsAbgleichXml::copyCurrency(GaebElement& tenderAward, const GaebElement& bidAward) {
  const GaebElement* bidAwardInfo = childOf(&bidAward, "AwardInfo");
  if (GaebElement* tenderAwardInfo = childOf(&tenderAward, "AwardInfo"); tenderAwardInfo && bidAwardInfo) {
    storeText(*tenderAwardInfo, "Cur", rawTextOf(bidAwardInfo, "Cur"));
    storeText(*tenderAwardInfo, "CurLbl", rawTextOf(bidAwardInfo, "CurLbl"));
  }
  if (const GaebElement* bidProject = m_bid.Find("PrjInfo")) {
    GaebElement* tenderProject = m_tender.Ensure("PrjInfo");
    storeText(*tenderProject, "Cur", rawTextOf(bidProject, "Cur"));
    storeText(*tenderProject, "CurLbl", rawTextOf(bidProject, "CurLbl"));
  }
}

// Contrary to copyValue, a value the bid lacks stays untouched in the tender: if the bid states a
// Total of 1000 but no VAT, only Total changes. It serves the bill information as well as each
// matched section.
void TX_AngebotsAbgleichXml::copyTotals(GaebElement& tenderOwner, const GaebElement& bidOwner) {
  const GaebElement* bidTotals = childOf(&bidOwner, "Totals");
  if (!bidTotals) return;
  GaebElement* tenderTotals = tenderOwner.GetOrCreate("Totals");
  for (const char* name : kTotalsNames)
    if (hasValue(bidTotals, name)) storeNumber(*tenderTotals, name, numberOf(bidTotals, name));
}

// Levels are paired by position. Each difference gets its own line and the comparison goes on, so
// one run shows all differences among the paired levels.
bool TX_AngebotsAbgleichXml::compareBreakdown(const GaebElement& tenderInfo, const GaebElement& bidInfo) {
  const GaebElement* tenderLevel = childOf(&tenderInfo, "BoQBkdn");
  const GaebElement* bidLevel = childOf(&bidInfo, "BoQBkdn");
  if (!tenderLevel || !bidLevel) {
    line(txt("%1 fehlt.").arg(txt("LV Gliederung")));
    return false;
  }
  const bool legacy = m_wording == Wording::Gaeb2000;
  bool ok = true;
  // The DA XML wording names the breakdown's field (an element name), the GAEB 2000 one does not.
  const auto differ = [&](const char* field, const QString& tender, const QString& bid) {
    line(legacy ? txt("Gliederung stimmt nicht überein (%1,%2)").arg(tender, bid)
                : txt("Gliederung stimmt nicht überein (%1) (%2,%3)")
                      .arg(QString::fromLatin1(field), tender, bid));
    ok = false;
  };
  for (; tenderLevel && bidLevel; tenderLevel = tenderLevel->NextSibling(), bidLevel = bidLevel->NextSibling()) {
    const QString tenderType = textOf(tenderLevel, "Type"), bidType = textOf(bidLevel, "Type");
    if (tenderType != bidType) differ("Type", tenderType, bidType);
    // The cast drops any fraction, so lengths are compared and reported as whole numbers.
    const long long tenderLength = static_cast<long long>(numberOf(tenderLevel, "Length"));
    const long long bidLength = static_cast<long long>(numberOf(bidLevel, "Length"));
    if (tenderLength != bidLength)
      differ("Length", QString::number(tenderLength), QString::number(bidLength));
    if (legacy) continue;
    for (const char* name : {"Num", "Alignment"}) {
      const QString tenderValue = textOf(tenderLevel, name), bidValue = textOf(bidLevel, name);
      if (tenderValue != bidValue) differ(name, tenderValue, bidValue);
    }
  }
  // The loop ends with the shorter list. A level still left here has no partner in the tender:
  // with two tender levels and three in the bid, the third one makes the check fail.
  if (bidLevel) {
    line(txt("%1 stimmt nicht.").arg(txt("LV Gliederung")));
    ok = false;
  }
  return ok;
}

// Depths 0 to 64 are processed; anything deeper is left out without a line here, and its bid
// elements then show up as not referenced.
void TX_AngebotsAbgleichXml::checkBody(GaebElement& tenderBody, GaebElement& bidBody, int depth) {
  if (depth > kMaxSectionDepth) return;
  CandidateIndex sections(&bidBody, "BoQCtgy");
  for (GaebElement* section = childOf(&tenderBody, "BoQCtgy"); section; section = section->NextSibling()) {
    const QString number = oz(*section);
    GaebElement* match = sections.take(number, m_referenced);
    if (match) {
      // The match is recorded before NotApplBoQ is tested. A section that does not apply but is
      // present in the bid is thus not reported itself, whereas its contents are not visited and
      // so remain unreferenced.
      m_referenced.insert(match);
      copyTotals(*section, *match);
    }
    if (isYes(section, "NotApplBoQ")) continue;
    if (!match) {
      line(txt("Bereich [%1] nicht gefunden.").arg(number));
      continue;
    }
    GaebElement* tenderInner = childOf(section, "BoQBody");
    GaebElement* bidInner = childOf(match, "BoQBody");
    // The inner walk indexes only the matched section's body, so an item number is looked for
    // within its own section and not in the whole bid.
    if (tenderInner && bidInner) checkBody(*tenderInner, *bidInner, depth + 1);
  }
  checkItemList(childOf(&tenderBody, "Itemlist"), childOf(&bidBody, "Itemlist"));
}

// A tender body without an item list ends here; items the bid has at that place are named later by
// reportUnreferenced.
void TX_AngebotsAbgleichXml::checkItemList(GaebElement* tenderList, GaebElement* bidList) {
  if (!tenderList) return;
  // The macro only marks the sentences for the catalogue; the translation happens in txt when the
  // line is written. The context given here must equal the one in txt, or the lookup would miss
  // the entry.
  for (const auto& [name, missing] :
       {std::pair{"Item",
                  QT_TRANSLATE_NOOP("TX_AngebotsAbgleich", "Position [%1] nicht gefunden.")},
        std::pair{"MarkupItem", QT_TRANSLATE_NOOP("TX_AngebotsAbgleich",
                                                  "Zuschlagsposition [%1] nicht gefunden.")}}) {
    // Each element name gets its own index, so an item never pairs with a surcharge item that
    // bears the same number.
    CandidateIndex candidates(bidList, name);
    for (GaebElement* item = childOf(tenderList, name); item; item = item->NextSibling()) {
      const QString number = oz(*item);
      GaebElement* match = candidates.take(number, m_referenced);
      if (match) {
        m_referenced.insert(match);
        if (item->Is("Item")) transferItem(*item, *match);
        else transferSurcharge(*item, *match);
      } else if (!isYes(item, "NotAppl")) {
        line(txt(missing).arg(number));
      }
    }
  }
}

// Performance descriptions are matched by PerfNo anywhere in the bill, independent of sections.
// One without a number or without a partner is passed over with no report line.
void TX_AngebotsAbgleichXml::checkPerfDescrs(GaebElement& tenderBoq, GaebElement& bidBoq) {
  std::vector<GaebElement*> tenderDescrs;
  collectNamed(tenderBoq, "PerfDescr", tenderDescrs);
  for (GaebElement* tender : tenderDescrs) {
    long long number = 0;
    GaebElement* bid = integerOf(tender, "PerfNo", number) ? findPerfDescr(bidBoq, number) : nullptr;
    if (!bid) continue;
    std::vector<GaebElement*> tenderTexts = tender->ChildElements("Description");
    std::vector<GaebElement*> bidTexts = bid->ChildElements("Description");
    // Equal counts allow pairing by position. If the tender has three descriptions, two of them
    // with bidder complements, and the bid has just those two, the filter brings both lists to two
    // and the pairs fit again.
    if (tenderTexts.size() != bidTexts.size()) {
      // Only the descriptions that carry bidder complements are paired then.
      std::erase_if(tenderTexts, [](GaebElement* d) { return !hasBidderComplements(*d); });
      std::erase_if(bidTexts, [](GaebElement* d) { return !hasBidderComplements(*d); });
    }
    for (std::size_t i = 0; i < tenderTexts.size() && i < bidTexts.size(); ++i)
      transferComplements(tenderTexts[i], bidTexts[i]);
  }
}

void TX_AngebotsAbgleichXml::transferItem(GaebElement& tender, const GaebElement& bid) {
  // Remembers that the unit price was derived from the item total, so that the general copy below
  // does not overwrite or remove it.
  bool lumpSumDone = false;
  if (isWord(&tender, "QU", "psch")) {
    const QString number = oz(tender);
    // For a lump sum the unit price equals the total. A bid with UP 0 and IT 500 gives the tender
    // UP 500; with no UP and IT 500 the next branch does the same, but with no UP and IT 0 nothing
    // is derived and copyValue removes the tender's UP.
    if (hasValue(&bid, "UP") && hasValue(&bid, "IT") && numberOf(&bid, "UP") == 0) {
      storeNumber(tender, "UP", numberOf(&bid, "IT"));
      line(txt("Pauschalposition [%1] der EP war 0 und wurde aus dem GB übernommen.").arg(number));
      lumpSumDone = true;
    } else if (!hasValue(&bid, "UP") && hasValue(&bid, "IT") && numberOf(&bid, "IT") != 0) {
      storeNumber(tender, "UP", numberOf(&bid, "IT"));
      line(txt("Pauschalposition [%1] der EP wurde aus dem GB übernommen.").arg(number));
      lumpSumDone = true;
    }
  }
  if (!lumpSumDone) copyValue(tender, bid, "UP");
  for (const char* part : {"UPComp1", "UPComp2", "UPComp3", "UPComp4", "UPComp5", "UPComp6"})
    copyValue(tender, bid, part);
  // The tender's item decides whether it counts. If it does not, its total is removed even when
  // the bid states one.
  if (TX_Amounts::countsInTotal(tender)) copyValue(tender, bid, "IT");
  else removeChild(tender, "IT");
  copyValue(tender, bid, "DiscountPcnt");
  // The comment is replaced only when the bid's has content; an empty one leaves the tender's text
  // alone. Cloning the nodes keeps any structure inside it.
  if (const GaebElement* comment = childOf(&bid, "BidComm"); comment && !comment->Children().empty()) {
    GaebElement* target = tender.GetOrCreate("BidComm");
    target->RemoveChildren();
    for (const auto& node : comment->Children()) target->Append(node->Clone());
  }
  // The bidder may set the quantity only where the tender leaves it open. Otherwise a different
  // quantity in the bid is ignored.
  if (isYes(&tender, "QtyTBD")) copyValue(tender, bid, "Qty");
  transferComplements(childOf(&tender, "Description"), childOf(&bid, "Description"));
  // Sub-descriptions are matched by SubDNo, not by position, and those without a readable number
  // are skipped on either side.
  for (const GaebElement* bidSub = childOf(&bid, "SubDescr"); bidSub; bidSub = bidSub->NextSibling()) {
    long long bidNumber = 0;
    if (!integerOf(bidSub, "SubDNo", bidNumber)) continue;
    for (GaebElement* sub = childOf(&tender, "SubDescr"); sub; sub = sub->NextSibling()) {
      long long number = 0;
      if (!integerOf(sub, "SubDNo", number) || number != bidNumber) continue;
      if (isYes(sub, "QtySpec") || isYes(sub, "QtyTBD")) copyValue(*sub, *bidSub, "Qty");
      copyValue(*sub, *bidSub, "UP");
      for (const char* part : {"UPComp1", "UPComp2", "UPComp3", "UPComp4", "UPComp5", "UPComp6"})
        copyValue(*sub, *bidSub, part);
      transferComplements(childOf(sub, "Description"), childOf(bidSub, "Description"));
    }
  }
}

// A surcharge item has its own set of values, and its total is taken without asking whether the
// item counts. Fields missing in the bid are removed from the tender.
void TX_AngebotsAbgleichXml::transferSurcharge(GaebElement& tender, const GaebElement& bid) {
  for (const char* name : {"ITMarkup", "Markup", "DiscountPcnt", "IT"}) copyValue(tender, bid, name);
  transferComplements(childOf(&tender, "Description"), childOf(&bid, "Description"));
}

void TX_AngebotsAbgleichXml::transferComplements(GaebElement* tenderDescription,
                                                 const GaebElement* bidDescription) {
  if (!tenderDescription || !bidDescription || !hasBidderComplements(*tenderDescription)) return;
  std::vector<GaebElement*> tenderComplements, bidComplements;
  collectBidderComplements(*tenderDescription, tenderComplements);
  collectBidderComplements(*bidDescription, bidComplements);
  // Pairing by position makes sense only with equal counts. With three complements against two,
  // nothing is copied, so no text can land in the wrong gap.
  if (tenderComplements.empty() || tenderComplements.size() != bidComplements.size()) return;
  for (std::size_t i = 0; i < tenderComplements.size(); ++i) {
    GaebElement& tender = *tenderComplements[i];
    const GaebElement& bid = *bidComplements[i];
    // The label guards each pair. Tender labels "A" and "B" against "a" and "C" let the first text
    // through and leave the second as it was.
    if (QString::fromStdString(tender.AttributeText("MarkLbl"))
            .compare(QString::fromStdString(bid.AttributeText("MarkLbl")), Qt::CaseInsensitive) != 0)
      continue;
    GaebElement* body = tender.GetOrCreate("ComplBody");
    // The body is emptied even if the bid has none, so a gap the bidder left blank does not keep
    // the tender's text.
    body->RemoveChildren();
    if (const GaebElement* bidBody = childOf(&bid, "ComplBody"))
      for (const auto& node : bidBody->Children()) body->Append(node->Clone());
  }
}

// The walk has no depth limit and enters unreferenced sections too, so a surplus section is
// followed by lines for the items in it, in document order.
void TX_AngebotsAbgleichXml::reportUnreferenced(const GaebElement& bidRoot) {
  std::vector<const GaebElement*> stack{&bidRoot};
  while (!stack.empty()) {
    const GaebElement* at = stack.back();
    stack.pop_back();
    if (!m_referenced.count(at)) {
      if (at->Is("BoQCtgy"))
        line(txt("Bereich [%1] nicht referenziert.").arg(oz(*at)));
      else if (at->Is("Item"))
        line(txt("Position [%1] nicht referenziert.").arg(oz(*at)));
      else if (at->Is("MarkupItem"))
        line(txt("Zuschlagsposition [%1] nicht referenziert.").arg(oz(*at)));
    }
    const auto& children = at->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
}

}  // namespace tendrix
