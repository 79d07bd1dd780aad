// GAEB DA 90 records <-> the GAEB 2000 model: the records a tender and a bid carry (00, 01,
// 02, 03, 04, 08, 11, 12, 21, 23, 25, 26, 31, 32, 99); others are skipped with a hint.
#include "platform/gaeb/da90/internal/da90_records.h"

#include <string>
#include <vector>

#include "platform/gaeb/convert/internal/rtf_text.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/messages.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb::internal {

namespace {

bool Same(std::string_view a, std::string_view b) { return platform::EqualsNoCase(a, b); }

// Finds the first child element of that name without regard to letter case, or null. The pointer
// belongs to the tree.
GaebElement* Key(GaebElement& object, std::string_view key) {
  for (const auto& child : object.Children())
    if (child->IsElement() && Same(child->Name(), key)) return child.get();
  return nullptr;
}

// Returns the existing child or adds it, so several records can fill the same object, as the
// address lines do.
GaebElement* Object(GaebElement& parent, std::string_view key) {
  GaebElement* found = Key(parent, key);
  return found ? found : parent.AppendElement(key);
}

// Replaces an existing value, but an empty one leaves the old value in place. A blank column in a
// bid therefore does not erase what was taken from the tender.
void SetKey(GaebElement& object, std::string_view key, const std::string& value) {
  if (value.empty()) return;
  GaebElement* k = Key(object, key);
  if (!k) k = object.AppendElement(key);
  k->SetText(value);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Trim(std::string s) {
  s = TrimRight(std::move(s));
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The character set from the umlaut bytes (DA 90 files do not declare one).
UINT GuessCodePage(std::string_view bytes) {
  int cp850 = 0, cp1252 = 0;
  for (unsigned char c : bytes) {
    switch (c) {
      case 0x84: case 0x94: case 0x81: case 0x8E: case 0x99: case 0x9A: case 0xE1: ++cp850; break;
      case 0xE4: case 0xF6: case 0xFC: case 0xC4: case 0xD6: case 0xDC: case 0xDF: ++cp1252; break;
      default: break;
    }
  }
  // The page with more hits wins. A tie, including a file without any such byte, goes to 850, the
  // page the writer uses.
  return cp1252 > cp850 ? 1252 : 850;
}

// True when the whole input follows the UTF-8 pattern of lead and continuation bytes and has at
// least one sequence of several bytes. Pure ASCII gives false and takes the code page route.
bool IsUtf8WithMultibyte(std::string_view bytes) {
  bool multibyte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The number of continuation bytes the lead byte announces, or -1 if the byte cannot begin a
    // sequence.
    const int n = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    // The whole sequence has to lie inside the input, which keeps the index in the loop below in
    // range.
    if (n < 0 || i + static_cast<std::size_t>(n) >= bytes.size() + 0) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    multibyte = true;
    i += static_cast<std::size_t>(n) + 1;
  }
  return multibyte;
}

// One record as 80 UTF-16 columns (shorter ones padded, longer ones cut).
class Record {
 public:
  // The fixed length of 80 lets Text cut out any columns from 1 to 80 without checking the size.
  Record(std::u16string columns, std::uint32_t line) : m_columns(std::move(columns)), m_line(line) {
    m_columns.resize(80, u' ');
  }
  // Columns from..to, 1-based inclusive.
  std::string Text(int from, int to) const {
    // Turns 1-based columns into an offset and a length: Text(3, 11) takes 9 columns from offset
    // 2.
    return platform::Utf16ToUtf8(std::u16string_view(m_columns).substr(static_cast<std::size_t>(from - 1),
                                                                       static_cast<std::size_t>(to - from + 1)));
  }
  // Blanks are removed at the right end alone. Those at the left stay, because ordinal number
  // parts and text indentation depend on them.
  std::string Field(int from, int to) const { return TrimRight(Text(from, to)); }
  // A number with implied decimals and an optional sign column; "" when blank.
  std::string Number(int from, int to, int decimals, int signColumn = 0) const {
    const std::string digits = Text(from, to);
    // A blank field means no value, which differs from a field of zeros.
    if (digits.find_first_not_of(' ') == std::string::npos) return {};
    std::int64_t units = 0;
    for (char c : digits) {
      // One character that is neither digit nor blank makes the whole field count as missing.
      if (c != ' ' && (c < '0' || c > '9')) return {};
      // A blank counts as the digit 0, so leading blanks do no harm. The widest field read here
      // has 12 columns, which fits 64 bits. The digits 0000001250 with 2 decimals give 1250 units,
      // that is 12,50.
      units = units * 10 + (c == ' ' ? 0 : c - '0');
    }
    if (signColumn && Text(signColumn, signColumn) == "-") units = -units;
    std::string text = Decimal(units, decimals).ToString();
    for (char& c : text)
      if (c == '.') c = ',';
    return text;
  }
  std::string Type() const { return Text(1, 2); }
  std::uint32_t Line() const { return m_line; }

 private:
  std::u16string m_columns;
  std::uint32_t m_line;
};

// Describes which of the 9 columns of an ordinal number belong to which level, to the item and to
// the index. The offsets count from 0, and a length of 0 means the part is absent.
struct Mask {
  std::vector<std::pair<int, int>> levels;  // (first column in the OZ, length)
  std::pair<int, int> item{0, 0};
  std::pair<int, int> index{0, 0};
  std::size_t Length() const {
    std::size_t n = static_cast<std::size_t>(item.second + index.second);
    for (const auto& l : levels) n += static_cast<std::size_t>(l.second);
    return n;
  }
};

// Splits the mask into runs of equal characters. "1122PPPPI" gives levels at (0, 2) and (2, 2),
// the item at (4, 4) and the index at (8, 1). Other characters, such as the '0' that fills up the
// rest, are passed over.
Mask ParseMask(std::string_view mask) {
  Mask m;
  for (std::size_t i = 0; i < mask.size();) {
    const char c = mask[i];
    std::size_t j = i;
    while (j < mask.size() && mask[j] == c) ++j;
    const std::pair<int, int> run{static_cast<int>(i), static_cast<int>(j - i)};
    if (c >= '1' && c <= '4') m.levels.push_back(run);
    else if (c == 'P') m.item = run;
    else if (c == 'I') m.index = run;
    i = j;
  }
  return m;
}

// The significant part of a 9-column OZ: its levels, item and index columns.
std::string ModelOz(const std::string& oz9, const Mask& mask, std::size_t levels, bool item) {
  std::string out;
  // The added blanks keep substr in range when the number is shorter than the mask.
  const std::string padded = oz9 + std::string(9, ' ');
  // Levels are taken at full width, inner blanks included: under the mask 1122PPPP0 the columns
  // "0102  10 " give "0102  10" for an item, and "01" for a group of depth 1.
  for (std::size_t i = 0; i < levels && i < mask.levels.size(); ++i)
    out += padded.substr(static_cast<std::size_t>(mask.levels[i].first), static_cast<std::size_t>(mask.levels[i].second));
  if (item) {
    out += padded.substr(static_cast<std::size_t>(mask.item.first), static_cast<std::size_t>(mask.item.second));
    if (mask.index.second)
      out += padded.substr(static_cast<std::size_t>(mask.index.first), static_cast<std::size_t>(mask.index.second));
  }
  // Removes an index that is blank, so an item without one has the same number whether or not the
  // mask provides for it.
  return TrimRight(out);
}

// Counts the levels that have something in their columns. Under 1122PPPP0, "01" has depth 1 and
// "0102" depth 2; a result of 0 means that no level is filled.
std::size_t GroupDepth(const std::string& oz9, const Mask& mask) {
  std::size_t depth = 0;
  const std::string padded = oz9 + std::string(9, ' ');
  for (const auto& l : mask.levels)
    if (padded.substr(static_cast<std::size_t>(l.first), static_cast<std::size_t>(l.second)).find_first_not_of(' ') != std::string::npos)
      ++depth;
  return depth;
}

std::string FullYear(const std::string& date) {
  if (date.size() == 8 && date[2] == '.' && date[5] == '.') {
    // Two-digit years below 70 fall in the 2000s, the others in the 1900s: 15.03.02 becomes
    // 15.03.2002 and 15.03.95 becomes 15.03.1995. Dates of another shape are returned unchanged.
    const int yy = std::atoi(date.substr(6).c_str());
    return date.substr(0, 6) + (yy < 70 ? "20" : "19") + date.substr(6);
  }
  return date;
}

// Turns the flat sequence of records into a tree. Open sets up the header objects, m_groups tracks
// the open sections, and m_text names the object that receives text lines until FlushTexts writes
// them. The state covers one file, so an object serves for one Run.
class Reader {
 public:
  Reader(const GaebElement* tender, GaebMessageList& messages) : m_tender(tender), m_messages(messages) {}

  std::unique_ptr<GaebElement> Run(const std::vector<Record>& records, GaebProgress* progress) {
    auto root = std::make_unique<GaebElement>("GAEB");
    m_root = root.get();
    SetKey(*Object(*m_root, "GAEBInfo"), "Version", "90");
    bool opened = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (progress && i % 4096 == 0) progress->SetProgress(static_cast<int>(i * 100 / records.size()));
      const Record& r = records[i];
      const std::string type = r.Type();
      // These types are passed over even ahead of record 00.
      if (type == "T0" || type == "T1" || type == "T9") continue;
      // Record 00 must come first, because Open sets m_award, m_lv, m_info and the mask that the
      // other records use.
      if (!opened && type != "00") return Fail(r, "the file does not begin with record 00");
      if (type == "00") {
        if (opened) return Fail(r, "a second record 00");
        opened = true;
        Open(r);
      } else if (type == "01") {
        SetKey(*m_info, "Bez", r.Field(3, 42));
        SetKey(*m_info, "Datum", FullYear(r.Field(43, 50)));
      } else if (type == "02") {
        Append(*Object(*m_root, "PrjInfo"), "Bez", r.Field(3, 62));
      } else if (type == "03" || type == "04") {
        AddressLine(*Object(*Object(*m_award, type == "03" ? "AG" : "AN"), "Adresse"), r.Field(3, 62));
      } else if (type == "08") {
        GaebElement* info = Object(*m_award, "VergabeInfo");
        SetKey(*info, "Wae", Trim(r.Field(3, 8)));
        SetKey(*info, "WaeBez", r.Field(9, 58));
      } else if (type == "11") {
        Group(r);
      } else if (type == "12") {
        // A label line belongs to the innermost open section; several lines are joined with line
        // breaks.
        if (!m_groups.empty()) Append(*m_groups.back(), "Bez", r.Field(3, 42));
      } else if (type == "20") {
        m_text = Body().AppendElement("Hinweis");
        StartTexts();
      } else if (type == "21") {
        Item(r);
      } else if (type == "23") {
        Prices(r);
      } else if (type == "25") {
        // Text lines count while a 20 or 21 has set their owner; without one they are ignored.
        if (m_text) Append(m_short, r.Field(3, 72));
      } else if (type == "26") {
        if (m_text) LongLine(r);
      } else if (type == "31") {
        FlushTexts();
        // Closes the section at this depth together with any deeper ones still open. At depth 2
        // the stack is cut back to one entry.
        const std::size_t depth = GroupDepth(r.Text(3, 11), m_mask);
        while (m_groups.size() >= depth && !m_groups.empty()) m_groups.pop_back();
      } else if (type == "32") {
        FlushTexts();
        const std::string oz = ModelOz(r.Text(3, 11), m_mask, GroupDepth(r.Text(3, 11), m_mask), false);
        // The sum of a bid is matched by number, since a bid file need not contain records that
        // open sections. The section comes from the tender or was made by Prices.
        if (GaebElement* group = FindGroup(oz)) SetKey(*group, "Summe", r.Number(13, 24, 2, 12));
      } else if (type == "99") {
        FlushTexts();
        // A blank column sets no key, so totals already present stay.
        SetKey(*m_info, "Summe", r.Number(3, 14, 2));
        SetKey(*m_info, "USt", r.Number(22, 25, 2));
        SetKey(*m_info, "SummeBrutto", r.Number(26, 37, 2));
        m_closed = true;
      } else if (type == "06" || type == "07" || type == "10" || type == "22" || type == "24" || type == "27" ||
                 type == "28" || type == "30" || type == "33" || type == "34" || type == "35" || type == "41" ||
                 type == "42" || type == "45" || type == "46" || type == "47" || type == "79") {
        // One hint stands for the whole file and names the first type that was skipped.
        if (!m_skipped) m_messages.Add(Severity::Hint, r.Line(), 1, "record " + type + " is not read");
        m_skipped = true;
      } else {
        // A type outside the known list ends the reading, in contrast to the known but unread
        // types above.
        return Fail(r, "unknown record type '" + type + "'");
      }
    }
    // Stores the last texts of a file that ends without record 99.
    FlushTexts();
    if (!opened) {
      m_messages.Add(Severity::Error, 1, 1, "the file has no record 00");
      return nullptr;
    }
    // The tree is complete enough to use without the closing record, so this is a warning and the
    // result is still returned.
    if (!m_closed) m_messages.Add(Severity::Warning, records.empty() ? 0 : records.back().Line(), 1, "record 99 is missing");
    if (progress) progress->SetProgress(100);
    return root;
  }

 private:
  std::unique_ptr<GaebElement> Fail(const Record& r, std::string text) {
    m_messages.Add(Severity::Error, r.Line(), 1, std::move(text));
    return nullptr;
  }

  // Adds a line to a key that may already hold some. An empty line before any text creates
  // nothing, while later ones are kept as empty lines.
  static void Append(GaebElement& object, std::string_view key, const std::string& line) {
    GaebElement* k = Key(object, key);
    if (!k) {
      if (!line.empty()) object.AppendElement(key)->AppendText(line);
      return;
    }
    k->SetText(k->Text() + "\n" + line);
  }
  static void Append(std::string& text, const std::string& line) {
    if (!text.empty()) text += '\n';
    text += line;
  }

  // Puts the line in the first name key that is still free, so the order of the records decides.
  // An empty line uses up no key, and a line after the fourth is not taken.
  static void AddressLine(GaebElement& address, const std::string& line) {
    for (const char* key : {"Name1", "Name2", "Name3", "Name4"})
      if (!Key(address, key)) {
        SetKey(address, key, line);
        return;
      }
  }

  void Open(const Record& r) {
    // The object pointers set here stay in use until the end of the run. They point into the tree
    // that Run holds.
    m_award = Object(*m_root, "Vergabe");
    SetKey(*m_award, "DP", r.Field(11, 12));
    SetKey(*Object(*m_award, "AG"), "VergNr", Trim(r.Field(14, 28)));
    const std::string mask = r.Field(63, 71);
    m_mask = ParseMask(mask);
    if (m_tender && r.Field(11, 12) == "84") {
      // The bid's bill is the tender's: its texts, quantities and units come from there.
      if (const GaebElement* lv = FindIn(*m_tender, "Vergabe/LV")) {
        // A copy is appended, so the prices of the bid do not change the caller's tender.
        m_award->Append(lv->Clone());
        // Looked up again inside the new tree, because lv still points into the tender.
        m_lv = Key(*m_award, "LV");
        m_info = Object(*m_lv, "LVInfo");
        m_fromTender = true;
        return;
      }
    }
    m_lv = Object(*m_award, "LV");
    m_info = Object(*m_lv, "LVInfo");
    // K gives 2, and the other values give 1.
    SetKey(*m_info, "KurzLang", r.Field(13, 13) == "K" ? "2" : "1");
    static constexpr const char* kLevelLabels[] = {"LVStufe", "LVStufe", "LVStufe", "LVStufe"};
    // The levels are described before item and index. Group relies on this when it counts LVGlied
    // objects to find the one for its depth.
    for (std::size_t i = 0; i < m_mask.levels.size(); ++i) {
      GaebElement* glied = m_info->AppendElement("LVGlied");
      SetKey(*glied, "Typ", kLevelLabels[i]);
      SetKey(*glied, "Laenge", std::to_string(m_mask.levels[i].second));
    }
    GaebElement* glied = m_info->AppendElement("LVGlied");
    SetKey(*glied, "Typ", "Position");
    SetKey(*glied, "Laenge", std::to_string(m_mask.item.second));
    // Without index columns in the mask no entry for an index is made.
    if (m_mask.index.second) {
      glied = m_info->AppendElement("LVGlied");
      SetKey(*glied, "Typ", "Index");
      SetKey(*glied, "Laenge", std::to_string(m_mask.index.second));
    }
  }

  // Follows a path such as Vergabe/LV one name at a time and returns null as soon as a step is
  // missing.
  static const GaebElement* FindIn(const GaebElement& root, std::string_view path) {
    const GaebElement* at = &root;
    while (at && !path.empty()) {
      const auto slash = path.find('/');
      // The cast is needed because Key takes and returns non-const objects. Nothing is changed
      // through the pointer.
      at = Key(const_cast<GaebElement&>(*at), path.substr(0, slash));
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at;
  }

  // The place for new content: the innermost open section, or the bill itself when none is open.
  GaebElement& Body() { return m_groups.empty() ? *m_lv : *m_groups.back(); }

  // Closes sections of the same or greater depth first, so the new one lands under its parent.
  // With 01 and 0102 open, the number 0103 has depth 2: 0102 is closed and 0103 becomes a child of
  // 01.
  void Group(const Record& r) {
    FlushTexts();
    const std::string oz9 = r.Text(3, 11);
    const std::size_t depth = GroupDepth(oz9, m_mask);
    while (m_groups.size() >= depth && !m_groups.empty()) m_groups.pop_back();
    GaebElement* group = Body().AppendElement("LVBereich");
    SetKey(*group, "OZ", ModelOz(oz9, m_mask, depth, false));
    if (depth >= 1 && depth - 1 < m_mask.levels.size()) {
      // The level's label (KENNWORT) names the breakdown level.
      std::size_t level = 0;
      for (const auto& child : m_info->Children())
        if (child->IsElement() && Same(child->Name(), "LVGlied") && level++ == depth - 1)
          SetKey(*child, "Bez", Trim(r.Field(17, 30)));
    }
    m_groups.push_back(group);
  }

  // Forgets the collected lines, so the next object starts with empty texts.
  void StartTexts() {
    m_short.clear();
    m_pieces.clear();
  }

  // Writes the collected texts to their owner and lets go of it. It does nothing without an owner,
  // so callers need not check. It has to run before m_text is pointed at another object, otherwise
  // the texts would end up there or be lost.
  void FlushTexts() {
    if (!m_text) return;
    if (!m_short.empty() || !m_pieces.empty()) {
      GaebElement* description = Object(*m_text, "Beschreibung");
      SetKey(*description, "Kurztext", m_short);
      bool owners = false, bidders = false;
      for (const auto& p : m_pieces)
        if (p.complement) (p.bidder ? bidders : owners) = true;
      // Gives plain text or RTF with bookmarks, the same form a GAEB 2000 long text has.
      const std::string text = MakeGaebText(m_pieces);
      SetKey(*description, "Langtext", text);
      if (owners) SetKey(*description, "LangtextTA", "J");
      if (bidders) SetKey(*description, "LangtextTB", "J");
    }
    m_text = nullptr;
    StartTexts();
  }

  // Sorts a long text line by its columns: the mark in 3 to 4, the kind in 5, the text in 6 to 60.
  // Lines without a mark are ordinary text; lines with one belong to the complement of that mark.
  void LongLine(const Record& r) {
    const std::string mark = Trim(r.Field(3, 4));
    const std::string kind = r.Field(5, 5);
    const std::string line = r.Field(6, 60);
    if (mark.empty()) {
      // Consecutive ordinary lines share one piece. After a complement a new piece starts, which
      // keeps the sequence.
      if (m_pieces.empty() || m_pieces.back().complement) m_pieces.push_back(TextPiece{});
      Append(m_pieces.back().text, line);
      return;
    }
    // One complement: caption 'field' tail, possibly over several lines of the same mark.
    if (m_pieces.empty() || !m_pieces.back().complement || m_pieces.back().mark != mark) {
      TextPiece piece;
      piece.complement = true;
      piece.mark = mark;
      piece.bidder = kind == "B";
      m_pieces.push_back(piece);
      m_quotes = 0;
    }
    // The same mark continues the piece, and m_quotes lasts across lines, so a body may begin on
    // one line and end on the next.
    TextPiece& piece = m_pieces.back();
    // The quotes separate the parts and are not stored. Fabrikat 'ABC' neu gives the caption
    // "Fabrikat ", the body "ABC" and the tail " neu".
    for (char c : line) {
      if (c == '\'') {
        ++m_quotes;
        continue;
      }
      (m_quotes == 0 ? piece.caption : m_quotes == 1 ? piece.body : piece.tail) += c;
    }
  }

  // Texts of the previous item are stored first. Then the new item becomes the owner of the text
  // records that follow.
  void Item(const Record& r) {
    FlushTexts();
    GaebElement* item = Body().AppendElement("Position");
    const std::string oz9 = r.Text(3, 11);
    SetKey(*item, "OZ", ModelOz(oz9, m_mask, m_mask.levels.size(), true));
    const std::string kind2 = r.Field(13, 13);
    // Other letters, such as the N the writer puts here, add no key.
    if (kind2 == "E" || kind2 == "M") SetKey(*item, "Bedarf", kind2);
    if (r.Field(14, 14) == "L") SetKey(*item, "LeitBeschr", "J");
    if (r.Field(19, 19) == "X") SetKey(*item, "EPAufgl", "J");
    if (r.Field(22, 22) == "X") SetKey(*item, "FrMenge", "J");
    if (r.Field(12, 12) == "S") SetKey(*item, "StPos", "J");
    if (r.Field(62, 62) == "R") SetKey(*item, "Entf", "J");
    // Three implied decimals with the sign in column 23: 00000012500 is 12,500.
    SetKey(*item, "Menge", r.Number(24, 34, 3, 23));
    SetKey(*item, "ME", Trim(r.Field(35, 38)));
    m_text = item;
    StartTexts();
  }

  GaebElement* FindGroup(const std::string& oz) {
    // A local class cannot reach the parameters of the function around it, so the number is copied
    // into a member.
    struct Finder final : GaebVisitor {
      std::string oz;
      bool item = false;
      GaebElement* found = nullptr;
      bool Visit(GaebElement& e) override {
        if (e.Is(item ? "Position" : "LVBereich")) {
          const GaebElement* k = e.FirstChild("OZ");
          // Both numbers are compared without outer blanks, since a number from the tender may be
          // padded differently from one cut out of a record.
          if (k && Trim(k->Text()) == Trim(oz)) {
            found = &e;
            return false;
          }
        }
        return true;
      }
    } finder;
    finder.oz = oz;
    m_lv->Walk(finder);
    return finder.found;
  }

  GaebElement* FindItem(const std::string& oz) {
    struct Finder final : GaebVisitor {
      std::string oz;
      GaebElement* found = nullptr;
      bool Visit(GaebElement& e) override {
        // A price can belong to an ordinary item or to a markup item, so both names are accepted.
        if (e.Is("Position") || e.Is("ZuschlPosition")) {
          const GaebElement* k = e.FirstChild("OZ");
          if (k && Trim(k->Text()) == Trim(oz)) {
            found = &e;
            return false;
          }
        }
        return true;
      }
    } finder;
    finder.oz = oz;
    m_lv->Walk(finder);
    return finder.found;
  }

  // Sets the prices on the item with this number, whether it came from the tender, from a 21
  // record or from neither.
  void Prices(const Record& r) {
    FlushTexts();
    const std::string oz9 = r.Text(3, 11);
    const std::string oz = ModelOz(oz9, m_mask, m_mask.levels.size(), true);
    GaebElement* item = FindItem(oz);
    if (!item) {
      // A 23 without 21 and without a tender: the item and its groups from the OZ alone.
      GaebElement* parent = m_lv;
      std::string prefix;
      // Builds the section number level by level and reuses sections that exist. With 1122PPPP0
      // and "0102  10" it looks for 01 and then 0102. A deeper level that is blank trims to its
      // parent's number and finds the parent again, so no extra section appears.
      for (std::size_t i = 0; i < m_mask.levels.size(); ++i) {
        prefix += (oz9 + std::string(9, ' ')).substr(static_cast<std::size_t>(m_mask.levels[i].first),
                                                     static_cast<std::size_t>(m_mask.levels[i].second));
        GaebElement* group = FindGroup(TrimRight(prefix));
        if (!group) {
          group = parent->AppendElement("LVBereich");
          SetKey(*group, "OZ", TrimRight(prefix));
        }
        // The next level is created inside this section, as is the item once the loop is done.
        parent = group;
      }
      item = parent->AppendElement("Position");
      SetKey(*item, "OZ", oz);
    }
    // EP N8,2 plus its third decimal in column 23.
    std::string ep = r.Number(13, 22, 2, 12);
    // The digit is appended to the text as it is: 12,34 and a 5 in column 23 give 12,345. With a
    // blank price nothing is appended.
    if (!ep.empty() && r.Field(23, 23).size() == 1 && r.Field(23, 23) != " ") ep += r.Field(23, 23);
    SetKey(*item, "EP", ep);
    SetKey(*item, "GB", r.Number(25, 36, 2, 24));
    const std::string free = r.Number(38, 48, 3, 37);
    // A quantity in the price record replaces the one from the tender, but blank or zero means
    // that none was entered.
    if (!free.empty() && free != "0,000") SetKey(*item, "Menge", free);
  }

  const GaebElement* m_tender;
  GaebMessageList& m_messages;
  // This pointer and the ones after it point into the tree that Run owns and returns; they own
  // nothing.
  GaebElement* m_root = nullptr;
  GaebElement* m_award = nullptr;
  GaebElement* m_lv = nullptr;
  GaebElement* m_info = nullptr;
  // The item or remark that receives text records, null while there is none.
  GaebElement* m_text = nullptr;
  // The open sections from the outermost to the innermost.
  std::vector<GaebElement*> m_groups;
  std::string m_short;
  std::vector<TextPiece> m_pieces;
  // Quotes seen so far in the current complement, which select between caption, body and tail.
  int m_quotes = 0;
  Mask m_mask;
  bool m_closed = false;
  bool m_skipped = false;
  bool m_fromTender = false;
};

}  // namespace

// Decodes the bytes, cuts them into records and hands these to a new Reader. The tender may be
// null, in which case the bill is built from the records alone.
std::unique_ptr<GaebElement> ReadDa90(std::string_view bytes, const GaebElement* tender,
                                      GaebMessageList& messages, GaebProgress* progress) {
  std::string utf8;
  if (IsUtf8WithMultibyte(bytes)) {
    utf8 = bytes;
  } else {
    utf8 = platform::FromCodePage(bytes, GuessCodePage(bytes)).value_or(std::string());
    // An empty result for input that is not empty means the guessed page could not convert it, so
    // ISO-8859-1 is tried.
    if (utf8.empty() && !bytes.empty()) utf8 = platform::FromCodePage(bytes, 28591).value_or(std::string());
  }
  std::vector<Record> records;
  std::string_view rest = utf8;
  std::uint32_t line = 1;
  while (!rest.empty()) {
    // CR LF, a lone LF and a lone CR each end a line, with CR LF counted once.
    auto nl = rest.find_first_of("\r\n");
    std::string_view text = rest.substr(0, nl);
    if (nl == std::string_view::npos) rest = {};
    else {
      rest.remove_prefix(nl);
      if (rest.starts_with("\r\n")) rest.remove_prefix(2);
      else rest.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '\x1A' || text.back() == '\0')) text.remove_suffix(1);
    // Blank lines make no record but are still counted, so messages show the real line in the
    // file. The change to UTF-16 makes an umlaut one column, while in UTF-8 it would take two
    // bytes and shift the fields behind it.
    if (text.find_first_not_of(' ') != std::string_view::npos) records.emplace_back(platform::Utf8ToUtf16(text), line);
    ++line;
  }
  return Reader(tender, messages).Run(records, progress);
}

namespace {

// Numbers the records, converts them to code page 850 and appends them to the output string, which
// belongs to the caller and must outlive this object.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}

  // What the records written since the last change of context could not carry: one entry a
  // context (an item, a section, the header), its characters each once, in order.
  struct Lost {
    std::string context;
    std::u16string characters;
  };
  // Applies to the records put afterwards, so it has to be called before the records of a new item
  // or section.
  void SetContext(std::string context) { m_context = std::move(context); }
  const std::vector<Lost>& LostCharacters() const { return m_lost; }

  // Columns 1..74 of a record; the record number is added here.
  void Put(std::u16string columns) {
    // 74 columns and the 6 digits of the number make up the 80 of a record.
    columns.resize(74, u' ');
    std::string number = std::to_string(++m_number);
    // The first record gets 000001.
    number.insert(0, 6 - number.size(), '0');
    const std::string utf8 = platform::Utf16ToUtf8(columns) + number;
    // Most of the work is one conversion of the whole record. Characters are tried one by one when
    // that fails.
    auto bytes = platform::ToCodePage(utf8, 850);
    if (!bytes) {
      // Characters CP850 lacks become '?', one column each.
      std::u16string safe = platform::Utf8ToUtf16(utf8);
      // Goes by UTF-16 units, so the replacement keeps the length and the later fields stay in
      // their columns.
      for (char16_t& c : safe)
        if (!platform::ToCodePage(platform::Utf16ToUtf8(std::u16string(1, c)), 850)) {
          NoteLost(c);
          c = u'?';
        }
      bytes = platform::ToCodePage(platform::Utf16ToUtf8(safe), 850);
    }
    // If even the cleaned record cannot be converted, 80 question marks keep the layout of the
    // file.
    m_out += bytes.value_or(std::string(80, '?'));
    m_out += "\r\n";
  }

  int m_number = 0;

 private:
  void NoteLost(char16_t c) {
    // A new entry starts when the context differs from that of the last one; within an entry a
    // character is noted once.
    if (m_lost.empty() || m_lost.back().context != m_context) m_lost.push_back({m_context, {}});
    if (m_lost.back().characters.find(c) == std::u16string::npos) m_lost.back().characters += c;
  }

  std::string& m_out;
  std::string m_context = "the header";
  std::vector<Lost> m_lost;
};

// Text placed in a column range (1-based), cut to its width.
void Place(std::u16string& record, int from, int to, std::string_view utf8, bool right = false) {
  std::u16string text = platform::Utf8ToUtf16(utf8);
  const auto width = static_cast<std::size_t>(to - from + 1);
  if (text.size() > width) text.resize(width);
  // The record grows with blanks as far as needed, so fields can be placed in any order.
  if (record.size() < static_cast<std::size_t>(to)) record.resize(static_cast<std::size_t>(to), u' ');
  // Aligned to the right, "7" in columns 3 to 4 lands in column 4.
  const std::size_t at = static_cast<std::size_t>(from - 1) + (right ? width - text.size() : 0);
  record.replace(at, text.size(), text);
}

// A number field with implied decimals, zero-filled; the sign in signColumn when given.
void PlaceNumber(std::u16string& record, int from, int to, int decimals, const std::string& value, int signColumn = 0) {
  std::string point = value;
  for (char& c : point)
    if (c == ',') c = '.';
  const auto number = Decimal::Parse(point);
  // An empty or unreadable value leaves the columns blank, which Record::Number reads back as no
  // value.
  if (!number) return;
  const Decimal scaled = number->Rescaled(decimals);
  std::int64_t units = scaled.Units();
  if (units < 0) {
    // The sign has a column of its own, so the digits are written without it.
    if (signColumn) Place(record, signColumn, signColumn, "-");
    units = -units;
  }
  std::string digits = std::to_string(units);
  const auto width = static_cast<std::size_t>(to - from + 1);
  if (digits.size() > width) digits = digits.substr(digits.size() - width);
  digits.insert(0, width - digits.size(), '0');
  Place(record, from, to, digits);
}

std::u16string Type(std::string_view type) { return platform::Utf8ToUtf16(type); }

const GaebElement* KeyOf(const GaebElement& object, std::string_view key) {
  for (const auto& child : object.Children())
    if (child->IsElement() && Same(child->Name(), key)) return child.get();
  return nullptr;
}

// Gives an empty string when the object is null or lacks the key, so callers can pass on the
// result of KeyOf unchecked.
std::string Value(const GaebElement* object, std::string_view key) {
  const GaebElement* k = object ? KeyOf(*object, key) : nullptr;
  return k ? k->Text() : std::string();
}

// Breaks text at its line breaks and then at blanks, counting UTF-16 units so that the width
// matches the columns. With width 6, "ab cde fg" becomes "ab cde" and "fg". A word longer than the
// width is cut inside.
std::vector<std::string> SplitLines(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find('\n', start);
    std::u16string line = platform::Utf8ToUtf16(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    // Runs at least once, so an empty line gives an empty entry and callers can decide whether to
    // keep it.
    do {
      std::size_t cut = std::min(line.size(), width);
      if (cut < line.size()) {
        // The search includes the position just behind the width, so a word that ends exactly at
        // the edge stays on the line.
        const auto blank = line.rfind(u' ', cut);
        if (blank != std::u16string::npos && blank > 0) cut = blank;
      }
      lines.push_back(platform::Utf16ToUtf8(line.substr(0, cut)));
      line = line.substr(cut);
      while (!line.empty() && line.front() == u' ') line.erase(0, 1);
    } while (!line.empty());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Writes the GAEB 2000 tree as records. Run checks the breakdown and writes the header, Body and
// Item add the contents, and the closing record comes last. The phase decides between the records
// of a tender and those of a bid.
class Da90Writer {
 public:
  Da90Writer(std::string& out, GaebMessageList& messages) : m_records(out), m_messages(messages) {}

  // Both checks that can fail come before the first record, so a result of false leaves nothing
  // written.
  bool Run(const GaebElement& gaeb) {
    const GaebElement* award = KeyOf(gaeb, "Vergabe");
    const GaebElement* lv = award ? KeyOf(*award, "LV") : nullptr;
    const GaebElement* info = lv ? KeyOf(*lv, "LVInfo") : nullptr;
    m_phase = Value(award, "DP");
    if (!info) {
      m_messages.Add(Severity::Error, 0, 0, "the model has no bill ([LV] with [LVInfo]) to write as GAEB 90");
      return false;
    }
    // Rebuilds the mask from the breakdown, one character per column. Levels of 2 and 2, an item
    // of 4 and an index of 1 give "1122PPPPI".
    std::string mask;
    for (const auto& child : info->Children()) {
      if (!child->IsElement() || !Same(child->Name(), "LVGlied")) continue;
      const std::string type = Value(child.get(), "Typ");
      const int length = std::atoi(Value(child.get(), "Laenge").c_str());
      char c = Same(type, "Position") ? 'P' : Same(type, "Index") ? 'I' : static_cast<char>('1' + m_levels.size());
      if (c >= '1' && c <= '4') {
        m_levels.push_back(length);
        // Kept in step with m_levels, so that a depth finds its label.
        m_labels.push_back(Value(child.get(), "Bez"));
      }
      if (c == 'P') m_item = length;
      if (c == 'I') m_index = length;
      mask.append(static_cast<std::size_t>(length), c);
    }
    if (mask.size() > 9 || m_item == 0 || m_levels.size() > 4) {
      m_messages.Add(Severity::Error, 0, 0, "the breakdown '" + mask + "' does not fit the 9 columns of a GAEB 90 ordinal number");
      return false;
    }
    // Unused columns are filled with '0', which ParseMask passes over.
    mask.append(9 - mask.size(), '0');
    const GaebElement* own = KeyOf(*award, "AG");
    std::u16string r = Type("00");
    Place(r, 11, 12, m_phase);
    Place(r, 13, 13, IsBid() ? " " : "L");
    Place(r, 14, 28, Value(own, "VergNr"));
    Place(r, 63, 71, mask);
    Place(r, 72, 73, "90");
    m_records.Put(r);
    r = Type("01");
    Place(r, 3, 42, Value(info, "Bez"));
    std::string date = Value(info, "Datum");
    // Takes the century out, 15.03.2002 to 15.03.02, because the field has 8 columns. FullYear
    // puts it back on reading.
    if (date.size() == 10) date = date.substr(0, 6) + date.substr(8);
    Place(r, 43, 50, date);
    m_records.Put(r);
    if (const GaebElement* prj = KeyOf(gaeb, "PrjInfo"))
      for (const auto& line : SplitLines(Value(prj, "Bez"), 60))
        if (!line.empty()) Lines("02", line);
    // A bid carries the address from AN in 04 records, a tender the one from AG in 03 records, the
    // same pairing the Reader uses.
    const GaebElement* party = KeyOf(*award, IsBid() ? "AN" : "AG");
    if (const GaebElement* address = party ? KeyOf(*party, "Adresse") : nullptr)
      for (const char* key : {"Name1", "Name2", "Name3", "Name4"})
        if (const std::string v = Value(address, key); !v.empty()) Lines(IsBid() ? "04" : "03", v);
    if (const GaebElement* ai = KeyOf(*award, "VergabeInfo"); ai && !Value(ai, "Wae").empty()) {
      r = Type("08");
      Place(r, 3, 8, Value(ai, "Wae"));
      Place(r, 9, 58, Value(ai, "WaeBez"));
      m_records.Put(r);
    }
    // Must run before the closing record, which needs the number of items counted on the way.
    Body(*lv, 0);
    m_records.SetContext("the closing record");
    r = Type("99");
    // Totals are written for a bid; in a tender these columns stay blank.
    if (IsBid()) {
      PlaceNumber(r, 3, 14, 2, Value(info, "Summe"));
      PlaceNumber(r, 22, 25, 2, Value(info, "USt"));
      PlaceNumber(r, 26, 37, 2, Value(info, "SummeBrutto"));
    }
    std::string count = std::to_string(m_items);
    // Fills up to 5 digits, so 42 becomes 00042. The condition keeps the unsigned subtraction from
    // wrapping when there are more.
    count.insert(0, count.size() < 5 ? 5 - count.size() : 0, '0');
    Place(r, 70, 74, count);
    m_records.Put(r);
    // A character outside the code page is written as '?': said per place, so the run is not
    // taken for a faithful conversion.
    for (const auto& lost : m_records.LostCharacters()) {
      std::string named;
      for (char16_t c : lost.characters)
        named += (named.empty() ? "'" : ", '") + platform::Utf16ToUtf8(std::u16string(1, c)) + "'";
      m_messages.Add(Severity::Warning, 0, 0,
                     lost.context + ": " + named + " cannot be written in GAEB 90 (code page 850) and became '?'");
    }
    // Replaced characters are reported as warnings and do not make the run fail.
    return true;
  }

 private:
  // Phases 84 and 86 are written with price and sum records, other phases with the records for
  // sections, items and texts.
  bool IsBid() const { return m_phase == "84" || m_phase == "86"; }

  void Lines(std::string_view type, const std::string& text) {
    std::u16string r = Type(type);
    Place(r, 3, 62, text);
    m_records.Put(r);
  }

  // Brings a number to exactly 9 columns. It fits because the levels of a model number are already
  // padded to the widths of the mask.
  std::string Oz9(const std::string& oz) const {
    std::string padded = oz;
    padded.resize(9, ' ');
    return padded;
  }

  // Writes the contents of a section between its opening and its closing record and calls itself
  // for nested ones. In a bid there is no opening record. The sum record then follows the items,
  // so a Reader working without a tender has already created the section when the sum arrives.
  void Body(const GaebElement& body, std::size_t depth) {
    for (const auto& child : body.Children()) {
      if (!child->IsElement()) continue;
      if (Same(child->Name(), "LVBereich")) {
        const std::string oz = Value(child.get(), "OZ");
        m_records.SetContext("section " + TrimRight(oz));
        if (!IsBid()) {
          std::u16string r = Type("11");
          Place(r, 3, 11, Oz9(oz));
          Place(r, 12, 12, "N");
          // The label of the breakdown level goes into each section record, from where Group
          // restores it.
          Place(r, 17, 30, depth < m_labels.size() ? m_labels[depth] : std::string());
          m_records.Put(r);
          for (const auto& line : SplitLines(Value(child.get(), "Bez"), 40))
            if (!line.empty()) {
              r = Type("12");
              Place(r, 3, 42, line);
              m_records.Put(r);
            }
        }
        Body(*child, depth + 1);
        // Set again because the nested sections and items have changed the context in the
        // meantime.
        m_records.SetContext("section " + TrimRight(oz));
        std::u16string r = Type(IsBid() ? "32" : "31");
        Place(r, 3, 11, Oz9(oz));
        if (IsBid()) PlaceNumber(r, 13, 24, 2, Value(child.get(), "Summe"), 12);
        m_records.Put(r);
      } else if (Same(child->Name(), "Position") || Same(child->Name(), "ZuschlPosition")) {
        Item(*child);
      }
    }
  }

  // A bid needs one record with the prices, matched by number to the item of the tender. A tender
  // gets the item record followed by its short and long text.
  void Item(const GaebElement& item) {
    ++m_items;
    m_records.SetContext("item " + TrimRight(Value(&item, "OZ")));
    const std::string oz = Oz9(Value(&item, "OZ"));
    if (IsBid()) {
      std::u16string r = Type("23");
      Place(r, 3, 11, oz);
      std::string ep = Value(&item, "EP");
      PlaceNumber(r, 13, 22, 2, ep, 12);
      // The third decimal of the unit price stands in column 23.
      std::string point = ep;
      for (char& c : point)
        if (c == ',') c = '.';
      if (const auto n = Decimal::Parse(point); n && n->Digits() >= 3)
        Place(r, 23, 23, std::to_string(std::llabs(n->Rescaled(3).Units()) % 10));
      PlaceNumber(r, 25, 36, 2, Value(&item, "GB"), 24);
      m_records.Put(r);
      return;
    }
    std::u16string r = Type("21");
    Place(r, 3, 11, oz);
    Place(r, 12, 12, Same(Value(&item, "StPos"), "J") ? "S" : "N");
    const std::string provis = Value(&item, "Bedarf");
    // N stands for an item without this key; the Reader takes over E and M alone.
    Place(r, 13, 13, provis.empty() ? "N" : provis);
    Place(r, 14, 14, Same(Value(&item, "LeitBeschr"), "J") ? "L" : "N");
    if (Same(item.Name(), "ZuschlPosition")) Place(r, 20, 20, "Z");
    if (Same(Value(&item, "FrMenge"), "J")) Place(r, 22, 22, "X");
    PlaceNumber(r, 24, 34, 3, Value(&item, "Menge"), 23);
    Place(r, 35, 38, Value(&item, "ME"));
    const GaebElement* description = KeyOf(item, "Beschreibung");
    const std::string detail = Value(description, "Langtext");
    // Plain and RTF values both arrive as pieces, so the loops below need not tell them apart.
    const auto pieces = ParseGaebText(detail);
    bool owners = false, bidders = false;
    for (const auto& p : pieces)
      if (p.complement) (p.bidder ? bidders : owners) = true;
    if (owners) Place(r, 42, 42, "X");
    if (bidders) Place(r, 43, 43, "X");
    m_records.Put(r);
    for (const auto& line : SplitLines(Value(description, "Kurztext"), 70))
      if (!line.empty()) {
        r = Type("25");
        Place(r, 3, 72, line);
        m_records.Put(r);
      }
    // An empty text still parses to one empty piece, which would give a blank 26 record.
    if (detail.empty()) return;
    for (const auto& piece : pieces) {
      if (!piece.complement) {
        // Empty lines are written here, unlike in the short text, so that paragraph breaks
        // survive.
        for (const auto& line : SplitLines(piece.text, 55)) {
          r = Type("26");
          Place(r, 6, 60, line);
          m_records.Put(r);
        }
        continue;
      }
      // A caption read from RTF ends with the blank that MakeGaebText adds. Trimming it first
      // means exactly one blank stands before the quote.
      const std::string caption = TrimRight(piece.caption);
      // The two quotes mark off the body, and LongLine counts them to find the three parts again.
      const std::string text = caption + (caption.empty() ? "" : " ") + "'" + piece.body + "'" + piece.tail;
      for (const auto& line : SplitLines(text, 55)) {
        r = Type("26");
        // The mark is repeated on each line, which is how the Reader recognises a continued
        // complement.
        Place(r, 3, 4, piece.mark, true);
        Place(r, 5, 5, piece.bidder ? "B" : "A");
        Place(r, 6, 60, line);
        m_records.Put(r);
      }
    }
  }

  Writer m_records;
  GaebMessageList& m_messages;
  std::string m_phase;
  // Widths of the section levels; the size also gives the next level's digit in the mask.
  std::vector<int> m_levels;
  std::vector<std::string> m_labels;
  int m_item = 0;
  int m_index = 0;
  // Items written so far, for the count in the closing record.
  int m_items = 0;
};

}  // namespace

// Earlier content of out is discarded, and out is empty when the result is false.
bool WriteDa90(const GaebElement& gaeb, std::string& out, GaebMessageList& messages) {
  out.clear();
  return Da90Writer(out, messages).Run(gaeb);
}

}  // namespace platform::gaeb::internal
