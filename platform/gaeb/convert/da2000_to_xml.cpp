// GAEB 2000 model -> DA XML 3.1: keys mapped to elements, decimal commas to points, full
// ordinal numbers cut into their parts by the breakdown, texts and RTF complements to the
// text markup.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gaeb/convert/internal/convert.h"
#include "platform/gaeb/convert/internal/key_tables.h"
#include "platform/gaeb/convert/internal/rtf_text.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/messages.h"
#include "platform/os/text.h"

namespace platform::gaeb::internal {

namespace {

// Builds a new DA XML tree from a GAEB 2000 tree, which it only reads. Control runs from
// Da2000ToXml through ToXml::Run to the award, its parties and the bill, where Body and Category
// call each other for nested sections. Plain keys go through MapKeys and the pair tables; dates,
// flags, ordinal numbers and texts have their own steps. Breakdown must have recorded the part
// lengths before Body starts, because Part and Item cut the ordinal numbers by them. The depth,
// the remark counter and the set of used ids are shared by the whole run.
bool Same(std::string_view a, std::string_view b) { return platform::EqualsNoCase(a, b); }

// Gives the first child element of that name, ignoring case; later duplicates are not seen. The
// pointer belongs to the object, null when the key is absent.
const GaebElement* Key(const GaebElement& object, std::string_view key) {
  for (const auto& child : object.Children())
    if (child->IsElement() && Same(child->Name(), key)) return child.get();
  return nullptr;
}

// A missing key and a key with empty text both give an empty string, so callers that must tell
// them apart use Key.
std::string KeyText(const GaebElement& object, std::string_view key) {
  const GaebElement* k = Key(object, key);
  return k ? k->Text() : std::string();
}

// "12,5" -> 12.5 at the element's fixed digits.
void SetNumberText(GaebElement& target, const std::string& value, GaebMessageList& messages,
                   const GaebElement& source) {
  std::string point = value;
  for (char& c : point)
    if (c == ',') c = '.';
  const auto number = Decimal::Parse(point);
  if (!number) {
    // Text that does not parse is reported at the key's own position and still copied as it
    // stands, so the value is not lost and the conversion goes on.
    messages.Add(Severity::Error, source.Line(), source.Column(),
                 "'" + value + "' in [" + source.Name() + "] is no number");
    target.SetText(value);
    return;
  }
  target.SetNumber(*number);
}

// NoUPComps counts as numeric here although it has no fixed digits; MapKeys excludes it again and
// copies it as plain text.
bool IsNumeric(std::string_view element) {
  return FixedDigits(element) >= 0 || element == "NoUPComps";
}

// Walks the table, not the object, so keys without a row are passed over. An absent key creates
// nothing, while a key that is present creates its element even when its text is empty.
void MapKeys(const GaebElement& from, GaebElement& to, const Pair* begin, const Pair* end,
             GaebMessageList& messages) {
  for (const Pair* p = begin; p != end; ++p) {
    const GaebElement* k = Key(from, p->key);
    if (!k) continue;
    GaebElement* e = to.GetOrCreate(p->element);
    if (IsNumeric(p->element) && p->element != "NoUPComps") SetNumberText(*e, k->Text(), messages, *k);
    else e->SetText(k->Text());
  }
}

template <std::size_t N>
void MapKeys(const GaebElement& from, GaebElement& to, const Pair (&pairs)[N], GaebMessageList& messages) {
  MapKeys(from, to, pairs, pairs + N, messages);
}

// TT.MM.JJJJ or TTMMJJJJ -> JJJJ-MM-TT
std::string XmlDate(std::string text) {
  // Only the digits count, so both notations take one path: "24.12.2009" becomes "24122009" and
  // then "2009-12-24". Without exactly eight digits, as in "1.2.2009", the text is returned
  // unchanged.
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (digits.size() != 8) return text;
  return digits.substr(4, 4) + "-" + digits.substr(2, 2) + "-" + digits.substr(0, 2);
}

// Paragraph markup: one <p><span> per line.
void AppendParagraphs(GaebElement& into, std::string_view text) {
  // The loop ends at the first missing newline, after the line was written. Empty text therefore
  // still gives one empty paragraph, and "a\n" gives two, the second empty; callers trim or test
  // the text first where that is unwanted.
  std::size_t start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    GaebElement* span = into.AppendElement("p")->AppendElement("span");
    if (!line.empty()) span->AppendText(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// Removes spaces and newlines at both ends only; tabs and inner blanks stay.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.erase(0, 1);
  return s;
}

// A field made up of nothing but dots, underscores and blanks is a placeholder still to be filled
// in; an empty body counts as one too.
bool IsEmptyField(std::string_view body) {
  for (char c : body)
    if (c != '.' && c != '_' && c != ' ' && c != '\n') return false;
  return true;
}

// Serves one conversion: level lengths, ids and the remark counter pile up and are not reset. The
// message list is held by reference and must outlive the object.
class ToXml {
 public:
  explicit ToXml(GaebMessageList& messages) : m_messages(messages) {}

  std::unique_ptr<GaebElement> Run(const GaebElement& gaeb) {
    auto root = std::make_unique<GaebElement>("GAEB");
    root->SetAttribute("xmlns", kNamespace31);
    GaebElement* info = root->GetOrCreate("GAEBInfo");
    info->GetOrCreate("Version")->SetText("3.1");
    info->GetOrCreate("VersDate")->SetText("2009-12");
    if (const GaebElement* gi = Key(gaeb, "GAEBInfo")) {
      if (const auto date = KeyText(*gi, "Datum"); !date.empty()) info->GetOrCreate("Date")->SetText(XmlDate(date));
      // A five-character time lacks its seconds: "14:30" becomes "14:30:00". Other lengths are
      // copied unchanged.
      if (auto time = KeyText(*gi, "Uhrzeit"); !time.empty())
        info->GetOrCreate("Time")->SetText(time.size() == 5 ? time + ":00" : time);
      MapKeys(*gi, *info, kInfoKeys, m_messages);
    }
    if (const GaebElement* prj = Key(gaeb, "PrjInfo")) MapKeys(*prj, *root->GetOrCreate("PrjInfo"), kPrjKeys, m_messages);
    if (const GaebElement* award = Key(gaeb, "Vergabe")) Award(*award, *root->GetOrCreate("Award"));
    return root;
  }

 private:
  void Award(const GaebElement& from, GaebElement& to) {
    if (const auto dp = KeyText(from, "DP"); !dp.empty()) to.GetOrCreate("DP")->SetText(dp);
    if (const GaebElement* info = Key(from, "VergabeInfo")) MapKeys(*info, *to.GetOrCreate("AwardInfo"), kAwardInfoKeys, m_messages);
    if (const GaebElement* own = Key(from, "AG")) Party(*own, *to.GetOrCreate("OWN"));
    if (const GaebElement* ctr = Key(from, "AN")) Party(*ctr, *to.GetOrCreate("CTR"));
    if (const GaebElement* lv = Key(from, "LV")) BoQ(*lv, *to.GetOrCreate("BoQ"));
  }

  // The address keys sit in a nested object of their own, the other party keys directly in the
  // party, hence two tables and two sources.
  void Party(const GaebElement& from, GaebElement& to) {
    if (const GaebElement* address = Key(from, "Adresse")) MapKeys(*address, *to.GetOrCreate("Address"), kAddressKeys, m_messages);
    MapKeys(from, to, kPartyKeys, m_messages);
  }

  void Totals(const GaebElement& from, GaebElement& owner) {
    bool any = false;
    // Looks for at least one totals key first, since GetOrCreate would otherwise leave an empty
    // Totals element behind.
    for (const auto& p : kTotalsKeys) any = any || Key(from, p.key);
    if (any) MapKeys(from, *owner.GetOrCreate("Totals"), kTotalsKeys, m_messages);
  }

  void BoQ(const GaebElement& lv, GaebElement& boq) {
    boq.SetAttribute("ID", "B1");
    GaebElement* info = boq.GetOrCreate("BoQInfo");
    if (const GaebElement* li = Key(lv, "LVInfo")) {
      MapKeys(*li, *info, kBoQInfoKeys, m_messages);
      if (const auto date = KeyText(*li, "Datum"); !date.empty()) info->GetOrCreate("Date")->SetText(XmlDate(date));
      if (const auto outline = KeyText(*li, "KurzLang"); !outline.empty())
        info->GetOrCreate("OutlCompl")->SetText(outline == "2" ? "OutTxt" : outline == "3" ? "DetailTxt" : "AllTxt");
      // File order matters: each further level is appended to m_levels, and the offsets into an
      // ordinal number are sums over the levels before it.
      for (const auto& child : li->Children()) {
        if (!child->IsElement() || !Same(child->Name(), "LVGlied")) continue;
        Breakdown(*child, *info);
      }
      Totals(*li, *info);
    }
    // Has to come after the LVInfo block. With no levels recorded, Part gives empty section
    // numbers and Item takes the whole ordinal number as the item part.
    Body(lv, *boq.GetOrCreate("BoQBody"), std::string());
  }

  void Breakdown(const GaebElement& glied, GaebElement& info) {
    // Appended in file order; BoQBkdn repeats, so GetOrCreate would find the first.
    GaebElement* bkdn = nullptr;
    GaebElement* last = nullptr;
    for (GaebElement* b = info.FirstChild("BoQBkdn"); b; b = b->NextSibling()) last = b;
    auto made = std::make_unique<GaebElement>("BoQBkdn");
    // Taken before the move below; moving the unique_ptr hands over ownership but leaves the
    // element at its address, so the pointer stays good.
    bkdn = made.get();
    if (last) {
      std::size_t index = 0;
      for (; index < info.Children().size(); ++index)
        if (info.Children()[index].get() == last) break;
      info.Insert(index + 1, std::move(made));
    } else {
      // The first breakdown entry is placed by GetOrCreate, and the element prepared above is
      // dropped unused.
      GaebElement* placeholder = info.GetOrCreate("BoQBkdn");
      bkdn = placeholder;
    }
    const std::string type = KeyText(glied, "Typ");
    std::string xmlType = type;
    // A type without a row in the table keeps its own text and is counted as a level below.
    for (const auto& t : kBkdnTypes)
      if (Same(t.key, type)) xmlType = std::string(t.element);
    bkdn->GetOrCreate("Type")->SetText(xmlType);
    if (const auto label = KeyText(glied, "Bez"); !label.empty()) bkdn->GetOrCreate("LblBoQBkdn")->SetText(label);
    const std::string length = KeyText(glied, "Laenge");
    bkdn->GetOrCreate("Length")->SetText(length);
    bkdn->GetOrCreate("Num")->SetText(Same(KeyText(glied, "Format"), "A") ? "No" : "Yes");
    // An empty or non-numeric length gives 0, a level that takes up no characters.
    const std::size_t n = static_cast<std::size_t>(std::atoi(length.c_str()));
    if (xmlType == "Item") m_itemLength = n;
    else if (xmlType == "Index") m_indexLength = n;
    else m_levels.push_back(n);
  }

  // The part of a full OZ that belongs to level depth (0-based), or the item and index parts.
  std::string Part(const std::string& oz, std::size_t depth) const {
    // With level lengths 2 and 3, "01002" at depth 1 skips two characters and gives "002". A depth
    // beyond the recorded levels, or a number too short to reach the offset, gives an empty
    // string.
    std::size_t at = 0;
    for (std::size_t i = 0; i < depth && i < m_levels.size(); ++i) at += m_levels[i];
    const std::size_t length = depth < m_levels.size() ? m_levels[depth] : 0;
    return at < oz.size() ? Trimmed(oz.substr(at, length)) : std::string();
  }

  std::string Id(char prefix, const std::string& oz) {
    std::string id(1, prefix);
    // XML ids may not hold blanks or begin with a digit, hence the zeros and the prefix: 'C' with
    // "01 2" gives "C0102".
    for (char c : oz) id.push_back(c == ' ' ? '0' : c);
    std::string unique = id;
    // The insertion both tests and reserves the id. A repeated "I0010" becomes "I0010_2", the next
    // one "I0010_3".
    for (int n = 2; !m_ids.insert(unique).second; ++n) unique = id + "_" + std::to_string(n);
    return unique;
  }

  void Body(const GaebElement& from, GaebElement& body, const std::string&) {
    GaebElement* list = nullptr;
    for (const auto& child : from.Children()) {
      if (!child->IsElement()) continue;
      const std::string& name = child->Name();
      if (Same(name, "LVBereich")) {
        Category(*child, *body.AppendElement("BoQCtgy"));
      } else if (Same(name, "Position") || Same(name, "ZuschlPosition") || Same(name, "Hinweis")) {
        // The list is made at the first item or remark, so a body holding only sections gets none;
        // all later entries of this body share it.
        if (!list) list = body.AppendElement("Itemlist");
        if (Same(name, "Hinweis")) {
          GaebElement* remark = list->AppendElement("Remark");
          // Remarks are numbered through the whole run, not per section, giving R1, R2 and so on.
          remark->SetAttribute("ID", Id('R', std::to_string(++m_remarks)));
          if (const GaebElement* d = Key(*child, "Beschreibung")) Description(*d, *remark->GetOrCreate("Description"));
        } else {
          Item(*child, *list->AppendElement(Same(name, "Position") ? "Item" : "MarkupItem"));
        }
      }
    }
  }

  void Category(const GaebElement& from, GaebElement& ctgy) {
    const std::string oz = KeyText(from, "OZ");
    ctgy.SetAttribute("ID", Id('C', oz));
    // Uses the depth before it is raised, so an outermost section takes the first level's part.
    ctgy.SetAttribute("RNoPart", Part(oz, m_depth));
    std::string label = KeyText(from, "BezTx");
    if (label.empty()) label = KeyText(from, "Bez");
    if (!label.empty()) AppendParagraphs(*ctgy.GetOrCreate("LblTx"), label);
    if (Same(KeyText(from, "Entf"), "J")) ctgy.GetOrCreate("NotApplBoQ")->SetText("Yes");
    // The depth is raised only while the children are converted; leaving it unbalanced would shift
    // the cuts of every section that follows.
    ++m_depth;
    Body(from, *ctgy.GetOrCreate("BoQBody"), oz);
    --m_depth;
    Totals(from, ctgy);
  }

  void Item(const GaebElement& from, GaebElement& item) {
    const std::string oz = KeyText(from, "OZ");
    // The item part starts behind all levels, however deep the item really sits. With levels 2 and
    // 2, item length 4 and index length 1, "01020010A" gives item "0010" and index "A".
    std::size_t at = 0;
    for (std::size_t length : m_levels) at += length;
    item.SetAttribute("ID", Id('I', oz));
    // An item length of 0 means none was given, and the rest of the number is taken.
    const std::string itemPart = at < oz.size() ? Trimmed(oz.substr(at, m_itemLength ? m_itemLength : std::string::npos)) : std::string();
    item.SetAttribute("RNoPart", itemPart);
    if (m_indexLength && at + m_itemLength < oz.size()) {
      const std::string index = Trimmed(oz.substr(at + m_itemLength, m_indexLength));
      if (!index.empty()) item.SetAttribute("RNoIndex", index);
    }
    MapKeys(from, item, kItemKeys, m_messages);
    // Only "J" creates a flag element; any other value, or none, leaves it out.
    for (const auto& p : kFlagKeys)
      if (Same(KeyText(from, p.key), "J")) item.GetOrCreate(p.element)->SetText("Yes");
    if (const auto provis = KeyText(from, "Bedarf"); !provis.empty())
      item.GetOrCreate("Provis")->SetText(Same(provis, "E") ? "WithoutTotal" : "WithTotal");
    if (const auto kind = KeyText(from, "ZuschlArt"); !kind.empty())
      item.GetOrCreate("MarkupType")->SetText(Same(kind, "A") ? "AllInCat" : Same(kind, "P") ? "ListInSubQty" : "IdentAsMark");
    if (const GaebElement* d = Key(from, "Beschreibung")) Description(*d, *item.GetOrCreate("Description"));
    // Must follow the ZuschlArt step: it supplies a default only where that step set no type, so
    // each markup item ends up with one.
    if (item.Is("MarkupItem") && !item.FirstChild("MarkupType")) item.GetOrCreate("MarkupType")->SetText("IdentAsMark");
  }

  void Description(const GaebElement& from, GaebElement& description) {
    const std::string outline = KeyText(from, "Kurztext");
    const std::string detail = KeyText(from, "Langtext");
    if (!detail.empty() || !outline.empty()) {
      GaebElement* complete = description.GetOrCreate("CompleteText");
      // Either text's owner mark sets the one common element. The marks are read only when there
      // is a short or long text to go with them.
      if (Same(KeyText(from, "LangtextTA"), "J") || Same(KeyText(from, "KurztextTA"), "J"))
        complete->GetOrCreate("ComplTSA")->SetText("Yes");
      if (Same(KeyText(from, "LangtextTB"), "J")) complete->GetOrCreate("ComplTSB")->SetText("Yes");
      if (!detail.empty()) {
        GaebElement* detailTxt = complete->GetOrCreate("DetailTxt");
        // The pieces keep their order, so plain text and complements alternate in the output as in
        // the source.
        for (const auto& piece : ParseGaebText(detail)) {
          if (!piece.complement) {
            AppendParagraphs(*detailTxt->AppendElement("Text"), Trimmed(piece.text));
            continue;
          }
          GaebElement* tc = detailTxt->AppendElement("TextComplement");
          tc->SetAttribute("MarkLbl", piece.mark);
          tc->SetAttribute("Kind", piece.bidder ? "Bidder" : "Owner");
          if (IsEmptyField(piece.body)) tc->SetAttribute("Empty", "Yes");
          if (const auto caption = Trimmed(piece.caption); !caption.empty()) AppendParagraphs(*tc->GetOrCreate("ComplCaption"), caption);
          AppendParagraphs(*tc->GetOrCreate("ComplBody"), Trimmed(piece.body));
          if (const auto tail = Trimmed(piece.tail); !tail.empty()) AppendParagraphs(*tc->GetOrCreate("ComplTail"), tail);
        }
      }
      if (!outline.empty())
        AppendParagraphs(*complete->GetOrCreate("OutlineText")->GetOrCreate("OutlTxt")->AppendElement("TextOutlTxt"), outline);
    }
    if (const auto stl = KeyText(from, "StLNr"); !stl.empty()) description.GetOrCreate("StLNo")->SetText(stl);
    if (const auto wic = KeyText(from, "TLKNr"); !wic.empty()) description.GetOrCreate("WICNo")->SetText(wic);
  }

  GaebMessageList& m_messages;
  // Lengths of the breakdown levels other than item and index, in file order.
  std::vector<std::size_t> m_levels;
  std::size_t m_itemLength = 0;
  std::size_t m_indexLength = 0;
  std::size_t m_depth = 0;
  int m_remarks = 0;
  // Ids already given out in this run, shared by sections, items and remarks.
  std::set<std::string> m_ids;
};

}  // namespace

// Each call works with a fresh ToXml, so nothing carries over between bills; the caller owns the
// returned tree.
std::unique_ptr<GaebElement> Da2000ToXml(const GaebElement& gaeb, GaebMessageList& messages) {
  return ToXml(messages).Run(gaeb);
}

}  // namespace platform::gaeb::internal
