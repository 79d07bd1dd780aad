// Completeness of a bid, entry counts and the removal of bidder entries.
#include "tender/bidding/calc/completion.h"

#include <vector>

#include <QString>

#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/text_complements.h"
#include "platform/gaeb/model/element.h"

namespace tendrix {

namespace {

// Pre-order walks with an explicit stack: a hostile file may nest elements deeper than the
// call stack reaches.
template <class Visit>
void walk(const GaebElement& top, Visit visit) {
  // The top element is visited too. The result of visit decides whether its children follow; false
  // skips the whole subtree.
  std::vector<const GaebElement*> stack{&top};
  while (!stack.empty()) {
    const GaebElement* e = stack.back();
    stack.pop_back();
    if (!visit(*e)) continue;
    // The children are read after the visit, so a visitor may remove children of the element it
    // was given, as removeBidderEntries does. It must not remove an element that still waits on
    // the stack.
    const auto& children = e->Children();
    // Pushed last to first, so that the first child is popped first and the visits run in document
    // order.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
}

enum class Answer { Filled, NoStatement, Empty };

// The literal "&nbsp;" has to become a blank before trimming, or a body holding nothing else would
// pass as filled. "&nbsp; Keine Angabe " trims to "Keine Angabe" and yields NoStatement, since
// case is ignored.
Answer answerOf(const GaebElement& body) {
  QString text = QString::fromStdString(body.PlainText());
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  text = text.trimmed();
  if (text.isEmpty()) return Answer::Empty;
  return text.toLower() == QStringLiteral("keine angabe") ? Answer::NoStatement : Answer::Filled;
}

TX_BidderTextCounts descriptionCounts(const GaebElement& owner) {
  return TX_Completion::countBidderTexts(owner.FirstChild("Description"));
}

bool anyDescriptionWithEmptyText(const GaebElement& perfDescr) {
  for (const GaebElement* d = perfDescr.FirstChild("Description"); d; d = d->NextSibling())
    if (TX_Completion::countBidderTexts(d).empty > 0) return true;
  return false;
}

}  // namespace

TX_BidderTextCounts& TX_BidderTextCounts::operator+=(const TX_BidderTextCounts& other) {
  filled += other.filled;
  noStatement += other.noStatement;
  empty += other.empty;
  return *this;
}

// Counts answers per ComplBody within the detail text, not per complement: a bidder complement
// with one filled and one blank body adds one to filled and one to empty, and one without a body
// adds nothing.
TX_BidderTextCounts TX_Completion::countBidderTexts(const GaebElement* description) {
  TX_BidderTextCounts counts;
  const GaebElement* detail = detailTextOf(description);
  if (!detail) return counts;
  for (const GaebElement* complement : complementsBelow(*detail)) {
    if (!isBidderComplement(*complement)) continue;
    for (const GaebElement* body = complement->FirstChild("ComplBody"); body; body = body->NextSibling()) {
      switch (answerOf(*body)) {
        case Answer::Filled: ++counts.filled; break;
        case Answer::NoStatement: ++counts.noStatement; break;
        case Answer::Empty: ++counts.empty; break;
      }
    }
  }
  return counts;
}

// An Item is counted and then descended into, which reaches its SubDescr entries; its Description
// ends the walk there and is not counted twice. Called on a Description itself this gives zeros,
// hence the separate case in hasBidderTexts.
TX_BidderTextCounts TX_Completion::collectBidderTextCounts(const GaebElement& node) {
  TX_BidderTextCounts counts;
  walk(node, [&counts](const GaebElement& e) {
    if (e.Is("Remark") || e.Is("MarkupItem") || e.Is("SubDescr")) {
      counts += descriptionCounts(e);
      return false;
    }
    if (e.Is("PerfDescr")) {
      for (const GaebElement* d = e.FirstChild("Description"); d; d = d->NextSibling()) counts += countBidderTexts(d);
      return false;
    }
    if (e.Is("Item")) counts += descriptionCounts(e);
    // An item's own description is counted; its text holds no further entries.
    return !e.Is("Description");
  });
  return counts;
}

bool TX_Completion::hasBidderTexts(const GaebElement& node) {
  const TX_BidderTextCounts counts = node.Is("Description") ? countBidderTexts(&node) : collectBidderTextCounts(node);
  return counts.all() > 0;
}

// With nulIsEmpty a price of "0.00" counts as missing, and so does text that is no number, because
// numberOf reads it as 0. Without the setting, a non-empty text is enough.
bool TX_Completion::entered(const GaebElement& owner, const char* name) const {
  return hasValue(&owner, name) && !(m_settings.nulIsEmpty && numberOf(&owner, name) == 0);
}

// Sets descend to false first, so each early return settles the subtree along with the node; just
// the paths that set it again let isComplete look at the children.
bool TX_Completion::completeHere(const GaebElement& e, bool ignoreTexts, bool& descend) const {
  descend = false;
  if (e.Is("Item")) {
    // An omitted item needs neither price nor texts, and its sub-descriptions are not looked at.
    if (isYes(&e, "NotAppl")) return true;
    if (!entered(e, "UP")) return false;
    // No descent is needed here: with texts ignored, a SubDescr is complete in itself.
    if (ignoreTexts) return true;
    if (descriptionCounts(e).empty > 0) return false;
    descend = true;
    return true;
  }
  if (e.Is("MarkupItem")) {
    if (isYes(&e, "NotAppl")) return true;
    if (!entered(e, "Markup")) return false;
    return ignoreTexts || descriptionCounts(e).empty == 0;
  }
  if (e.Is("SubDescr")) {
    // Matters when a SubDescr is asked on its own, as countOpen does: the walk from an omitted
    // item stops at the item, but countOpen goes on to its sub-descriptions.
    const GaebElement* parent = e.Parent();
    if (parent && parent->Is("Item") && isYes(parent, "NotAppl")) return true;
    return ignoreTexts || descriptionCounts(e).empty == 0;
  }
  if (e.Is("Remark")) return true;
  if (e.Is("PerfDescr")) return !anyDescriptionWithEmptyText(e);
  // An omitted section is complete as a whole, whatever its items lack.
  if (e.Is("BoQCtgy") && isYes(&e, "NotApplBoQ")) return true;
  if (e.Is("BoQ")) {
    // The VAT is looked up in this BoQ's own BoQInfo and follows the same zero rule as prices.
    const GaebElement* totals = pathOf(&e, "BoQInfo/Totals");
    if (!totals || !entered(*totals, "VAT")) return false;
  }
  // A description's text holds no entries.
  descend = !e.Is("Description");
  return true;
}

bool TX_Completion::isComplete(const GaebElement& node, bool ignoreTexts) const {
  // Most nodes answer alone (an unpriced item, a remark, an omitted one): the walk and its
  // stack only for those whose children count.
  bool descend = false;
  if (!completeHere(node, ignoreTexts, descend)) return false;
  if (!descend) return true;
  bool complete = true;
  // The walk starts at the node again and repeats its check with the same result. After the first
  // incomplete entry, the elements left on the stack are popped without being checked or descended
  // into.
  walk(node, [&](const GaebElement& e) {
    if (!complete) return false;
    bool descend = false;
    if (!completeHere(e, ignoreTexts, descend)) complete = false;
    return complete && descend;
  });
  return complete;
}

// A priced item with two sub-descriptions, one of them holding an empty complement, counts 2: the
// item, because isComplete includes its sub-descriptions, and that SubDescr itself. A PerfDescr
// adds one per description with an empty answer, in the same units as countItems.
int TX_Completion::countOpen(const GaebElement& node, bool ignoreTexts) const {
  int open = 0;
  walk(node, [&](const GaebElement& e) {
    if (e.Is("Item") || e.Is("MarkupItem") || e.Is("SubDescr")) {
      if (!isComplete(e, ignoreTexts)) ++open;
    } else if (e.Is("PerfDescr")) {
      for (const GaebElement* d = e.FirstChild("Description"); d; d = d->NextSibling())
        if (countBidderTexts(d).empty > 0) ++open;
    }
    return !e.Is("Description");
  });
  return open;
}

int TX_Completion::countItems(const GaebElement& node) {
  int items = 0;
  walk(node, [&items](const GaebElement& e) {
    if (e.Is("Item") || e.Is("MarkupItem") || e.Is("SubDescr"))
      ++items;
    else if (e.Is("PerfDescr"))
      items += static_cast<int>(e.CountChildren("Description"));
    return !e.Is("Description");
  });
  return items;
}

// Starts at the document root, so any element of the tree will do. No settings apply: a stored VAT
// of 0 counts as entered here even under nulIsEmpty.
bool TX_Completion::isVatEntered(const GaebElement& anyElement) {
  return hasValue(pathOf(&documentRoot(anyElement), "Award/BoQ/BoQInfo/Totals"), "VAT");
}

bool TX_Completion::clearBidderTexts(GaebElement& node) {
  bool found = false;
  walk(node, [&found](const GaebElement& e) {
    if (!e.Is("TextComplement")) return true;
    found = true;
    // Other complements set found but keep their text. The emptied ComplBody elements stay in
    // place, so countBidderTexts goes on counting them, now as empty.
    if (isBidderComplement(e))
      for (GaebElement* body = e.FirstChild("ComplBody"); body; body = body->NextSibling()) body->RemoveChildren();
    return false;
  });
  return found;
}

void TX_Completion::removeBidderEntries(GaebElement& node) {
  static const char* const kItem[] = {"UP",       "UP110",    "UPComp1", "UPComp2", "UPComp3",  "UPComp4",
                                      "UPComp5",  "UPComp6",  "DiscountPcnt", "UPFrom", "UPAvg", "UPTo",
                                      "UPWgFrom", "UPWgAvg",  "UPWgTo",  "IT",      "TimeQu"};
  static const char* const kMarkup[] = {"ITMarkup", "Markup", "DiscountPcnt", "IT"};
  static const char* const kSub[] = {"UP", "UPComp1", "UPComp2", "UPComp3", "UPComp4", "UPComp5", "UPComp6"};
  // VAT is not in this list, which is how the rate survives the removal.
  static const char* const kTotals[] = {"Total", "DiscountPcnt", "DiscountAmt", "TotAfterDisc", "TotalLSUM",
                                        "TotalGross"};
  walk(node, [](const GaebElement& c) {
    // The walk hands out const elements; the cast is valid because the caller passed the node as
    // modifiable.
    GaebElement& e = const_cast<GaebElement&>(c);
    // removeChild takes away one child at a time, so it is repeated until none of that name is
    // left.
    const auto removeAll = [](GaebElement& owner, auto& names) {
      for (const char* name : names)
        while (removeChild(owner, name)) {
        }
    };
    if (e.Is("Item")) {
      removeAll(e, kItem);
    } else if (e.Is("MarkupItem")) {
      removeAll(e, kMarkup);
    } else if (e.Is("SubDescr")) {
      removeAll(e, kSub);
    } else if (e.Is("BoQCtgy") || e.Is("BoQInfo")) {
      if (GaebElement* totals = e.FirstChild("Totals")) removeAll(*totals, kTotals);
    }
    return !e.Is("Description");
  });
}

}  // namespace tendrix
