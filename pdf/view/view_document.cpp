// CPDFViewDoc: the viewer's load, fragment rebuild, sequential walk and password prompt.
#include "pdf/view/view_document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/base/log.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/kit/secure_api.h"
#include "pdf/document/stream.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"
#include "platform/os/ascii_case.h"
#include "platform/os/file.h"

namespace {

// The header and the end are judged from this many bytes.
constexpr PDFoffset kProbeBytes = 20;
// Seven bytes are the length of "%PDF-1.", the part HeaderIsPdf compares, so its fixed indexes 0
// to 6 are covered.
constexpr PDFoffset kMinimumHeader = 7;

CqemLog& ViewerLog() {
  static CqemLog log;
  return log;
}

bool EndsWithTmp(const std::string& path) {
  return platform::EndsWithNoCase(path, ".tmp");
}

// One kit object for the length of the walk.
class KitSession final {
 public:
  // If the kit is not loaded the handle stays 0: Available() is false, Open() fails and the
  // destructor has nothing to release.
  KitSession() {
    CqemSecureApi& kit = CqemSecureApi::Instance();
    if (kit.IsLoaded()) m_object = kit.CreateObject();
  }
  ~KitSession() {
    if (m_object == 0) return;
    CqemSecureApi& kit = CqemSecureApi::Instance();
    kit.Close(m_object);
    kit.Destroy(m_object);
  }
  KitSession(const KitSession&) = delete;
  KitSession& operator=(const KitSession&) = delete;
  bool Available() const { return m_object != 0; }
  bool Open(const std::string& path, const std::string& password) const {
    return m_object != 0 && CqemSecureApi::Instance().Open(m_object, path.c_str(), password.c_str()) != FALSE;
  }
  // Hands the kit object over; the session then releases nothing.
  DWORD Release() { return std::exchange(m_object, 0); }

 private:
  DWORD m_object = 0;
};

}  // namespace

CPDFViewDoc::~CPDFViewDoc() {
  // An exception that left the destructor would end the program, so it is logged here instead.
  try {
    CloseView();
  } catch (const std::exception& e) {
    ViewerLog().Write(e.what());
  }
}

// Returns the object to its unloaded state; PreLoad, Load and the destructor all go through it.
// Close() comes before the deletion because Windows normally refuses to delete a file that is
// still open. The list of sequential objects holds plain pointers into the document and must be
// emptied along with it.
void CPDFViewDoc::CloseView() {
  Close();
  if (!m_workingPath.empty()) static_cast<void>(DeleteFileA(m_workingPath.c_str()));
  m_workingPath.clear();
  m_sourcePath.clear();
  m_sequentialObjects.clear();
  m_contentFlags = kNotChecked;
  m_hasSignatures = -1;
  ResetInventory();
  RemoveScratchFiles();
}

// Compares the start of the file with "%PDF-1.", accepting the letters in either case. The major
// version must be 1, so "%PDF-2.0" is refused. With readVersion set it also stores the version
// number in m_viewVersion.
bool CPDFViewDoc::HeaderIsPdf(CPDFvFile& file, bool readVersion) {
  char bytes[kProbeBytes] = {};
  const PDFoffset count = file.ReadAt(0, bytes, std::min(kProbeBytes, file.GetLength()));
  if (count < kMinimumHeader) return false;
  const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  if (bytes[0] != '%' || upper(bytes[1]) != 'P' || upper(bytes[2]) != 'D' || upper(bytes[3]) != 'F' ||
      bytes[4] != '-' || bytes[5] != '1' || bytes[6] != '.')
    return false;
  if (readVersion) {
    // The number runs from byte 5 to the next white space or the end of the bytes read: in
    // "%PDF-1.7" followed by a line break, end stops at 8 and the text is "1.7".
    PDFoffset end = 5;
    while (end < count && !IsWhiteSpace(static_cast<unsigned char>(bytes[end]))) ++end;
    m_viewVersion = TokenToReal(std::string_view(bytes + 5, static_cast<std::size_t>(end - 5)));
  }
  return true;
}

// A quick test that parses nothing: the header must fit and the file must end in "%%EOF". It
// closes whatever was loaded before.
int CPDFViewDoc::PreLoad(const std::string& path) {
  CloseView();
  m_sourcePath = path;
  Status(kTextLoading);
  CPDFvFile file;
  if (!file.Open(path) || !HeaderIsPdf(file, false)) return m_loadStatus = kNoPdf;
  const PDFoffset length = file.GetLength();
  // The header test has passed, so the file has at least 7 bytes and the probe covers 7 to 20 of
  // them.
  const PDFoffset probe = std::min(kProbeBytes, length);
  char tail[kProbeBytes] = {};
  if (file.ReadAt(length - probe, tail, probe) != probe) return m_loadStatus = kNoPdf;
  PDFoffset end = probe;
  while (end > 0 && IsWhiteSpace(static_cast<unsigned char>(tail[end - 1]))) --end;
  // Only white space may follow the marker, and at most 15 bytes of it: with 16, end drops to 4
  // and the marker no longer fits in the 20 bytes.
  if (end < 5 || std::string_view(tail + end - 5, 5) != "%%EOF") return m_loadStatus = kNoPdf;
  return m_loadStatus = kLoaded;
}

int CPDFViewDoc::Load(const std::string& path) {
  Status(kTextLoading);
  try {
    CloseView();
    // Success is assumed from here on; the steps below overwrite the status when they fail.
    m_loadStatus = kLoaded;
    m_sourcePath = path;
    m_viewVersion = 0;
    {
      CPDFvFile probe;
      if (!probe.Open(path)) {
        ViewerLog().Write("PDFdoc.Load error 2");
        return m_loadStatus = kCannotOpen;
      }
      // The version is taken from the header first, so there is a value even if the catalog gives
      // none.
      if (!HeaderIsPdf(probe, true)) return m_loadStatus = kNoPdf;
    }
    if (IsPDFFragment(false) && !m_host.fromContainer) {
      Status(kTextFragment);
      // A fragment that cannot be rebuilt is not parsed at all.
      if (!CreatePDFfromFragment()) return m_loadStatus = kCannotOpen;
    }
    CPDFvFile file;
    // GetWorkingPath is asked only now because a rebuilt fragment has to be read from its working
    // file, not from the source.
    if (!file.Open(GetWorkingPath()) || !ReadHeader(file)) {
      ViewerLog().Write("PDFdoc.Load error 2");
      return m_loadStatus = kCannotOpen;
    }
    Status(kTextParsing);
    ParsePDF();
    const double catalog = GetVersion();
    // A version in the catalog takes precedence over the one in the header.
    if (catalog > 0) m_viewVersion = catalog;
  } catch (const std::exception& e) {
    ViewerLog().Write(e.what());
  }
  // The member is returned, not a constant, because ParseSequential may have set it to kNoPassword
  // during the parse.
  return m_loadStatus;
}

// Judges either by the ".tmp" ending of the source path or by the host's flag; Load relies on the
// flag.
bool CPDFViewDoc::IsPDFFragment(bool byExtension) const {
  return byExtension ? EndsWithTmp(m_sourcePath) : m_host.tempFragment;
}

bool CPDFViewDoc::IsFragment() const { return !m_host.fromContainer && IsPDFFragment(false); }

// A fragment holds the two signed ranges back to back, without the hole for the signature between
// them. This reads /ByteRange from it and writes a working file with a hole of zeros put back, so
// that the offsets inside the document are right again. It returns false if the array is unusable
// or writing fails.
bool CPDFViewDoc::CreatePDFfromFragment() {
  CPDFvFile file;
  if (!file.Open(m_sourcePath)) return false;
  const PDFoffset at = FindInFile("/ByteRange", file.GetLength(), &file, false);
  // A result of 0 could mean a hit at the very start or none at all, so the start is compared
  // separately.
  if (at <= 0 && !MatchAt("/ByteRange", 0, &file)) return false;
  const PDFoffset open = FindInFile("[", at, &file, true);
  if (open <= 0) return false;
  PDFoffset used = 0;
  CPDFvItem* value = ReadPDFobject(open, &file, this, nullptr, used);
  auto* ranges = value && value->ItemType() == PDF_ITEM_ARRAY ? static_cast<CPDFvArray*>(value) : nullptr;
  if (!ranges || ranges->GetCount() != 4) return false;
  std::int64_t numbers[4] = {};
  // The first number is not read: the first range is copied from offset 0 in any case.
  for (int i = 1; i < 4; ++i) {
    CPDFvItem* entry = ranges->GetAt(i);
    if (!entry || entry->ItemType() != PDF_ITEM_NUMERIC) return false;
    numbers[i] = static_cast<CPDFvNumeric*>(entry)->GetInteger();
  }
  // With l1 = 100, s2 = 120 and l2 = 50 the fragment needs at least 150 bytes. The hole gets 20
  // bytes, a "<", 18 zeros and a ">", and the second range lands at offset 120, as the array says.
  const std::int64_t l1 = numbers[1], s2 = numbers[2], l2 = numbers[3];
  // The placeholder needs its two angle brackets; both ranges come out of the fragment.
  if (l1 <= 0 || l2 <= 0 || s2 - l1 < 2 || l1 + l2 > file.GetLength()) return false;
  const std::string target = GetTempFiles().MakeTempFileName(GetTempDir(), "tmp");
  if (target.empty()) return false;
  // The path is noted before the file is created, so CloseView can delete it even if a later step
  // fails or throws.
  m_workingPath = target;
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return false;
  bool written = true;
  std::string block;
  // Copies in blocks of 64 KB. The first failure clears written, which turns the remaining copies
  // into no-ops.
  const auto copy = [&](PDFoffset from, std::int64_t count) {
    block.resize(1 << 16);
    while (written && count > 0) {
      const PDFoffset n = std::min<std::int64_t>(count, static_cast<std::int64_t>(block.size()));
      written = file.ReadAt(from, block.data(), n) == n && std::fwrite(block.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
      from += n;
      count -= n;
    }
  };
  copy(0, l1);
  std::string hole(static_cast<std::size_t>(s2 - l1), '0');
  hole.front() = '<';
  hole.back() = '>';
  written = written && std::fwrite(hole.data(), 1, hole.size(), out) == hole.size();
  // The second range is read from l1, not s2, because in the fragment it follows the first one
  // directly.
  copy(l1, l2);
  // fclose stands first so that the file is closed even after a failed write; its own result
  // counts because buffered data may fail only then.
  written = std::fclose(out) == 0 && written;
  // The values read from the fragment go; the parse starts over on the working file.
  Close();
  if (!written) {
    static_cast<void>(DeleteFileA(target.c_str()));
    m_workingPath.clear();
  }
  return written;
}

// Each test here guards the next step: without a trailer, a cross-reference table with entries and
// a page tree free of loops, the user gets a message and neither the walk nor the content check
// runs.
void CPDFViewDoc::ParsePDF() {
  ReadRevisions();
  if (!GetTrailer()) {
    Message(TextOr(kTextNoTrailer,
                   "Das primäre Inhaltsverzeichnis (trailer) konnte nicht gelesen werden."));
    return;
  }
  if (!GetXref() || GetXref()->GetEntryCount() == 0) {
    Message(
        TextOr(kTextNoXref, "Das primäre Inhaltsverzeichnis (xref) konnte nicht gelesen werden."));
    return;
  }
  if (PageTreeLoops()) {
    // The renderer would show a blank page for it: the file is refused as unreadable.
    std::string text = TextOr(kTextPageTreeLoop, "Die Datei %1 kann nicht geöffnet werden: Ihr Seitenbaum enthält sich selbst.");
    // A translated text without "%1" is shown unchanged.
    if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, "\"" + m_sourcePath + "\"");
    Message(text);
    return;
  }
  ParseSequential();
  // The check comes last because it uses the object list that the walk fills.
  CheckContent();
}

// Gets the file open, asking for a password if needed, and then walks it. The password already
// known is tried first; a refusal sets kNoPassword and skips the walk.
void CPDFViewDoc::ParseSequential() {
  const std::string path = GetWorkingPath();
  KitSession kit;
  bool opened = kit.Open(path, m_password);
  // Without the kit an unencrypted file is still read; an encrypted one cannot be.
  if (!kit.Available() && !IsEncrypted()) opened = true;
  // An empty answer or a missing askPassword callback ends the prompts early. An answer is stored
  // in m_password only after it has opened the file.
  for (int prompt = 0; !opened && kit.Available() && prompt < kPasswordPrompts; ++prompt) {
    const std::string answer = m_host.askPassword ? m_host.askPassword() : std::string();
    if (answer.empty()) break;
    if ((opened = kit.Open(path, answer))) m_password = answer;
  }
  if (!opened) {
    Message(Text(kTextPasswordRefused));
    m_loadStatus = kNoPassword;
    return;
  }
  // The document keeps the kit object that opened the file until it closes: strings and streams
  // of an encrypted file are decrypted through it whenever they are first read.
  if (kit.Available() && IsEncrypted()) AdoptSecurityHandle(kit.Release());
  m_sequentialObjects.clear();
  CPDFvFile* file = GetFile();
  if (!file) return;
  // If the walk throws, the objects collected so far stay in the list for the content check.
  try {
    WalkFile(*file);
  } catch (const std::exception& e) {
    ViewerLog().Write(e.what());
  }
}

// Reads the file from front to back by what stands at each position, not by the cross-reference
// table, so objects the table does not list are found too. Every branch has to yield a positive
// used, or the loop would stay on the same spot.
void CPDFViewDoc::WalkFile(CPDFvFile& file) {
  const PDFoffset length = file.GetLength();
  // SkipWhiteSpace returns a count, not a position; starting from 0 the two are the same.
  PDFoffset at = SkipWhiteSpace(0, &file);
  while (at < length) {
    PDFoffset used = 0;
    if (ReadByteAt(at, &file) == '%') {
      auto* comment = NewItem<CPDFvComment>(this, nullptr);
      used = comment->Parse(at, &file);
      if (used < 1) used = 1;
    } else if (MatchAt("xref", at, &file)) {
      auto* xref = NewItem<CPDFvXref>(this);
      used = xref->Parse(at, &file);
      // If the table does not parse, only the 4 letters of "xref" are passed and the walk goes on
      // behind them.
      if (used < 1) used = 4;
    } else if (MatchAt("trailer", at, &file)) {
      PDFoffset p = at + 7;
      p += SkipWhiteSpace(p, &file);
      auto* dictionary = NewItem<CPDFvDictionary>(this, nullptr);
      const PDFoffset n = dictionary->Parse(p, &file);
      // A dictionary that fails to parse adds nothing, but the keyword and the white space after
      // it are still passed.
      used = p - at + std::max<PDFoffset>(n, 0);
    } else if (MatchAt("startxref", at, &file)) {
      PDFoffset p = at + 9;
      p += SkipWhiteSpace(p, &file);
      std::int64_t value = 0;
      // The offset itself is not used; the digits are read only to get past them.
      used = p - at + ReadDigitsAt(p, &file, value);
    } else {
      auto* object = NewItem<CPDFvObject>(this);
      used = object->Parse(at, &file);
      if (used > 0) {
        // Only objects that parsed enter the list, which AllObjectsListed and LoadObjectStreams
        // work from.
        m_sequentialObjects.push_back(object);
      } else {
        // An object that does not read (a null body, a damaged one) is passed over up to its
        // "endobj": the objects behind it are still checked.
        const PDFoffset end = FindInFile("endobj", at, &file, true);
        // With no "endobj" ahead there is no place to resume, so the walk ends here.
        if (end <= at) break;
        // The 6 is the length of "endobj": with at = 1000 and the word found at 1040, used is 46
        // and the walk resumes at 1046.
        used = end + 6 - at;
      }
    }
    at += used;
    at += SkipWhiteSpace(at, &file);
  }
}

// Asks the current section first and then the older ones. For an object packed in an object stream
// it returns the offset of that stream, and 0 if no section leads to a position.
PDFoffset CPDFViewDoc::LookupXrefOffset(int objectNumber, int generation) const {
  std::vector<CPDFvXref*> sections;
  if (GetXref()) sections.push_back(GetXref());
  sections.insert(sections.end(), GetOlderXrefs().begin(), GetOlderXrefs().end());
  for (CPDFvXref* xref : sections) {
    if (const PDFoffset offset = xref->GetOffset(objectNumber, generation); offset > 0) return offset;
    int index = 0;
    if (const int stream = xref->GetCompressed(objectNumber, generation, index); stream > 0) {
      // The containing stream may be listed in another section than the object, so all are
      // searched. Generation 0 is right because PDF requires it of object streams.
      for (CPDFvXref* inner : sections)
        if (const PDFoffset offset = inner->GetOffset(stream, 0); offset > 0) return offset;
    }
  }
  return 0;
}
