// GXML_GAEB: reading, writing, options and lookups of a DA XML document.
#include "platform/gaeb/daxml/gxml_document.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gaeb/daxml/internal/daxml_check.h"
#include "platform/gaeb/internal/file_bytes.h"
#include "platform/gaeb/model/internal/xml_parser.h"
#include "platform/gaeb/model/internal/xml_writer.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb {

namespace {

// Holds a DA XML document as an element tree with a message list and turns it into bytes and back.
// Read maps a file and ReadBytes takes memory; both end in ParseBytes, which brings the input to
// UTF-8, parses it and puts the new tree in place only once the root's namespace has passed. Write
// goes the other way through Serialize and StoreFile. The flags set by SetOptions steer both
// directions, so they must be set before the call they are meant for. A failed read or write
// returns false with an error in the list, and a failed read leaves a bare root.
constexpr std::string_view kNamespace31 = "http://www.gaeb.de/GAEB_DA_XML/200407";

bool SameWord(std::string_view a, std::string_view b) { return platform::EqualsNoCase(a, b); }

// The encoding named in the XML declaration, "" when there is none.
std::string DeclaredEncoding(std::string_view text) {
  // The declaration counts only at the very start of the text; the caller asks for it only when
  // there is no BOM.
  if (!text.starts_with("<?xml")) return {};
  const auto end = text.find("?>");
  const auto decl = text.substr(0, end);
  const auto at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  // 8 is the length of "encoding". From encoding = 'latin1' the blanks and the '=' are skipped,
  // and the name runs to the next quote of the same kind.
  auto rest = decl.substr(at + 8);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=')) rest.remove_prefix(1);
  if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return {};
  const char quote = rest.front();
  rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find(quote)));
}

// A null progress means that nobody watches, so the later progress steps test the pointer too.
void Label(GaebProgress* progress, std::u16string_view label) {
  if (!progress) return;
  progress->SetRange(0, 100);
  progress->SetLabel(label);
  progress->SetProgress(0);
}

}  // namespace

GXML_GAEB::GXML_GAEB() : m_root(std::make_unique<GaebElement>("GAEB")) {}
GXML_GAEB::~GXML_GAEB() = default;

// Words take effect in order and on top of earlier calls: after "enableGaebXml31,
// disableGaebXml31" the last word wins. An unknown word does not stop the words behind it.
bool GXML_GAEB::SetOptions(std::string_view words) {
  bool known = true;
  while (!words.empty()) {
    const auto stop = words.find_first_of(" ,;\t");
    const auto word = words.substr(0, stop);
    words = stop == std::string_view::npos ? std::string_view() : words.substr(stop + 1);
    // Two separators in a row, as in "a, b", leave an empty word between them, which is not an
    // unknown option.
    if (word.empty()) continue;
    if (SameWord(word, "anyObject")) m_anyObject = true;
    else if (SameWord(word, "enableGaebXml31")) m_writeXml31 = true;
    else if (SameWord(word, "disableGaebXml31")) m_writeXml31 = false;
    else {
      m_messages.Add(Severity::Hint, 0, 0, "unknown option '" + std::string(word) + "' ignored");
      known = false;
    }
  }
  return known;
}

// The way to switch anyObject off again, as SetOptions has no word that clears it.
void GXML_GAEB::ResetOptions() {
  m_anyObject = false;
  m_writeXml31 = false;
}

// Keeps the root's name, so a document renamed by SetRootName stays of its kind, and keeps the
// options. Pointers into the old tree are invalid afterwards.
void GXML_GAEB::Clear() {
  m_root = std::make_unique<GaebElement>(m_root ? m_root->Name() : std::string("GAEB"));
  m_messages.Clear();
}

// Builds a new root and moves attributes and children over, taking the front child each time so
// that their order stays. A reference obtained from Root() before the call dangles afterwards.
void GXML_GAEB::SetRootName(std::string_view name) {
  auto renamed = std::make_unique<GaebElement>(std::string(name));
  for (const auto& [key, value] : m_root->Attributes()) renamed->SetAttribute(key, value);
  while (!m_root->Children().empty()) renamed->Append(m_root->Detach(m_root->Children().front().get()));
  m_root = std::move(renamed);
}

// Returns false so that a caller can report and leave in one statement. Line and column are 0
// because the message concerns the input as a whole.
bool GXML_GAEB::Fail(std::string text, int osError) {
  m_messages.Add(Severity::Error, 0, 0, std::move(text), osError);
  return false;
}

bool GXML_GAEB::Read(std::u16string_view path, std::string_view options, GaebProgress* progress) {
  return Read(platform::Utf16ToUtf8(path), options, progress);
}

bool GXML_GAEB::Read(const std::string& path, std::string_view options, GaebProgress* progress) {
  const std::string rootName = m_root->Name();
  // Replaced before the file is opened, so a file that cannot be loaded leaves an empty root of
  // the same name.
  m_root = std::make_unique<GaebElement>(rootName);
  // The words change the document's own flags and so also hold for later reads and writes. An
  // unknown word leaves its hint but does not stop the read.
  if (!options.empty()) SetOptions(options);
  internal::FileBytes bytes;
  int error = 0;
  switch (bytes.Load(path, error)) {
    case internal::LoadResult::Loaded:
      break;
    case internal::LoadResult::TooLarge:
      return Fail("file '" + path + "' is larger than the limit of " +
                  std::to_string(internal::kMaxFileBytes >> 20) + " MiB");
    case internal::LoadResult::Failed:
      return Fail("file '" + path + "' cannot be read: " + std::strerror(error), error);
  }
  // bytes must live until this returns: the parse may work on the mapping itself and call back
  // into bytes to release pages.
  return ParseBytes(bytes.View(), path, progress, &bytes);
}

bool GXML_GAEB::ReadBytes(std::string_view bytes, std::string_view name, GaebProgress* progress) {
  return ParseBytes(bytes, name, progress, nullptr);
}

bool GXML_GAEB::ParseBytes(std::string_view bytes, std::string_view name, GaebProgress* progress,
                           internal::FileBytes* source) {
  // ReadBytes comes here directly, so the tree is emptied here as well; each return of false below
  // then leaves an empty document.
  m_root = std::make_unique<GaebElement>(m_root->Name());
  Label(progress, u"GAEB DA XML lesen");
  // Load has already tested files; this holds the same limit for bytes handed to ReadBytes.
  if (bytes.size() > internal::kMaxFileBytes) return Fail("input is larger than the size limit");
  // Declared outside the branches because text may point into it until the parse is done.
  std::string converted;
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    // FF FE puts the low byte first: the bytes 3C 00 give 0x003C, '<'. After FE FF the same
    // character arrives as 00 3C.
    const bool little = text[0] == '\xFF';
    std::u16string wide;
    wide.reserve(text.size() / 2);
    // Starts behind the two BOM bytes; the bound i + 1 drops an odd last byte instead of reading
    // past the end.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
      const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
      wide.push_back(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
    }
    converted = platform::Utf16ToUtf8(wide);
    text = converted;
  } else {
    const std::string encoding = DeclaredEncoding(text);
    // 0 means that the bytes are taken as UTF-8, which covers a missing declaration as well as one
    // that names UTF-8.
    UINT page = 0;
    if (SameWord(encoding, "ISO-8859-1") || SameWord(encoding, "latin1") || SameWord(encoding, "ISO-8859-15"))
      page = 28591;
    else if (SameWord(encoding, "windows-1252") || SameWord(encoding, "cp1252"))
      page = 1252;
    else if (!encoding.empty() && !SameWord(encoding, "UTF-8") && !SameWord(encoding, "UTF8"))
      return Fail("encoding '" + encoding + "' is not supported");
    if (page != 0) {
      // The declaration is converted along with the rest and still names the old encoding, so the
      // parser must not convert a second time.
      auto utf8 = platform::FromCodePage(text, page);
      if (!utf8) return Fail("the file has bytes that encoding '" + encoding + "' leaves undefined");
      converted = std::move(*utf8);
      text = converted;
    }
  }
  // freeNames comes from the same flag as in Serialize, so names written under anyObject need that
  // option again when read. Pages are released only when text still lies inside bytes; pointers
  // into the converted copy would say nothing about the mapping.
  internal::ParseSettings settings;
  settings.freeNames = m_anyObject;
  settings.progress = progress;
  // Parsed in place from the mapped file: the pages read go back as the parse moves on, so
  // the file and the tree are not both held.
  if (source && text.data() >= bytes.data() && text.data() < bytes.data() + bytes.size())
    settings.released = [source](const char* upTo) { source->Release(upTo); };
  internal::ParseFailure failure;
  auto root = internal::ParseDocument(text, settings, failure);
  if (!root) {
    m_messages.Add(Severity::Error, failure.line, failure.column,
                   (name.empty() ? std::string() : std::string(name) + ": ") + failure.text);
    return false;
  }
  // A GAEB root in another namespace is some other vocabulary that merely shares the names:
  // read as a bill it would open as an empty one. A root without a namespace stays readable
  // (the check warns).
  if (const std::string* ns = root->Is("GAEB") ? root->FindAttribute("xmlns") : nullptr;
      ns && !internal::IsDaXmlNamespace(*ns)) {
    m_messages.Add(Severity::Error, root->Line(), root->Column(),
                   (name.empty() ? std::string() : std::string(name) + ": ") + "namespace '" + *ns +
                       "' is no GAEB DA XML namespace of the exchange phases read (80 to 89, versions 3.0 to 3.3)");
    return false;
  }
  // Only now does the parsed tree replace the empty one; a root with a foreign namespace has been
  // dropped by the return above.
  m_root = std::move(root);
  if (progress) progress->SetProgress(100);
  return true;
}

// Replaces what out held. A false result adds no message, so Write supplies the text for it.
bool GXML_GAEB::Serialize(std::string& out) const {
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  internal::WriteSettings settings;
  settings.freeNames = m_anyObject;
  if (!m_writeXml31) {
    if (!internal::SerializeElement(*m_root, settings, out)) return false;
    out += '\n';
    return true;
  }
  // The 3.1 marks go onto a deep copy, so the document keeps its own namespace and version and a
  // later write without the option shows them again. Only the namespace, Version and VersDate are
  // set; the rest of the content is written as it is.
  auto copy = m_root->Clone();
  copy->SetAttribute("xmlns", kNamespace31);
  GaebElement* info = copy->GetOrCreate("GAEBInfo");
  info->GetOrCreate("Version")->SetText("3.1");
  info->GetOrCreate("VersDate")->SetText("2009-12");
  if (!internal::SerializeElement(*copy, settings, out)) return false;
  out += '\n';
  return true;
}

bool GXML_GAEB::Write(std::u16string_view path, GaebProgress* progress) {
  return Write(platform::Utf16ToUtf8(path), progress);
}

bool GXML_GAEB::Write(const std::string& path, GaebProgress* progress) {
  Label(progress, u"GAEB DA XML schreiben");
  if (path.empty()) return Fail("no file name given");
  // The whole text is built in memory before the target is touched, so a name that cannot be
  // written leaves the old file alone.
  std::string text;
  if (!Serialize(text))
    return Fail("an element name is no XML name (the option anyObject admits such names)");
  if (progress) progress->SetProgress(50);
  int error = 0;
  if (!internal::StoreFile(path, text, error)) {
    // Comes before errno is set, because building and storing the message may change errno.
    Fail("file '" + path + "' cannot be written: " + std::strerror(error), error);
    errno = error;  // callers read the C run-time error number after a failed write
    return false;
  }
  if (progress) progress->SetProgress(100);
  return true;
}

bool GXML_GAEB::Check(int) {
  return internal::CheckDaXml(*m_root, m_messages);
}

// The old tree is destroyed, so element pointers into this document become invalid; its own
// messages stay.
void GXML_GAEB::CopyFrom(const GXML_GAEB& other) {
  m_root = other.m_root->Clone();
  m_anyObject = other.m_anyObject;
  m_writeXml31 = other.m_writeXml31;
}

// For "Award/BoQ" the first turn takes "Award" and the second "BoQ", where no slash is left and
// path becomes empty. An empty path gives the root itself. A missing step makes at null, which
// ends the loop before it is used again.
GaebElement* GXML_GAEB::Find(std::string_view path) const {
  GaebElement* at = m_root.get();
  while (at && !path.empty()) {
    const auto slash = path.find('/');
    at = at->FirstChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

// Walks as Find does, but makes each missing step, so the loop has no null test. Use Find where a
// lookup must not change the tree.
GaebElement* GXML_GAEB::Ensure(std::string_view path) {
  GaebElement* at = m_root.get();
  while (!path.empty()) {
    const auto slash = path.find('/');
    at = at->GetOrCreate(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

namespace {

// Visit can return only a bool, so the hit is carried out of the walk in found. m_id is a view:
// the finder must not outlive the string it was given.
class IdFinder final : public GaebVisitor {
 public:
  explicit IdFinder(std::string_view id) : m_id(id) {}
  bool Visit(GaebElement& element) override {
    const std::string* id = element.FindAttribute("ID");
    if (id && *id == m_id) {
      found = &element;
      return false;
    }
    return true;
  }
  GaebElement* found = nullptr;

 private:
  std::string_view m_id;
};

}  // namespace

GaebElement* GXML_GAEB::FindById(std::string_view id) const {
  IdFinder finder(id);
  m_root->Walk(finder);
  return finder.found;
}

bool GXML_GAEB::Walk(GaebVisitor& visitor) { return m_root->Walk(visitor); }

namespace {

// Every "DA8n" (namespace path) and "_8n_" (schema file name, GAEB_DA_XML_84_3.3...) in text
// with the phase replaced.
std::string WithPhase(std::string text, std::string_view phase) {
  // Behind each marker it wants an '8', another digit and the tail: with phase "84", "DA83/3.3"
  // becomes "DA84/3.3". The namespace ending in "/200407" has no "DA" there and stays unchanged.
  auto replaceAfter = [&](std::string_view marker, std::string_view tail) {
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
      const std::size_t digits = at + marker.size();
      // The length is tested first, so the digits and the tail are not looked up beyond the end of
      // the text.
      if (digits + 2 + tail.size() > text.size() || text[digits] != '8' || text[digits + 1] < '0' ||
          text[digits + 1] > '9' || text.compare(digits + 2, tail.size(), tail) != 0)
        continue;
      // The phase must have two characters, as SetExchangePhase ensures; the text then keeps its
      // length and the search can go on from at + 1.
      text.replace(digits, 2, phase);
    }
  };
  replaceAfter("/GAEB_DA_XML/DA", "/");
  replaceAfter("GAEB_DA_XML_", "_");
  return text;
}

}  // namespace

// DP takes the phase at whatever length it has, while the root's attributes change only for a
// two-character phase. An attribute that is missing is not created.
void GXML_GAEB::SetExchangePhase(std::string_view phase) {
  Ensure("Award/DP")->SetText(phase);
  if (phase.size() != 2) return;
  for (std::string_view name : {std::string_view("xmlns"), std::string_view("xsi:schemaLocation")})
    if (const std::string* value = m_root->FindAttribute(name)) m_root->SetAttribute(name, WithPhase(*value, phase));
}

void GXML_GAEB::SetInternalData(std::string_view text) { m_root->GetOrCreate("internaldata")->SetText(text); }

// With category lengths 2 and 2 and item length 4, an Item "10" in category "2" of category "1"
// gives " 1 2  10". Without a BoQ above or a breakdown in it, the parts are joined unpadded.
std::string GXML_GAEB::OrdinalNumber(const GaebElement& element) const {
  if (!element.Is("BoQCtgy") && !element.Is("Item") && !element.Is("MarkupItem")) return {};
  const GaebElement* boq = element.Parent();
  while (boq && !boq->Is("BoQ")) boq = boq->Parent();
  struct Level {
    std::size_t length;
    bool left;
  };
  std::vector<Level> levels;
  // Length 0 means no padding, which holds when the breakdown has no entry for items or indexes.
  Level item{0, false}, index{0, false};
  if (const GaebElement* info = boq ? boq->FirstChild("BoQInfo") : nullptr) {
    for (const GaebElement* b = info->FirstChild("BoQBkdn"); b; b = b->NextSibling()) {
      const GaebElement* len = b->FirstChild("Length");
      const GaebElement* align = b->FirstChild("Alignment");
      Level level{len ? static_cast<std::size_t>(std::atoi(len->Text().c_str())) : 0,
                  align && platform::EqualsNoCase(align->Text(), "left")};
      const GaebElement* type = b->FirstChild("Type");
      // Entries that are neither "Item" nor "Index" fill levels in document order, so the first
      // belongs to the outermost BoQCtgy. These two words are compared in exact case, unlike
      // Alignment.
      const std::string kind = type ? type->Text() : std::string();
      if (kind == "Item") item = level;
      else if (kind == "Index") index = level;
      else levels.push_back(level);
    }
  }
  // "7" at length 3 becomes "  7", or "7  " when left-aligned. A part longer than its level is
  // kept whole.
  auto pad = [](std::string part, const Level& level) {
    if (part.size() < level.length)
      part.insert(level.left ? part.size() : 0, level.length - part.size(), ' ');
    return part;
  };
  std::vector<const GaebElement*> categories;
  // The walk goes upwards, and inserting at the front turns it into outermost first, the order of
  // levels. A BoQCtgy counts itself as the last level.
  for (const GaebElement* p = element.Is("BoQCtgy") ? &element : element.Parent(); p; p = p->Parent())
    if (p->Is("BoQCtgy")) categories.insert(categories.begin(), p);
  std::string oz;
  // Categories nested deeper than the breakdown describes are added unpadded rather than left out.
  for (std::size_t i = 0; i < categories.size(); ++i)
    oz += pad(categories[i]->AttributeText("RNoPart"), i < levels.size() ? levels[i] : Level{0, false});
  if (!element.Is("BoQCtgy")) {
    oz += pad(element.AttributeText("RNoPart"), item);
    if (const std::string* idx = element.FindAttribute("RNoIndex")) oz += pad(*idx, index);
  }
  return oz;
}

}  // namespace platform::gaeb
