// The DA XML check: what the bidding side relies on in a tender or bid (version, exchange
// phase, unique IDs, readable numbers, a breakdown, no mixed category and item levels), and
// hints for elements the schema does not know, which are kept as they are.
#include "platform/gaeb/daxml/internal/daxml_check.h"

#include <string>
#include <unordered_map>

#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/internal/schema_order.h"
#include "platform/gaeb/model/messages.h"
#include "platform/gaeb/model/progress.h"

namespace platform::gaeb::internal {

namespace {

// Visit judges one element at a time from its own data, its parent and its direct children. The
// exception is ID uniqueness, which needs m_ids to carry over from element to element, so one
// Checker serves one tree.
class Checker final : public GaebVisitor {
 public:
  explicit Checker(GaebMessageList& messages) : m_messages(messages) {}

  bool Visit(GaebElement& e) override {
    if (const std::string* id = e.FindAttribute("ID")) {
      // emplace leaves an existing entry alone, so a third use of an ID is still reported against
      // the line of the first one visited.
      const auto [it, fresh] = m_ids.emplace(*id, &e);
      if (!fresh)
        Error(e, "ID '" + *id + "' of '" + e.Name() + "' is used already (line " +
                     std::to_string(it->second->Line()) + ")");
    }
    // A result of zero or more from FixedDigits marks a numeric element. Empty text passes here;
    // only text that is present but does not parse is an error.
    if (FixedDigits(e.Name()) >= 0 && !e.Text().empty() && !e.Number())
      Error(e, "'" + e.Text() + "' in '" + e.Name() + "' is no decimal number with a point");
    if ((e.Is("Item") || e.Is("BoQCtgy") || e.Is("MarkupItem")) && !e.FindAttribute("RNoPart"))
      Add(Severity::Warning, e, "'" + e.Name() + "' has no RNoPart");
    // Only direct children count: categories whose own inner body holds an item list pass.
    if (e.Is("BoQBody") && e.FirstChild("BoQCtgy") && e.FirstChild("Itemlist"))
      Error(e, "'BoQBody' holds categories and an item list on one level");
    if (e.Is("BoQInfo") && !e.FirstChild("BoQBkdn")) Error(e, "'BoQInfo' has no 'BoQBkdn'");
    // The parent test comes first because the root has none. A negative rank alone gives no hint;
    // HasTable must also list the parent.
    if (const GaebElement* parent = e.Parent(); parent && e.IsElement() &&
        SchemaRank(parent->Name(), e.Name()) < 0 &&
        HasTable(parent->Name()))
      Add(Severity::Hint, e, "'" + e.Name() + "' in '" + parent->Name() + "' is not part of the schema; kept as it is");
    return true;
  }

  void Error(const GaebElement& e, std::string text) { Add(Severity::Error, e, std::move(text)); }
  void Add(Severity severity, const GaebElement& e, std::string text) {
    m_messages.Add(severity, e.Line(), e.Column(), std::move(text));
    if (severity == Severity::Error) ++errors;
  }

  // Counts only errors raised through this Checker, so messages already in the list do not affect
  // the result of CheckDaXml.
  int errors = 0;

 private:
  // Parents with a child order table; other elements (texts, catalogues) are not judged.
  static bool HasTable(std::string_view parent) {
    static constexpr std::string_view kJudged[] = {"GAEB", "GAEBInfo", "Award", "BoQ", "BoQInfo",
                                                   "BoQCtgy", "Item", "MarkupItem", "Totals"};
    for (auto name : kJudged)
      if (name == parent) return true;
    return false;
  }

  GaebMessageList& m_messages;
  // Points into the checked tree without owning it, so the tree must outlive the Checker.
  std::unordered_map<std::string, const GaebElement*> m_ids;
};

}  // namespace

bool IsDaXmlNamespace(std::string_view ns) {
  constexpr std::string_view kPhased = "http://www.gaeb.de/GAEB_DA_XML/DA8";
  if (ns == "http://www.gaeb.de/GAEB_DA_XML/200407" || ns == "http://www.gaeb.de/GAEB_DA_XML/200706") return true;
  if (!ns.starts_with(kPhased)) return false;
  const std::string_view rest = ns.substr(kPhased.size());
  // For a namespace ending in DA84/3.3, rest is "4/3.3": five characters, a digit, then the
  // version. Testing the size first ensures that rest[0] exists.
  return rest.size() == 5 && rest[0] >= '0' && rest[0] <= '9' && (rest.substr(1) == "/3.2" || rest.substr(1) == "/3.3");
}

// True means no errors; warnings and hints still pass. Apart from a wrong root, which ends the
// check at once, findings accumulate so that one run reports them all.
bool CheckDaXml(const GaebElement& root, GaebMessageList& messages) {
  Checker checker(messages);
  if (!root.Is("GAEB")) {
    checker.Error(root, "the root element is '" + root.Name() + "', not 'GAEB'");
    return false;
  }
  const std::string ns = root.AttributeText("xmlns");
  if (!IsDaXmlNamespace(ns)) checker.Add(Severity::Warning, root, "unknown namespace '" + ns + "'");
  const GaebElement* info = root.FirstChild("GAEBInfo");
  if (!info) {
    checker.Error(root, "'GAEBInfo' is missing");
  } else {
    if (!info->FirstChild("Version")) checker.Error(*info, "'GAEBInfo' has no 'Version'");
    if (!info->FirstChild("VersDate")) checker.Error(*info, "'GAEBInfo' has no 'VersDate'");
  }
  const GaebElement* award = root.FirstChild("Award");
  if (!award) {
    checker.Error(root, "'Award' is missing");
  } else if (const GaebElement* dp = award->FirstChild("DP"); !dp) {
    checker.Error(*award, "'Award' has no exchange phase 'DP'");
  } else {
    const std::string phase = dp->Text();
    // "84" passes, while "8", "94" and "8x" fail. The length test guards both index reads.
    if (phase.size() != 2 || phase[0] != '8' || phase[1] < '0' || phase[1] > '9')
      checker.Error(*dp, "exchange phase '" + phase + "' is not one of 80 to 89");
  }
  // Walk needs a mutable element, but Visit only reads, so the caller's const tree stays
  // unchanged. The walk must precede the return, which depends on its error count.
  const_cast<GaebElement&>(root).Walk(checker);
  return checker.errors == 0;
}

}  // namespace platform::gaeb::internal
