/*
 * Lines up bid elements with tender elements by OZ, number or order and writes the bid's values
 * into the tender in place. check() calls runSteps() and closes the report; runSteps() tests that
 * the needed parts exist, copies bidder data, currency and totals, compares the structure and then
 * walks areas and positions. The walks mark the bid elements they match, and reportUnreferenced()
 * names the unmarked ones at the end. The verdict rests on missing parts and the structure alone:
 * unmatched areas or positions add report lines without changing it.
 */
#include "tender/tools/gaebconv/tender_bid_checker.h"

#include <cstdlib>
#include <strings.h>
#include <vector>

#include <QString>

#include "platform/gaeb/convert/internal/rtf_text.h"
#include "platform/os/ascii_case.h"
#include "tender/bidding/calc/labels.h"

namespace gaebconv {

namespace {

// The referenced mark lives in the bid elements' user-data slot.
char g_referencedMark = 0;

constexpr const char* kAddressFields[] = {"Name1", "Name2",   "Name3", "Name4", "Strasse", "PLZ",   "Ort",
                                          "LandBez", "ILN", "AnsprPartner", "Telefon", "Fax", "Email", "UStIdent"};
constexpr const char* kBidderFields[] = {"DVNr",     "VergNr",     "KreditorNr", "BieterNr", "ArtStaat",
                                         "NameStaat", "ArtBranche", "ArtBevBew", "ArtNU"};
constexpr const char* kAreaTotals[] = {"Summe", "NachlassProz", "NachlassAbs", "SummeNachNL", "SummePsch", "SummeBrutto"};
constexpr const char* kPriceShares[] = {"EPAnteil1", "EPAnteil2", "EPAnteil3", "EPAnteil4", "EPAnteil5", "EPAnteil6"};
// Limits how many texts copyComplements() takes from one bid description; tender complements past
// the last text taken are emptied.
constexpr std::size_t kMaxComplements = 1000;

// A missing field and an empty one both give an empty string, so isSet() treats them alike.
std::string fieldText(const GaebElement& element, const char* name) {
  const GaebElement* field = element.FirstChild(name);
  return field ? field->Text() : std::string();
}

bool isSet(const GaebElement& element, const char* name) { return !fieldText(element, name).empty(); }

// DA 2000 writes decimals with a comma.
bool isZeroNumber(const GaebElement& element, const char* name) {
  std::string text = fieldText(element, name);
  for (char& c : text)
    if (c == ',') c = '.';
  // Text that doesn't parse as a number is not zero, so "0,00" gives true and a word gives false.
  const auto number = platform::gaeb::Decimal::Parse(text);
  return number && number->IsZero();
}

bool equalsNoCase(const std::string& a, const char* b) { return platform::EqualsNoCase(a, b); }

// A value missing in the bid leaves the tender's own value standing, unlike copySetOrClear(),
// which removes it.
void copyWhenSet(GaebElement& to, const GaebElement& from, const char* name) {
  if (isSet(from, name)) to.GetOrCreate(name)->SetText(fieldText(from, name));
}

// "Set or cleared" and "always" come to the same in this model: an empty field is no field.
void copySetOrClear(GaebElement& to, const GaebElement& from, const char* name) {
  if (isSet(from, name)) {
    to.GetOrCreate(name)->SetText(fieldText(from, name));
  } else if (GaebElement* field = to.FirstChild(name)) {
    to.Remove(field);
  }
}

bool sameOz(const GaebElement& a, const GaebElement& b) {
  return tendrix::compareOz(QString::fromStdString(fieldText(a, "OZ")), QString::fromStdString(fieldText(b, "OZ")));
}

// The address of g_referencedMark is the mark; the character's value is never looked at.
bool isReferenced(const GaebElement& element) { return element.UserData() == &g_referencedMark; }

void clearMarks(GaebElement& node) {
  node.SetUserData(nullptr);
  for (const auto& child : node.Children())
    if (child->IsElement()) clearMarks(*child);
}

// The first element of that name below node, depth first, each element before its children.
template <typename Match>
GaebElement* findDepthFirst(const GaebElement& node, const char* name, const Match& match) {
  for (const auto& child : node.Children()) {
    if (!child->IsElement()) continue;
    if (child->Is(name) && match(*child)) return child.get();
    if (GaebElement* found = findDepthFirst(*child, name, match)) return found;
  }
  return nullptr;
}

// Calls visit before going into the element's children, so visit may change what lies below the
// element, and matches nested inside a match are visited as well.
template <typename Visit>
void visitDepthFirst(GaebElement& node, const char* name, const Visit& visit) {
  for (const auto& child : node.Children()) {
    if (!child->IsElement()) continue;
    if (child->Is(name)) visit(*child);
    visitDepthFirst(*child, name, visit);
  }
}

// A null description or one without a Langtext gives an empty list, so callers can pass the result
// of FirstChild() unchecked.
std::vector<platform::gaeb::internal::TextPiece> longTextPieces(const GaebElement* description) {
  const GaebElement* text = description ? description->FirstChild("Langtext") : nullptr;
  if (!text) return {};
  return platform::gaeb::internal::ParseGaebText(text->Text());
}

}  // namespace

TenderBidChecker::TenderBidChecker(platform::gaeb::GAEB_GAEB& tender, platform::gaeb::GAEB_GAEB& bid,
                                   bool tenderIsXml, std::string tenderFile, std::string bidFile)
    : m_tender(tender), m_bid(bid), m_tenderIsXml(tenderIsXml), m_tenderFile(std::move(tenderFile)),
      m_bidFile(std::move(bidFile)) {}

// A LangtextTB of J is enough by itself, even when the long text holds no bidder piece; the text
// is parsed only without it.
bool TenderBidChecker::hasBidderComplements(const GaebElement* description) {
  if (!description) return false;
  if (equalsNoCase(fieldText(*description, "LangtextTB"), "J")) return true;
  for (const auto& piece : longTextPieces(description))
    if (piece.complement && piece.bidder) return true;
  return false;
}

// The GOOD line appears only when the report stayed empty. A report that holds just a note about a
// lump-sum price, for instance, gets neither the GOOD line nor the closing FAIL line, and the
// result is still true.
bool TenderBidChecker::check() {
  const bool verdict = runSteps();
  if (!verdict)
    m_report += "<FAIL>Die DA84 Datei (" + m_bidFile + ") gehört nicht zur DA83 Datei (" + m_tenderFile + ").</FAIL>\n";
  else if (m_report.empty())
    m_report = "<GOOD>Es sind keine Fehler aufgetreten.</GOOD>";
  return verdict;
}

bool TenderBidChecker::runSteps() {
  GaebElement* tenderAward = m_tender.Root().FirstChild("Vergabe");
  GaebElement* bidAward = m_bid.Root().FirstChild("Vergabe");
  GaebElement* tenderBill = tenderAward ? tenderAward->FirstChild("LV") : nullptr;
  GaebElement* bidBill = bidAward ? bidAward->FirstChild("LV") : nullptr;
  GaebElement* tenderInfo = tenderBill ? tenderBill->FirstChild("LVInfo") : nullptr;
  GaebElement* bidInfo = bidBill ? bidBill->FirstChild("LVInfo") : nullptr;
  // The tender's pieces are looked at before the bid's; the first missing one is named.
  if (!tenderAward || (tenderInfo && !bidAward)) {
    fail("Vergabe fehlt.");
    return false;
  }
  // Past this test the award, bill and info pointers of both documents are non-null, because each
  // info was reached through its bill and award. The code below dereferences them without further
  // checks.
  if (!tenderInfo || !bidInfo) {
    fail("LV Informationen fehlt.");
    return false;
  }

  // From here on the tender is being changed, so it already carries bidder data and totals even if
  // a later step returns false.
  copyBidder(*tenderAward, *bidAward);

  const GaebElement* bidAwardInfo = bidAward->FirstChild("VergabeInfo");
  if (GaebElement* tenderAwardInfo = tenderAward->FirstChild("VergabeInfo"); tenderAwardInfo && bidAwardInfo) {
    copySetOrClear(*tenderAwardInfo, *bidAwardInfo, "Wae");
    copySetOrClear(*tenderAwardInfo, *bidAwardInfo, "WaeBez");
    if (const GaebElement* bidProject = m_bid.Root().FirstChild("PrjInfo")) {
      GaebElement* tenderProject = m_tender.Root().GetOrCreate("PrjInfo");
      copySetOrClear(*tenderProject, *bidProject, "Wae");
      copySetOrClear(*tenderProject, *bidProject, "WaeBez");
    }
  }

  // Summe, USt and SummeBrutto follow the bid even when it leaves them empty, which removes them
  // from the tender. The discount fields and SummePsch keep the tender's value if the bid has
  // none.
  copySetOrClear(*tenderInfo, *bidInfo, "Summe");
  for (const char* name : {"NachlassProz", "NachlassAbs", "SummeNachNL", "SummePsch"}) copyWhenSet(*tenderInfo, *bidInfo, name);
  copySetOrClear(*tenderInfo, *bidInfo, "USt");
  copySetOrClear(*tenderInfo, *bidInfo, "SummeBrutto");

  if (!tenderInfo->FirstChild("LVGlied") || !bidInfo->FirstChild("LVGlied")) {
    fail("LV Gliederung fehlt.");
    return false;
  }
  // A difference in structure is kept for the return value but doesn't stop the merge; the prices
  // are still copied below.
  const bool verdict = compareStructure(*tenderInfo, *bidInfo);

  // Marks have to be cleared before the walks set them, and reportUnreferenced() has to come after
  // the last walk, or matched elements would be named as unreferenced.
  clearMarks(m_bid.Root());
  walkAreas(*tenderBill, *bidBill);
  copyExecutionDescriptions(*tenderBill, *bidBill);
  copyNotes(*tenderBill, *bidBill);
  // These two calls handle positions that hang directly under the bill; those inside areas were
  // merged by walkAreas().
  walkPositions(*tenderBill, *bidBill, false);
  walkPositions(*tenderBill, *bidBill, true);
  reportUnreferenced(m_bid.Root());
  return verdict;
}

void TenderBidChecker::copyBidder(GaebElement& tenderAward, const GaebElement& bidAward) {
  const GaebElement* bidBidder = bidAward.FirstChild("AN");
  if (!bidBidder) return;
  GaebElement* bidder = tenderAward.GetOrCreate("AN");
  if (const GaebElement* bidAddress = bidBidder->FirstChild("Adresse")) {
    GaebElement* address = bidder->GetOrCreate("Adresse");
    for (const char* name : kAddressFields) copyWhenSet(*address, *bidAddress, name);
    // Bank entries are appended without looking for an equal one, so those already in the tender
    // stay in front of the bid's.
    for (const GaebElement* bank = bidAddress->FirstChild("Bank"); bank; bank = bank->NextSibling()) {
      GaebElement* entry = address->AppendElement("Bank");
      for (const char* name : {"Bez", "BLZ", "KontoNr"}) copyWhenSet(*entry, *bank, name);
    }
  }
  for (const char* name : kBidderFields) copyWhenSet(*bidder, *bidBidder, name);
}

// Compares the levels pairwise in their order and goes on after a difference, so one run reports
// every differing pair.
bool TenderBidChecker::compareStructure(const GaebElement& tenderInfo, const GaebElement& bidInfo) {
  bool same = true;
  const GaebElement* t = tenderInfo.FirstChild("LVGlied");
  const GaebElement* b = bidInfo.FirstChild("LVGlied");
  for (; t && b; t = t->NextSibling(), b = b->NextSibling()) {
    const std::string tenderType = fieldText(*t, "Typ"), bidType = fieldText(*b, "Typ");
    if (tenderType != bidType) {
      m_report += "<FAIL>Gliederung stimmt nicht überein (" + tenderType + "," + bidType + ")\n</FAIL>";
      same = false;
    }
    // Lengths are compared as numbers, so "02" equals "2", and a missing length counts as 0.
    const long tenderLength = std::atol(fieldText(*t, "Laenge").c_str());
    const long bidLength = std::atol(fieldText(*b, "Laenge").c_str());
    if (tenderLength != bidLength) {
      m_report += "<FAIL>Gliederung stimmt nicht überein (" + std::to_string(tenderLength) + "," +
                  std::to_string(bidLength) + ")\n</FAIL>";
      same = false;
    }
  }
  // Reached with b left over when the bid has more levels than the tender, such as three against
  // two. A bid with fewer levels gets no line here.
  if (!t && b) {
    fail("LV Gliederung stimmt nicht.");
    same = false;
  }
  return same;
}

void TenderBidChecker::walkAreas(GaebElement& tenderParent, GaebElement& bidParent) {
  for (GaebElement* t = tenderParent.FirstChild("LVBereich"); t; t = t->NextSibling()) {
    GaebElement* found = nullptr;
    for (GaebElement* b = bidParent.FirstChild("LVBereich"); b && !found; b = b->NextSibling())
      if (sameOz(*t, *b)) found = b;
    // Marking and copying totals come before the Entf test, so a matched area is marked even if
    // the tender has it at J.
    if (found) {
      found->SetUserData(&g_referencedMark);
      for (const char* name : kAreaTotals) copyWhenSet(*t, *found, name);
    }
    // With Entf at J an area may be missing from the bid without a report line, and nothing below
    // it is walked.
    if (equalsNoCase(fieldText(*t, "Entf"), "J")) continue;
    // A missing area is reported once; without a bid counterpart there is nothing to descend into,
    // so its positions get no lines of their own.
    if (!found) {
      fail("Bereich [" + fieldText(*t, "OZ") + "] nicht gefunden.");
      continue;
    }
    walkAreas(*t, *found);
    walkPositions(*t, *found, false);
    walkPositions(*t, *found, true);
  }
}

void TenderBidChecker::walkPositions(GaebElement& tenderParent, GaebElement& bidParent, bool surcharge) {
  const char* name = surcharge ? "ZuschlPosition" : "Position";
  for (GaebElement* t = tenderParent.FirstChild(name); t; t = t->NextSibling()) {
    GaebElement* found = nullptr;
    // The first bid position with an equal OZ wins. A second one with the same OZ is never marked,
    // and so turns up in reportUnreferenced().
    for (GaebElement* b = bidParent.FirstChild(name); b && !found; b = b->NextSibling())
      if (sameOz(*t, *b)) found = b;
    if (found) {
      found->SetUserData(&g_referencedMark);
      if (surcharge) mergeSurcharge(*t, *found);
      else mergePosition(*t, *found);
    } else if (!equalsNoCase(fieldText(*t, "Entf"), "J")) {
      fail(std::string(surcharge ? "Zuschlagsposition [" : "Position [") + fieldText(*t, "OZ") + "] nicht gefunden.");
    }
  }
}

void TenderBidChecker::mergePosition(GaebElement& t, const GaebElement& b) {
  bool lumpSumApplied = false;
  // For the unit psch the total can stand in for the unit price. With EP "0,00" and GB "1500,00"
  // the tender's EP becomes "1500,00"; the same happens if EP is empty. With EP "1400,00" the
  // bid's EP is taken as it is.
  if (equalsNoCase(fieldText(t, "ME"), "psch")) {
    const bool priceSet = isSet(b, "EP");
    if (priceSet && isSet(b, "GB") && isZeroNumber(b, "EP")) {
      t.GetOrCreate("EP")->SetText(fieldText(b, "GB"));
      m_report += "Pauschalposition [" + fieldText(t, "OZ") + "] der EP war 0 und wurde aus dem GB übernommen.\n";
      lumpSumApplied = true;
    } else if (!priceSet && isSet(b, "GB")) {
      t.GetOrCreate("EP")->SetText(fieldText(b, "GB"));
      m_report += "Pauschalposition [" + fieldText(t, "OZ") + "] der EP wurde aus dem GB übernommen.\n";
      lumpSumApplied = true;
    }
  }
  // Skipped after a substitution, since copying the bid's zero or empty EP would overwrite or
  // remove the price just taken from GB.
  if (!lumpSumApplied) copySetOrClear(t, b, "EP");
  for (const char* name : kPriceShares) copySetOrClear(t, b, name);
  copySetOrClear(t, b, "GB");
  copySetOrClear(t, b, "NachlassProz");
  copyComplements(t.FirstChild("Beschreibung"), b.FirstChild("Beschreibung"));
  mergeSubDescriptions(t, b);
}

// Pairs entries by UbNr read as a number, so "01" matches "1". Every tender entry with that number
// takes the values, and a bid entry without a partner is passed over with no report line.
void TenderBidChecker::mergeSubDescriptions(GaebElement& t, const GaebElement& b) {
  for (const GaebElement* bidSub = b.FirstChild("UnterBeschr"); bidSub; bidSub = bidSub->NextSibling()) {
    const long number = std::atol(fieldText(*bidSub, "UbNr").c_str());
    for (GaebElement* sub = t.FirstChild("UnterBeschr"); sub; sub = sub->NextSibling()) {
      if (std::atol(fieldText(*sub, "UbNr").c_str()) != number) continue;
      copyWhenSet(*sub, *bidSub, "Menge");
      copyWhenSet(*sub, *bidSub, "EP");
      for (const char* name : kPriceShares) copyWhenSet(*sub, *bidSub, name);
      copyComplements(sub->FirstChild("Beschreibung"), bidSub->FirstChild("Beschreibung"));
    }
  }
}

void TenderBidChecker::mergeSurcharge(GaebElement& t, const GaebElement& b) {
  // Differing kinds add a report line only; the amounts below are copied all the same.
  if (!m_tenderIsXml && !platform::EqualsNoCase(fieldText(t, "ZuschlArt"), fieldText(b, "ZuschlArt")))
    m_report += "Zuschlagsposition [" + fieldText(t, "OZ") + "] die Zuschlagsarten stimmen nicht überein.\n";
  copySetOrClear(t, b, "GBZuschl");
  copyWhenSet(t, b, "Zuschlag");
  copySetOrClear(t, b, "GB");
  copyComplements(t.FirstChild("Beschreibung"), b.FirstChild("Beschreibung"));
}

// Pairs bidder complements by order: the n-th one in the bid's text fills the n-th one in the
// tender's, and other pieces keep their text. With bid texts A and B and three places in the
// tender, the places become A, B and empty. Nothing happens unless the tender's LangtextTB is J.
void TenderBidChecker::copyComplements(GaebElement* tenderDescription, const GaebElement* bidDescription) {
  if (!tenderDescription || !bidDescription) return;
  if (!equalsNoCase(fieldText(*tenderDescription, "LangtextTB"), "J")) return;
  std::vector<std::string> texts;
  for (const auto& piece : longTextPieces(bidDescription)) {
    if (texts.size() == kMaxComplements) break;
    if (piece.complement && piece.bidder) texts.push_back(piece.body);
  }
  auto pieces = longTextPieces(tenderDescription);
  std::size_t next = 0;
  bool changed = false;
  for (auto& piece : pieces) {
    if (!piece.complement || !piece.bidder) continue;
    piece.body = next < texts.size() ? texts[next] : std::string();
    ++next;
    changed = true;
  }
  // Without a bidder complement in the tender's text, Langtext is neither rebuilt nor created.
  if (changed) tenderDescription->GetOrCreate("Langtext")->SetText(platform::gaeb::internal::MakeGaebText(pieces));
}

void TenderBidChecker::copyExecutionDescriptions(GaebElement& tenderBill, GaebElement& bidBill) {
  visitDepthFirst(tenderBill, "AusfBeschr", [&](GaebElement& tenderExec) {
    const long number = std::atol(fieldText(tenderExec, "AusfNr").c_str());
    // Takes the first bid element with the same number at any depth; AusfNr is compared as a
    // number, so leading zeros don't matter.
    GaebElement* bidExec = findDepthFirst(bidBill, "AusfBeschr", [&](const GaebElement& candidate) {
      return std::atol(fieldText(candidate, "AusfNr").c_str()) == number;
    });
    if (!bidExec) return;
    const auto tenderDescriptions = tenderExec.ChildElements("Beschreibung");
    const auto bidDescriptions = bidExec->ChildElements("Beschreibung");
    if (tenderDescriptions.empty() || bidDescriptions.empty()) return;
    if (tenderDescriptions.size() == bidDescriptions.size()) {
      for (std::size_t i = 0; i < tenderDescriptions.size(); ++i) copyComplements(tenderDescriptions[i], bidDescriptions[i]);
      return;
    }
    // With unequal counts the index no longer pairs them, so only descriptions with bidder
    // complements are matched, in order. If the tender has one without and two with, and the bid
    // has two with, the tender's second takes the bid's first and its third the bid's second. A
    // bid description is used once at most.
    std::size_t j = 0;
    for (GaebElement* description : tenderDescriptions) {
      if (!hasBidderComplements(description)) continue;
      while (j < bidDescriptions.size() && !hasBidderComplements(bidDescriptions[j])) ++j;
      if (j == bidDescriptions.size()) break;
      copyComplements(description, bidDescriptions[j++]);
    }
  });
}

void TenderBidChecker::copyNotes(GaebElement& tenderBill, GaebElement& bidBill) {
  // From a tender note on, each note with bidder complements takes those of the next bid note
  // that has some; the search restarts at the bid note that was used last.
  auto pairNotes = [this](GaebElement* tenderNote, GaebElement* bidNote) {
    for (GaebElement* t = tenderNote; t && bidNote; t = t->NextSibling()) {
      // A tender note without bidder complements is passed over and doesn't move the position
      // among the bid's notes.
      if (!hasBidderComplements(t->FirstChild("Beschreibung"))) continue;
      GaebElement* b = bidNote;
      while (b && !hasBidderComplements(b->FirstChild("Beschreibung"))) b = b->NextSibling();
      if (!b) return;
      copyComplements(t->FirstChild("Beschreibung"), b->FirstChild("Beschreibung"));
      bidNote = b;
    }
  };
  pairNotes(tenderBill.FirstChild("Hinweis"), bidBill.FirstChild("Hinweis"));
  const auto tenderChildren = tenderBill.ChildElements();
  const auto bidChildren = bidBill.ChildElements();
  std::size_t second = 0;
  for (GaebElement* child : tenderChildren) {
    if (second >= bidChildren.size()) break;
    if (child->Is("Hinweis") && bidChildren[second]->Is("Hinweis")) {
      pairNotes(child, bidChildren[second]);
      ++second;
    }
  }
}

// Goes through the whole bid, including the inside of unmarked areas: an unknown area with two
// positions gives three lines. Elements of other names are walked through but not named.
void TenderBidChecker::reportUnreferenced(const GaebElement& node) {
  for (const auto& child : node.Children()) {
    if (!child->IsElement()) continue;
    if (!isReferenced(*child)) {
      if (child->Is("LVBereich")) fail("Bereich [" + fieldText(*child, "OZ") + "] nicht referenziert.");
      else if (child->Is("Position")) fail("Position [" + fieldText(*child, "OZ") + "] nicht referenziert.");
      else if (child->Is("ZuschlPosition")) fail("Zuschlagsposition [" + fieldText(*child, "OZ") + "] nicht referenziert.");
    }
    reportUnreferenced(*child);
  }
}

}  // namespace gaebconv
