// DA XML -> GAEB 2000 model: elements mapped back to keys, points to decimal commas,
// ordinal-number parts joined into full OZs, text markup to plain text or, with text
// complements, to RTF with bookmarks.
#include <string>
#include <vector>

#include "platform/gaeb/convert/internal/convert.h"
#include "platform/gaeb/convert/internal/key_tables.h"
#include "platform/gaeb/convert/internal/rtf_text.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/messages.h"

namespace platform::gaeb::internal {

namespace {

// Drops the CR of each CR LF pair; a CR standing alone is kept.
std::string Lines(std::string plain) {
  std::string out;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') continue;
    out.push_back(plain[i]);
  }
  return out;
}

// Empty values add no key, in line with ReadDa2000, which treats an empty value as missing.
void AddKey(GaebElement& object, std::string_view key, const std::string& value) {
  if (!value.empty()) object.AppendElement(key)->AppendText(value);
}

std::string CommaNumber(std::string text) {
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// The keys appear in the order of the table, not of the source, and the first child of a given
// name is the one taken. Where FixedDigits gives a negative result the text is copied with its
// points, so names and labels are not altered.
template <std::size_t N>
void MapBack(const GaebElement& from, GaebElement& to, const Pair (&pairs)[N]) {
  for (const auto& p : pairs) {
    const GaebElement* e = from.FirstChild(p.element);
    if (!e) continue;
    const std::string text = e->Text();
    AddKey(to, p.key, FixedDigits(p.element) >= 0 ? CommaNumber(text) : text);
  }
}

// JJJJ-MM-TT -> TT.MM.JJJJ
std::string Da2000Date(const std::string& date) {
  // Tests the length and the two hyphens and passes other shapes through unchanged: 2002-03-15
  // becomes 15.03.2002.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return date;
  return date.substr(8, 2) + "." + date.substr(5, 2) + "." + date.substr(0, 4);
}

// Holds the state of one conversion. BoQ collects the column widths of the ordinal number, and
// Body and Item use them afterwards. The widths are not reset, so a second document needs a new
// object.
class FromXml {
 public:
  explicit FromXml(GaebMessageList& messages) : m_messages(messages) {}

  // The order of the calls is the order of the objects in the result. GAEBInfo is made in any
  // case, the other objects when the source has their element.
  std::unique_ptr<GaebElement> Run(const GaebElement& xml) {
    auto gaeb = std::make_unique<GaebElement>("GAEB");
    GaebElement* info = gaeb->AppendElement("GAEBInfo");
    AddKey(*info, "Version", "1.2");
    AddKey(*info, "VersMon", "3");
    AddKey(*info, "VersJahr", "2002");
    if (const GaebElement* xi = xml.FirstChild("GAEBInfo")) {
      if (const GaebElement* d = xi->FirstChild("Date")) AddKey(*info, "Datum", Da2000Date(d->Text()));
      // Keeps hours and minutes: 14:30:00 becomes 14:30.
      if (const GaebElement* t = xi->FirstChild("Time")) AddKey(*info, "Uhrzeit", t->Text().substr(0, 5));
      MapBack(*xi, *info, kInfoKeys);
    }
    AddKey(*info, "Zeichensatz", "ANSI");
    if (const GaebElement* prj = xml.FirstChild("PrjInfo")) MapBack(*prj, *gaeb->AppendElement("PrjInfo"), kPrjKeys);
    if (const GaebElement* award = xml.FirstChild("Award")) Award(*award, *gaeb->AppendElement("Vergabe"));
    return gaeb;
  }

 private:
  void Award(const GaebElement& from, GaebElement& to) {
    if (const GaebElement* dp = from.FirstChild("DP")) AddKey(to, "DP", dp->Text());
    if (const GaebElement* info = from.FirstChild("AwardInfo")) MapBack(*info, *to.AppendElement("VergabeInfo"), kAwardInfoKeys);
    if (const GaebElement* own = from.FirstChild("OWN")) Party(*own, *to.AppendElement("AG"));
    if (const GaebElement* ctr = from.FirstChild("CTR")) Party(*ctr, *to.AppendElement("AN"));
    if (const GaebElement* boq = from.FirstChild("BoQ")) BoQ(*boq, *to.AppendElement("LV"));
  }

  void Party(const GaebElement& from, GaebElement& to) {
    MapBack(from, to, kPartyKeys);
    if (const GaebElement* address = from.FirstChild("Address")) MapBack(*address, *to.AppendElement("Adresse"), kAddressKeys);
  }

  // The sums become keys of the given object itself; they get no object of their own.
  void Totals(const GaebElement& owner, GaebElement& to) {
    if (const GaebElement* totals = owner.FirstChild("Totals")) MapBack(*totals, to, kTotalsKeys);
  }

  // The breakdown has to be read before Body runs, because Body and Item pad the number parts to
  // the widths found here. LVInfo is added even when the source has no BoQInfo.
  void BoQ(const GaebElement& boq, GaebElement& lv) {
    GaebElement* info = lv.AppendElement("LVInfo");
    if (const GaebElement* bi = boq.FirstChild("BoQInfo")) {
      MapBack(*bi, *info, kBoQInfoKeys);
      if (const GaebElement* d = bi->FirstChild("Date")) AddKey(*info, "Datum", Da2000Date(d->Text()));
      if (const GaebElement* o = bi->FirstChild("OutlCompl")) {
        const std::string v = o->Text();
        // OutTxt gives 2, DetailTxt gives 3, and other values give 1.
        AddKey(*info, "KurzLang", v == "OutTxt" ? "2" : v == "DetailTxt" ? "3" : "1");
      }
      for (const GaebElement* b = bi->FirstChild("BoQBkdn"); b; b = b->NextSibling()) {
        GaebElement* glied = info->AppendElement("LVGlied");
        const std::string type = b->FirstChild("Type") ? b->FirstChild("Type")->Text() : std::string();
        // A type that the table does not list is written under its own name.
        std::string key = type;
        for (const auto& t : kBkdnTypes)
          if (t.element == type) key = std::string(t.key);
        AddKey(*glied, "Typ", key);
        if (const GaebElement* l = b->FirstChild("LblBoQBkdn")) AddKey(*glied, "Bez", l->Text());
        const std::string length = b->FirstChild("Length") ? b->FirstChild("Length")->Text() : std::string();
        AddKey(*glied, "Laenge", length);
        // A missing length reads as 0, which means no padding for that part.
        const std::size_t n = static_cast<std::size_t>(std::atoi(length.c_str()));
        // Item and Index have widths of their own. The other types are appended in document order,
        // so m_levels[0] belongs to the outermost section.
        if (type == "Item") m_itemLength = n;
        else if (type == "Index") m_indexLength = n;
        else m_levels.push_back(n);
      }
      Totals(*bi, *info);
    }
    if (const GaebElement* body = boq.FirstChild("BoQBody")) Body(*body, lv, std::string(), 0);
  }

  // Aligns a part to the right with blanks, so "1" in width 2 becomes " 1". A part that is too
  // long stays whole.
  static std::string Padded(std::string part, std::size_t length) {
    if (part.size() < length) part.insert(0, length - part.size(), ' ');
    return part;
  }

  // Calls itself for nested sections, with prefix holding the full number of the enclosing one.
  // With level widths 2 and 2 and item width 4, the parts 01, 02 and 10 join to "0102  10".
  // Sections deeper than the breakdown are joined without padding.
  void Body(const GaebElement& body, GaebElement& to, const std::string& prefix, std::size_t depth) {
    for (const auto& child : body.Children()) {
      if (!child->IsElement()) continue;
      if (child->Is("BoQCtgy")) {
        GaebElement* area = to.AppendElement("LVBereich");
        const std::string oz = prefix + Padded(child->AttributeText("RNoPart"), depth < m_levels.size() ? m_levels[depth] : 0);
        AddKey(*area, "OZ", oz);
        if (const GaebElement* label = child->FirstChild("LblTx")) AddKey(*area, "Bez", Lines(label->PlainText()));
        if (const GaebElement* inner = child->FirstChild("BoQBody")) Body(*inner, *area, oz, depth + 1);
        // Comes after the inner body, so the sums of a section follow its contents.
        Totals(*child, *area);
      } else if (child->Is("Itemlist")) {
        for (const auto& entry : child->Children()) {
          // GAEB 2000 output has no object for the list itself: its entries go straight into the
          // section, and a list shares the section's prefix.
          if (entry->Is("Item") || entry->Is("MarkupItem")) Item(*entry, *to.AppendElement(entry->Is("Item") ? "Position" : "ZuschlPosition"), prefix);
          else if (entry->Is("Remark")) {
            GaebElement* remark = to.AppendElement("Hinweis");
            if (const GaebElement* d = entry->FirstChild("Description")) Description(*d, *remark);
          }
        }
      }
    }
  }

  // The index is joined on when the attribute exists; without it the number ends with the item
  // part.
  void Item(const GaebElement& item, GaebElement& to, const std::string& prefix) {
    std::string oz = prefix + Padded(item.AttributeText("RNoPart"), m_itemLength);
    if (const std::string* index = item.FindAttribute("RNoIndex")) oz += Padded(*index, m_indexLength);
    AddKey(to, "OZ", oz);
    // A flag is written as J when it is set; a flag that is not set leaves no key.
    for (const auto& p : kFlagKeys)
      if (const GaebElement* f = item.FirstChild(p.element); f && f->IsYes()) AddKey(to, p.key, "J");
    if (const GaebElement* provis = item.FirstChild("Provis"))
      AddKey(to, "Bedarf", provis->Text() == "WithoutTotal" ? "E" : "M");
    if (const GaebElement* type = item.FirstChild("MarkupType")) {
      const std::string v = type->Text();
      // AllInCat gives A and ListInSubQty gives P; the remaining types share Z.
      AddKey(to, "ZuschlArt", v == "AllInCat" ? "A" : v == "ListInSubQty" ? "P" : "Z");
    }
    MapBack(item, to, kItemKeys);
    if (const GaebElement* d = item.FirstChild("Description")) Description(*d, to);
    // A colon in the name marks an element with a namespace prefix. The check covers the direct
    // children of the item, and the hint carries the source position.
    for (const auto& child : item.Children())
      if (child->IsElement() && child->Name().find(':') != std::string::npos)
        m_messages.Add(Severity::Hint, child->Line(), child->Column(),
                       "'" + child->Name() + "' has no GAEB 2000 key and is not written");
  }

  void Description(const GaebElement& description, GaebElement& owner) {
    GaebElement* to = owner.AppendElement("Beschreibung");
    const GaebElement* complete = description.FirstChild("CompleteText");
    const GaebElement* outline = description.FirstChild("OutlineText");
    // An outline directly in the description wins over one inside CompleteText.
    if (!outline && complete) outline = complete->FirstChild("OutlineText");
    if (outline)
      if (const GaebElement* txt = outline->FirstChild("OutlTxt")) AddKey(*to, "Kurztext", Lines(txt->PlainText()));
    bool owners = false, bidders = false;
    if (const GaebElement* detail = complete ? complete->FirstChild("DetailTxt") : nullptr) {
      std::vector<TextPiece> pieces;
      // Text and complements are gathered in document order, because their sequence carries the
      // meaning of the long text.
      for (const auto& child : detail->Children()) {
        if (child->Is("Text")) {
          TextPiece piece;
          piece.text = Lines(child->PlainText());
          pieces.push_back(std::move(piece));
        } else if (child->Is("TextComplement")) {
          TextPiece piece;
          piece.complement = true;
          piece.mark = child->AttributeText("MarkLbl");
          // Kind has to read Bidder exactly; anything else counts as the owner's complement.
          piece.bidder = child->AttributeText("Kind") == "Bidder";
          (piece.bidder ? bidders : owners) = true;
          if (const GaebElement* c = child->FirstChild("ComplCaption")) piece.caption = Lines(c->PlainText());
          if (const GaebElement* b = child->FirstChild("ComplBody")) piece.body = Lines(b->PlainText());
          if (const GaebElement* t = child->FirstChild("ComplTail")) piece.tail = Lines(t->PlainText());
          pieces.push_back(std::move(piece));
        }
      }
      // The value is RTF as soon as one piece is a complement, otherwise plain lines. If it comes
      // out empty, AddKey leaves the key away.
      if (!pieces.empty()) AddKey(*to, "Langtext", MakeGaebText(pieces));
    }
    // The two flags tell a reader of the keys which kinds of complement occur, without parsing the
    // long text.
    if (owners) AddKey(*to, "LangtextTA", "J");
    if (bidders) AddKey(*to, "LangtextTB", "J");
    if (const GaebElement* stl = description.FirstChild("StLNo")) AddKey(*to, "StLNr", stl->Text());
    if (const GaebElement* wic = description.FirstChild("WICNo")) AddKey(*to, "TLKNr", wic->Text());
  }

  GaebMessageList& m_messages;
  // Widths of the section levels, outermost first, indexed by the depth in Body.
  std::vector<std::size_t> m_levels;
  std::size_t m_itemLength = 0;
  std::size_t m_indexLength = 0;
};

}  // namespace

// Each call builds its own FromXml, so no widths carry over from one bill to the next.
std::unique_ptr<GaebElement> XmlToDa2000(const GaebElement& xml, GaebMessageList& messages) {
  return FromXml(messages).Run(xml);
}

}  // namespace platform::gaeb::internal
