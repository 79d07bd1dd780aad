// GAEB_GAEB: options, reading by content, writing by option, check and conversions.
#include "platform/gaeb/gaeb_model.h"

#include <cerrno>
#include <cstring>

#include "platform/gaeb/convert/internal/convert.h"
#include "platform/gaeb/da2000/internal/da2000_syntax.h"
#include "platform/gaeb/da90/internal/da90_records.h"
#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "platform/gaeb/internal/file_bytes.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb {

namespace {

// Keeps a GAEB document as one tree in the DA 2000 element names, whichever format it came from.
// Reading picks the reader by content, but only among the formats whose flag is on; DA XML goes
// through a temporary GXML_GAEB and is converted. Writing looks at the flags alone and knows GAEB
// 90 and GAEB 2000, while TransferToXml fills a DA XML document instead. The same flags serve both
// directions, so set them before each call. Readers, converters and Check all add to one message
// list, which only Clear empties.
void Label(GaebProgress* progress, std::u16string_view label) {
  if (!progress) return;
  progress->SetRange(0, 100);
  progress->SetLabel(label);
  progress->SetProgress(0);
}

}  // namespace

GAEB_GAEB::GAEB_GAEB() : m_root(std::make_unique<GaebElement>("GAEB")) {}
GAEB_GAEB::~GAEB_GAEB() = default;

// Takes a single word, not a list. The flags are independent: enableGaeb90 leaves GAEB 2000
// enabled, and Serialize then prefers GAEB 90.
bool GAEB_GAEB::SetOption(std::string_view word) {
  struct Option {
    std::string_view word;
    bool GAEB_GAEB::*flag;
    bool value;
  };
  // Each word names a flag through a member pointer and the value it gets, so a new option needs
  // only a new row.
  static const Option kOptions[] = {
      {"enableGaeb90", &GAEB_GAEB::m_gaeb90, true},     {"disableGaeb90", &GAEB_GAEB::m_gaeb90, false},
      {"enableGaeb2000", &GAEB_GAEB::m_gaeb2000, true}, {"disableGaeb2000", &GAEB_GAEB::m_gaeb2000, false},
      {"enableGaebXml", &GAEB_GAEB::m_xml, true},       {"disableGaebXml", &GAEB_GAEB::m_xml, false},
  };
  for (const auto& option : kOptions)
    if (platform::EqualsNoCase(option.word, word)) {
      this->*option.flag = option.value;
      return true;
    }
  m_messages.Add(Severity::Hint, 0, 0, "unknown option '" + std::string(word) + "' ignored");
  return false;
}

// Leaves GAEB 2000 as the only format for reading and writing.
void GAEB_GAEB::ResetOptions() {
  m_gaeb90 = false;
  m_gaeb2000 = true;
  m_xml = false;
}

void GAEB_GAEB::Clear() {
  m_root = std::make_unique<GaebElement>("GAEB");
  m_messages.Clear();
}

bool GAEB_GAEB::Fail(std::string text, int osError) {
  m_messages.Add(Severity::Error, 0, 0, std::move(text), osError);
  return false;
}

bool GAEB_GAEB::Read(std::u16string_view path, GaebProgress* progress) {
  return Read(platform::Utf16ToUtf8(path), progress);
}

bool GAEB_GAEB::Read(const std::string& path, GaebProgress* progress) {
  m_root = std::make_unique<GaebElement>("GAEB");
  internal::FileBytes bytes;
  int error = 0;
  switch (bytes.Load(path, error)) {
    case internal::LoadResult::Loaded:
      break;
    case internal::LoadResult::TooLarge:
      return Fail("file '" + path + "' is larger than the size limit");
    case internal::LoadResult::Failed:
      return Fail("file '" + path + "' cannot be read: " + std::strerror(error), error);
  }
  // The view points into the mapping held by bytes, so the reading must be finished before this
  // function returns.
  return ReadBytes(bytes.View(), progress);
}

bool GAEB_GAEB::ReadBytes(std::string_view bytes, GaebProgress* progress) {
  // From here on a failure leaves a bare root; the reader's tree is moved in only on success.
  m_root = std::make_unique<GaebElement>("GAEB");
  const std::string kind = DetectFileKindOfBytes(bytes.substr(0, 4096));
  if (kind == "GAEB2000" && m_gaeb2000) {
    Label(progress, u"GAEB 2000 lesen");
    auto root = internal::ReadDa2000(bytes, m_messages, progress);
    if (!root) return false;
    m_root = std::move(root);
    return true;
  }
  if (kind == "GAEB90" && m_gaeb90) {
    Label(progress, u"GAEB 90 lesen");
    // The tender is optional: without a callback, or when it returns null, the reader gets a null
    // root. A tender that is returned must stay alive during the read.
    const GAEB_GAEB* tender = m_tenderCallback ? m_tenderCallback() : nullptr;
    auto root = internal::ReadDa90(bytes, tender ? &tender->Root() : nullptr, m_messages, progress);
    if (!root) return false;
    m_root = std::move(root);
    return true;
  }
  if (kind == "GAEBDAXML" && m_xml) {
    // The temporary document has default options, so anyObject is off for XML read this way.
    GXML_GAEB xml;
    const bool read = xml.ReadBytes(bytes, {}, progress);
    // Copied before the result is tested, so the reasons for a failed read reach this document's
    // list as well.
    for (const auto& m : xml.Messages().Messages()) m_messages.Add(m.severity, m.line, m.column, m.text, m.osError);
    return read && TakeFromXml(xml, progress);
  }
  // Also reached by a recognised kind whose flag is off, for example "the file is GAEB90, which is
  // not enabled for reading".
  return Fail(kind == "unknown" ? std::string("the file is no GAEB file")
                                : "the file is " + kind + ", which is not enabled for reading");
}

// Not const, because the GAEB 2000 branch records the character set in the tree itself. With both
// formats enabled GAEB 90 is written; the XML flag enables no writing here.
bool GAEB_GAEB::Serialize(std::string& out) {
  if (m_gaeb90) return internal::WriteDa90(*m_root, out, m_messages);
  if (m_gaeb2000) {
    GaebElement* info = m_root->FirstChild("GAEBInfo");
    // Inserted at index 0, so that the new GAEBInfo comes before the other content.
    if (!info) info = m_root->Insert(0, std::make_unique<GaebElement>("GAEBInfo"));
    // Written in Windows-1252, so the file must say ANSI.
    GaebElement* charset = info->FirstChild("Zeichensatz");
    if (!charset) charset = info->AppendElement("Zeichensatz");
    charset->SetText("ANSI");
    out = internal::WriteDa2000(*m_root);
    return true;
  }
  return Fail("no format is enabled for writing (enableGaeb90 or enableGaeb2000)");
}

bool GAEB_GAEB::Write(std::u16string_view path, GaebProgress* progress) {
  return Write(platform::Utf16ToUtf8(path), progress);
}

bool GAEB_GAEB::Write(const std::string& path, GaebProgress* progress) {
  Label(progress, m_gaeb90 ? u"GAEB 90 schreiben" : u"GAEB 2000 schreiben");
  if (path.empty()) return Fail("no file name given");
  std::string text;
  // Serialize has already put its reason in the list, so nothing is added here. The target is
  // still untouched at this point.
  if (!Serialize(text)) return false;
  if (progress) progress->SetProgress(50);
  int error = 0;
  if (!internal::StoreFile(path, text, error)) {
    Fail("file '" + path + "' cannot be written: " + std::strerror(error), error);
    // Set after Fail, whose string work may change errno.
    errno = error;  // callers read the C run-time error number after a failed write
    return false;
  }
  if (progress) progress->SetProgress(100);
  return true;
}

bool GAEB_GAEB::TransferToXml(GXML_GAEB& target, std::string_view version, GaebProgress* progress) {
  Label(progress, u"Transfer der GAEB Inhalte");
  // Tested before anything is changed, so a refused version leaves the target as it was.
  if (version != "3.1") return Fail("conversion to DA XML " + std::string(version) + " is not offered (only 3.1)");
  auto xml = internal::Da2000ToXml(*m_root, m_messages);
  GaebElement& root = target.Root();
  // Old children and attributes go first, so nothing of the target's former content mixes with the
  // new. The root object itself stays, and with it its name and references to it; the converted
  // children are moved out of xml one by one from the front, which keeps their order. Conversion
  // messages land in this document's list, not in the target's.
  root.RemoveChildren();
  while (!root.Attributes().empty()) root.RemoveAttribute(root.Attributes().front().first);
  for (const auto& [key, value] : xml->Attributes()) root.SetAttribute(key, value);
  while (!xml->Children().empty()) root.Append(xml->Detach(xml->Children().front().get()));
  if (progress) progress->SetProgress(100);
  return true;
}

bool GAEB_GAEB::TakeFromXml(const GXML_GAEB& source, GaebProgress* progress) {
  Label(progress, u"Transfer der GAEB Inhalte");
  m_root = internal::XmlToDa2000(source.Root(), m_messages);
  if (progress) progress->SetProgress(100);
  return true;
}

// Ignores letter case, so "vergabe/dp" finds [Vergabe] and its [DP]. The first matching child is
// taken at each step without trying later ones; an empty path gives the root.
GaebElement* GAEB_GAEB::Find(std::string_view path) const {
  GaebElement* at = m_root.get();
  while (at && !path.empty()) {
    const auto slash = path.find('/');
    const auto key = path.substr(0, slash);
    GaebElement* next = nullptr;
    for (const auto& child : at->Children())
      if (child->IsElement() && platform::EqualsNoCase(child->Name(), key)) {
        next = child.get();
        break;
      }
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

bool GAEB_GAEB::Check(int) {
  int errors = 0;
  // Captures errors by reference, so that each finding is both listed and counted for the result.
  auto error = [&](const GaebElement& at, std::string text) {
    m_messages.Add(Severity::Error, at.Line(), at.Column(), std::move(text));
    ++errors;
  };
  if (!Find("GAEBInfo")) error(*m_root, "[GAEBInfo] is missing");
  const GaebElement* award = Find("Vergabe");
  if (!award) {
    error(*m_root, "[Vergabe] is missing");
    // The remaining checks look below [Vergabe], so they end here; the error just added makes the
    // result false.
    return false;
  }
  const GaebElement* dp = Find("Vergabe/DP");
  const std::string phase = dp ? dp->Text() : std::string();
  if (phase.size() != 2 || phase[0] != '8') error(dp ? *dp : *award, "exchange phase '" + phase + "' is not one of 81 to 86");
  // Ordinal numbers: every Position's OZ must fit the breakdown's total length.
  std::size_t total = 0;
  if (const GaebElement* info = Find("Vergabe/LV/LVInfo"))
    for (const auto& child : info->Children())
      if (child->IsElement() && platform::EqualsNoCase(child->Name(), "LVGlied"))
        if (const GaebElement* len = child->FirstChild("Laenge")) total += static_cast<std::size_t>(std::atoi(len->Text().c_str()));
  // A local struct cannot use the function's variables, so total and error are handed in as
  // members. The copied callback still refers to Check's counter, so findings of the walk count
  // too.
  struct Walker final : GaebVisitor {
    std::size_t total;
    std::function<void(const GaebElement&, std::string)> error;
    bool Visit(GaebElement& e) override {
      // A total of 0 means there is no usable breakdown; the OZ tests are then left out
      // altogether.
      if ((e.Is("Position") || e.Is("ZuschlPosition")) && total > 0) {
        const GaebElement* oz = e.FirstChild("OZ");
        if (!oz) error(e, "[" + e.Name() + "] without [OZ]");
        else if (oz->Text().size() > total) error(*oz, "OZ '" + oz->Text() + "' is longer than the breakdown allows");
      }
      if ((e.Is("Menge") || e.Is("EP") || e.Is("GB") || e.Is("Summe")) && !e.Text().empty()) {
        // A copy with points for commas, "12,50" becoming "12.50", is parsed; the message shows
        // the text as it stands in the document. Empty elements are not tested.
        std::string point = e.Text();
        for (char& c : point)
          if (c == ',') c = '.';
        if (!Decimal::Parse(point)) error(e, "'" + e.Text() + "' in [" + e.Name() + "] is no number");
      }
      return true;
    }
  } walker;
  walker.total = total;
  walker.error = error;
  m_root->Walk(walker);
  return errors == 0;
}

}  // namespace platform::gaeb
