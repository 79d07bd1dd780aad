// CPDFDoc: the signature dictionary, the update template, the byte-range loop and the two
// passes of a signature (prepare: B.tmp and B.tmp.idx; embed: the signed file).
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/base/byte_string.h"
#include "core/base/log.h"
#include "core/der/time_value.h"
#include "pdf/document/array.h"
#include "pdf/writer/compiler.h"
#include "pdf/document/cross_reference_check.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/files/file_cutter.h"
#include "pdf/files/file_paths.h"
#include "pdf/document/indirect_object.h"
#include "pdf/files/work_file.h"
#include "pdf/document/new_item.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/document/string_value.h"
#include "pdf/document/trailer.h"
#include "pdf/syntax/text_string.h"
#include "platform/os/file.h"

namespace {

CqemLog& EmbedLog() {
  static CqemLog log;
  return log;
}

// Trailer keys of a cross-reference stream that a classic trailer does not carry.
constexpr const char* kDroppedTrailerKeys[] = {"/Size", "/Prev", "/XRefStm", "/W", "/Index",
                                               "/Type", "/Length", "/Filter", "/DecodeParms"};

bool IsDroppedTrailerKey(const std::string& key) {
  for (const char* dropped : kDroppedTrailerKeys)
    if (key == dropped) return true;
  return false;
}

std::string FirstProperty(const CPDFDoc& doc, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string value = doc.GetProperty(name);
    if (!value.empty()) return value;
  }
  return {};
}

// The strings of the trailer's /ID array stay as the file has them, never encrypted.
void KeepIdentifiersUnencrypted(CPDFvItem* ids) {
  if (!ids || ids->ItemType() != PDF_ITEM_ARRAY) return;
  auto* array = static_cast<CPDFvArray*>(ids);
  for (int i = 0; i < array->GetCount(); ++i) {
    CPDFvItem* id = array->GetAt(i);
    if (id && id->ItemType() == PDF_ITEM_STRING) static_cast<CPDFvString*>(id)->SetEncryptable(false);
  }
}

CPDFvString* BytesString(const std::string& bytes, CPDFDoc* doc, CPDFvItem* parent) {
  auto* string = NewItem<CPDFvString>(doc, parent);
  string->SetBytes(bytes);
  return string;
}

// A text string of the document: PDFDocEncoding, else UTF-16BE with its byte-order mark.
CPDFvString* SignatureTextString(const std::string& text, CPDFDoc* doc, CPDFvItem* parent) {
  return BytesString(qem::pdf::PdfTextStringBytes(text), doc, parent);
}

// The layer's text laid out before (the picture layer holds it without its line ends) replaced
// by the one laid out again.
void ReplaceLayerText(std::string& layer, std::string before, std::string again) {
  const auto chop = [](std::string& text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  };
  chop(before);
  chop(again);
  const std::size_t at = before.empty() ? std::string::npos : layer.find(before);
  if (at != std::string::npos) layer.replace(at, before.size(), again);
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Moves a finished work file over the target in one step: an earlier file of that name is
// replaced whole. With sync the target's folder is flushed after the rename.
bool MoveInto(const std::string& from, const std::string& to, bool sync) {
  const DWORD replace = MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0);
  if (MoveFileExA(from.c_str(), to.c_str(), replace)) return true;
  // Another file system: copied beside the target first, so the target changes in one step.
  const std::string part = to + ".part";
  if (MoveFileExA(from.c_str(), part.c_str(), replace | MOVEFILE_COPY_ALLOWED) &&
      MoveFileExA(part.c_str(), to.c_str(), replace))
    return true;
  DeleteFileA(part.c_str());
  return false;
}

// Moves a finished work file over the target and keeps the work file until the target is
// whole: across file systems it is copied beside the target and renamed there.
bool MoveKeepingSource(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const std::string part = to + ".part";
  if (CopyFileA(from.c_str(), part.c_str(), FALSE) &&
      MoveFileExA(part.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(from.c_str());
    return true;
  }
  DeleteFileA(part.c_str());
  return false;
}

// The hole's text at the file's position: "<", the signature in lower-case hexadecimal, zeros
// up to the room, ">" (the bytes EmbedSignature's hexadecimal file holds).
void WriteHoleText(CPDFwFile& out, const std::string& signature, std::size_t room) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kPdfCopyBlock);
  text.push_back('<');
  for (std::size_t i = 0; i < room; ++i) {
    if (i < signature.size()) {
      const auto byte = static_cast<unsigned char>(signature[i]);
      text.push_back(kDigits[byte >> 4]);
      text.push_back(kDigits[byte & 15]);
    } else {
      text.append(2, '0');
    }
    if (text.size() >= kPdfCopyBlock - 2) {
      out.Write(text);
      text.clear();
    }
  }
  text.push_back('>');
  out.Write(text);
}

std::string ReadText(const std::string& path) {
  CPDFwFile file;
  if (!file.OpenRead(path)) return {};
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

}  // namespace

bool CPDFDoc::CreateSignatureDictionary() {
  std::string date = GetProperty("SIGDATE");
  std::string pdfDate;
  if (date.empty()) {
    const CqemTime now = CqemTime::GetCurrentLocalTime();
    std::string format = GetProperty("SIGDATEFORMAT");
    if (format.empty() && m_signTemplate) format = m_signTemplate->GetDateFormat();
    char text[64];
    if (format == "TT.MM.JJJJ")
      std::snprintf(text, sizeof text, "%02d.%02d.%04d", now.GetDay(), now.GetMonth(), now.GetYear());
    else if (format == "TT.MM.JJJJ hh:mm")
      std::snprintf(text, sizeof text, "%02d.%02d.%04d  %02d:%02d", now.GetDay(), now.GetMonth(), now.GetYear(),
                    now.GetHour(), now.GetMinute());
    else
#if QEM_CONNECTOR_BUILD
      // The connector's signature time: two digits each, seconds included.
      std::snprintf(text, sizeof text, "%.2d.%.2d.%d  %.2d:%.2d:%.2d", now.GetDay(), now.GetMonth(), now.GetYear(),
                    now.GetHour(), now.GetMinute(), now.GetSecond());
#else
      std::snprintf(text, sizeof text, "%d.%d.%d  %d:%02d", now.GetDay(), now.GetMonth(), now.GetYear(), now.GetHour(),
                    now.GetMinute());
#endif
    SetProperty("SIGDATE", text);
    // The offset of the signing instant, not a fixed one.
    CqemString m;
    m.SetText("D:");
    if (!CqemSucceeded(now.FormatPdfDate(m, nullptr))) return false;
    pdfDate.assign(m.GetText(), m.GetLength());
  } else {
    pdfDate = date;
  }

  auto* object = NewItem<CPDFvObject>(this);
  object->ObjectNumber(GetNamedObjectNumber("sig_obj"));
  object->Generation(0);
  auto* sig = NewItem<CPDFvDictionary>(this, object);
  object->SetValue(sig);
  std::string filter = FirstProperty(*this, {"FILTER", "SIG_FILTER"});
  std::string subFilter = FirstProperty(*this, {"SUBFILTER", "SIG_SUBFILTER"});
  sig->Add("/Type", NewName("/Sig", this, sig));
  sig->Add("/Filter", NewName(filter.empty() ? "/Quillbox.Vellmark" : filter.c_str(), this, sig));
  sig->Add("/SubFilter", NewName(subFilter.empty() ? "/adbe.pkcs7.detached" : subFilter.c_str(), this, sig));
  sig->Add("/M", BytesString(pdfDate, this, sig));
  sig->Add("/Name", BytesString("dummy name", this, sig));
  sig->Add("/ByteRange", NewIntArray4(0, 10000, 20000, 30000, this, sig));
  const std::string location = FirstProperty(*this, {"LOCATION", "SIGLOCATION", "SIG_LOCATION"});
  if (!location.empty()) sig->Add("/Location", SignatureTextString(location, this, sig));
  const std::string reason = FirstProperty(*this, {"REASON", "SIG_REASON"});
  if (!reason.empty()) sig->Add("/Reason", SignatureTextString(reason, this, sig));
  const std::string contact = FirstProperty(*this, {"CONTACTINFO", "SIG_CONTACTINFO"});
  if (!contact.empty()) sig->Add("/ContactInfo", SignatureTextString(contact, this, sig));
  EnsureWorkFileNames();
  sig->Add("/Contents", NewFileInclude(m_contentsFile.c_str(), this, sig));

  auto* build = NewItem<CPDFvDictionary>(this, sig);
  auto* buildFilter = NewItem<CPDFvDictionary>(this, build);
  buildFilter->Add("/R", NewInteger(1, this, buildFilter));
  buildFilter->Add("/Name", NewName("/Quillbox.Vellmark", this, buildFilter));
  build->Add("/Filter", buildFilter);
  auto* app = NewItem<CPDFvDictionary>(this, build);
  app->Add("/R", NewInteger(393216, this, app));
  app->Add("/Name", NewName("/Exchange-Pro", this, app));
  auto* os = NewItem<CPDFvArray>(this, app);
  os->Add(NewName("/Win", this, os));
  app->Add("/OS", os);
  build->Add("/App", app);
  auto* pubSec = NewItem<CPDFvDictionary>(this, build);
  pubSec->Add("/R", NewInteger(131097, this, pubSec));
  pubSec->Add("/Date", BytesString("May  5 2003 01:15:31", this, pubSec));
  pubSec->Add("/NonEFontNoWarn", NewBoolean(true, this, pubSec));
  build->Add("/PubSec", pubSec);
  sig->Add("/Prop_Build", build);
  AddUpdateObject(object);
  return true;
}

bool CPDFDoc::WriteUpdateTemplate() {
  EnsureWorkFileNames();
  if (m_templateFile.empty() || !m_trailer) return false;
  PDFoffset previous = m_trailer->GetStartOffset();
  if (previous == 0 && m_startxrefValues.size() > 1) previous = m_startxrefValues.back();
  std::string text = "#path " + DirectoryOf(m_workFile) + "\n#output " + FileNameOf(m_workFile) + "\n\n";
  text += "#include " + GetInputPath() + "\n\n";
  text += "trailer\n<<\n/Size " + std::to_string(GetMaxUpdateObjectNumber() + 1) + "\n/Prev " +
          std::to_string(previous) + "\n";
  ClearCipherFailure();
  CPDFvDictionary* trailer = m_trailer->GetDictionary();
  for (int i = 0; i < trailer->GetCount(); ++i) {
    const std::string key = trailer->GetKeyAt(i);
    if (IsDroppedTrailerKey(key)) continue;
    if (key == "/ID") KeepIdentifiersUnencrypted(trailer->GetValueAt(i));
    CPDFvStringSink sink;
    trailer->GetValueAt(i)->Write(sink);
    text += key + " " + sink.Text() + "\n";
  }
  text += ">>\n";
  for (int i = 0; i < m_updateObjects.GetCount(); ++i) {
    CPDFvItem* object = m_updateObjects.GetAt(i);
    if (object->ItemType() != PDF_ITEM_OBJECT) continue;
    CPDFvStringSink sink;
    object->Write(sink);
    text += sink.Text() + "\n";
  }
  // An update of an encrypted document with a string or stream in plain text is no update.
  if (CipherFailed()) {
    EmbedLog().Write("WriteUpdateTemplate: a cipher step failed, no update written");
    return false;
  }
  if (!SaveBytesToFile(m_templateFile, text.data(), text.size())) return false;
  const std::string placeholder = GetContentsPlaceholder();
  return SaveBytesToFile(m_contentsFile, placeholder.data(), placeholder.size());
}

bool CPDFDoc::CompileUpdate() {
  CPDFcompiler compiler;
  compiler.templatePath = m_templateFile;
  compiler.document = this;
  if (m_countDocument) compiler.countedInclude = GetInputPath();
  CloseFile();
  if (!compiler.Compile()) return false;
  if (!PdfFileExists(m_indexFile)) return true;
  const std::string index = ReadText(m_indexFile);
  std::string lines = ";" + m_contentsFile + "\n";
  std::size_t at = 0;
  while (at < index.size()) {
    const std::size_t end = index.find('\n', at);
    const std::string line = index.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.empty()) break;
    lines += line + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return SaveBytesToFile(m_indexFile, lines.data(), lines.size());
}

void CPDFDoc::ReadSignatureRanges(int* start1, int* length1, int* start2, int* length2) {
  *start1 = -1;
  *length1 = 0;
  *start2 = -1;
  *length2 = 0;
  std::string include = "#include " + m_contentsFile;
  std::string prefix = include.size() > 7 ? include.substr(0, include.size() - 7) : std::string();
  if (!PdfFileExists(m_indexFile)) return;
  const std::string index = ReadText(m_indexFile);
  std::string range;
  std::string end;
  bool marked = false;
  std::size_t at = 0;
  while (at < index.size()) {
    const std::size_t stop = index.find('\n', at);
    const std::string line = index.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
    at = stop == std::string::npos ? index.size() : stop + 1;
    if (Trim(line) == ";signature") {
      // The compiler's mark: the entry of the placeholder's inclusion follows.
      marked = true;
    } else if (marked && line.rfind(include, 0) == 0 && line.size() > include.size()) {
      range = Trim(line.substr(include.size()));
      marked = false;
    } else if (!line.empty() && line[0] == ';') {
      prefix = "#include " + line.substr(1);
    } else if (prefix.size() < line.size() && line.compare(0, prefix.size(), prefix) == 0) {
      range = Trim(line.substr(prefix.size()));
    }
    if (line.rfind("EOF", 0) == 0) end = Trim(line.size() > 4 ? line.substr(4) : std::string());
  }
  if (range.empty() || end.empty()) return;
  // The two offsets are the line's last two words: behind the shortened prefix of an index
  // without its ';' line, the rest of the file name stands before them.
  const std::size_t lastBlank = range.find_last_of(' ');
  const std::string second = lastBlank == std::string::npos ? range : range.substr(lastBlank + 1);
  const std::string before = lastBlank == std::string::npos ? std::string() : Trim(range.substr(0, lastBlank));
  const std::size_t firstBlank = before.find_last_of(' ');
  const std::string first = firstBlank == std::string::npos ? before : before.substr(firstBlank + 1);
  const long long l = std::strtoll(end.c_str(), nullptr, 16);
  const long long n = std::strtoll(first.c_str(), nullptr, 16);
  const long long q = std::strtoll(second.c_str(), nullptr, 16);
  *start1 = 0;
  *length1 = static_cast<int>(n);
  *start2 = static_cast<int>(q - 1);
  *length2 = static_cast<int>(l - q + 1);
}

void CPDFDoc::SetByteRange(int a, int b, int c, int d) {
  const int number = GetNamedObjectNumber("sig_obj");
  for (int i = 0; i < m_updateObjects.GetCount(); ++i) {
    CPDFvItem* object = m_updateObjects.GetAt(i);
    if (object->ObjectNumber() != number || object->Generation() != 0) continue;
    CPDFvDictionary* sig = AsDictionary(object);
    CPDFvArray* range = sig ? AsArray(sig->Get("/ByteRange", true)) : nullptr;
    if (!range) return;
    range->RemoveAll();
    for (const int v : {a, b, c, d}) range->Add(NewInteger(v, this, range));
    return;
  }
}

void CPDFDoc::ApplySignerTexts(const std::string& signerName) {
  // A signer chosen without a certificate at hand (the connector's own choice) still names the
  // appearance's signer; a caller's value stays.
  if (GetProperty("SIGNERNAME").empty()) SetProperty("SIGNERNAME", signerName.c_str());
  const int sigNumber = GetNamedObjectNumber("sig_obj");
  const int layerNumber = GetNamedObjectNumber("new_ap2_form");
  for (int i = 0; i < m_updateObjects.GetCount(); ++i) {
    CPDFvItem* object = m_updateObjects.GetAt(i);
    if (object->Generation() != 0) continue;
    if (object->ObjectNumber() == sigNumber) {
      CPDFvDictionary* sig = AsDictionary(object);
      CPDFvItem* name = sig ? sig->Get("/Name", true) : nullptr;
      if (name && name->ItemType() == PDF_ITEM_STRING)
        static_cast<CPDFvString*>(name)->SetBytes(qem::pdf::PdfTextStringBytes(signerName));
    } else if (object->ObjectNumber() == layerNumber) {
      CPDFvItem* content = Dereference(object);
      if (!content || content->ItemType() != PDF_ITEM_STREAM) continue;
      auto* stream = static_cast<CPDFvStream*>(content);
      std::string data = stream->GetDataTextField();
      // The box was laid out before the signer's values were all known: laid out again with
      // them, the text is taken when its size changed (the same size gives the same text). Only
      // the text is replaced: a picture drawn before it in the layer stays.
      if (m_textLayout.known && m_signTemplate && m_signTemplate->IsTextVisible()) {
        const TextLayout before = m_textLayout;
        std::string again;
        BuildTextAppearance(again, before.w, before.h, before.l, before.t);
        if (m_textLayout.size != before.size) ReplaceLayerText(data, before.text, again);
      }
      for (int p = 0; p < m_properties.GetCount(); ++p) {
        const std::string key = "#" + m_properties.GetNameAt(p) + "#";
        // Values land inside a string of the text layer: escaped, they cannot end it.
        const std::string value = EscapePDFText(ToWinAnsi(m_properties.GetValueAt(p)));
        for (std::size_t at = data.find(key); at != std::string::npos; at = data.find(key, at + value.size()))
          data.replace(at, key.size(), value);
      }
      stream->SetDataText(data.c_str());
      CPDFvDictionary* dictionary = stream->GetDictionary();
      CPDFvItem* length = dictionary ? dictionary->Get("/Length", false) : nullptr;
      if (length && length->ItemType() == PDF_ITEM_NUMERIC)
        static_cast<CPDFvNumeric*>(length)->SetInteger(static_cast<int>(data.size()));
    }
  }
}

bool CPDFDoc::FixByteRangeAndCut() {
  const std::string signer = Trim(ChooseSigner());
  if (signer.empty()) return false;
  ApplySignerTexts(signer);
  int s1 = 0, l1 = 0, s2 = 0, l2 = 0;
  ReadSignatureRanges(&s1, &l1, &s2, &l2);
  if (s1 < 0 || s2 < 0) return false;
  bool settled = false;
  for (int pass = 0; pass < kMaxByteRangePasses && !settled; ++pass) {
    SetByteRange(s1, l1, s2, l2);
    if (!WriteUpdateTemplate() || !CompileUpdate()) return false;
    int n1 = 0, m1 = 0, n2 = 0, m2 = 0;
    ReadSignatureRanges(&n1, &m1, &n2, &m2);
    settled = n1 == s1 && m1 == l1 && n2 == s2 && m2 == l2;
    s1 = n1;
    l1 = m1;
    s2 = n2;
    l2 = m2;
  }
  if (!settled || s1 < 0 || s2 < 0) return false;
  // The signed bytes: the document as it stands, then the update without the hole. Only this
  // copies the document; the update was compiled alone, its offsets those of the whole file.
  return WriteCutFile(s1, l1, s2, l2);
}

bool CPDFDoc::WriteCutFile(int s1, int l1, int s2, int l2) {
  bool written = false;
  try {
    CPDFwFile document;
    CPDFwFile update;
    CPDFwFile out;
    if (!document.OpenRead(GetInputPath()) || !update.OpenRead(m_workFile) || !out.Create(m_cutFile)) return false;
    const std::uint64_t size = document.Size();
    char last = '\n';
    if (size > 0) {
      document.Seek(size - 1);
      document.Read(&last, 1);
      document.Seek(0);
    }
    // The compiler's inclusion adds an LF to a document that does not end in one.
    const std::uint64_t counted = size + (last == '\n' ? 0 : 1);
    if (s1 != 0 || static_cast<std::uint64_t>(l1) < counted || static_cast<std::uint64_t>(s2) < counted) return false;
    if (CopyFileBytes(document, out, size) != size) return false;
    if (last != '\n') out.Write("\n", 1);
    const std::uint64_t head = static_cast<std::uint64_t>(l1) - counted;
    update.Seek(0);
    written = CopyFileBytes(update, out, head) == head;
    update.Seek(static_cast<std::uint64_t>(s2) - counted);
    written = written && CopyFileBytes(update, out, static_cast<std::uint64_t>(l2)) == static_cast<std::uint64_t>(l2);
  } catch (const std::exception& fault) {
    EmbedLog().Write((std::string("WriteCutFile fails: ") + fault.what()).c_str());
    written = false;
  }
  if (!written) DeleteFileA(m_cutFile.c_str());
  return written;
}

std::string CPDFDoc::WriteContentsFile() {
  const std::string path = m_workFilePool->MakeTempFileName(m_tempDir, nullptr, true);
  if (path.empty()) return {};
  const std::string placeholder = GetContentsPlaceholder();
  if (!SaveBytesToFile(path, placeholder.data(), placeholder.size())) return {};
  m_placeholderFile = path;
  return path;
}

bool CPDFDoc::FillExistingField(int mode) {
  if (mode != kFillInvisible && mode != kFillVisible) return false;
  CPDFvObject* object = FindFillableField(mode);
  CPDFvDictionary* field = AsDictionary(object);
  if (!field) return false;
  double rect[4] = {};
  if (mode == kFillVisible) {
    CPDFvArray* r = AsArray(field->Get("/Rect", true));
    if (!r || r->GetCount() != 4) return false;
    for (int i = 0; i < 4; ++i) {
      CPDFvItem* v = Dereference(r->GetAt(i));
      if (!v || v->ItemType() != PDF_ITEM_NUMERIC) return false;
      auto* n = static_cast<CPDFvNumeric*>(v);
      rect[i] = n->IsInteger() ? n->GetInteger() : n->GetReal();
    }
  }
  m_fieldObjectNumber = object->ObjectNumber();
  SetFieldGeneration(object->Generation());
  // A field that had a /V or /AP (an unsigned placeholder) gets the new one in its place.
  field->Set("/V", NewReference(GetNamedObjectNumber("sig_obj"), 0, this));
  if (mode == kFillVisible) {
    CPDFvItem* flags = field->Get("/F", true);
    if (flags && flags->ItemType() == PDF_ITEM_NUMERIC && GetVersion() > 1.4) field->Set("/F", NewInteger(132, this, field));
    auto* ap = NewItem<CPDFvDictionary>(this, field);
    ap->Add("/N", NewReference(GetNamedObjectNumber("new_ap_obj"), 0, this));
    field->Set("/AP", ap);
    if (!CreateVisibleAppearanceObject(rect[2] - rect[0], rect[3] - rect[1])) return false;
  }
  AddUpdateObject(object);
  return true;
}

int CPDFDoc::RunFillInvisible() {
  GetSignTemplate();
  m_signTemplate->SetVisible(false);
  const int page = FindFillableFieldPage(false);
  if (page <= 0 || !FillExistingField(kFillInvisible)) return -1;
  if (!CreateSignatureDictionary()) return -1;
  if (!HasAcroForm() || !AddFieldToAcroForm()) return -1;
  if (GetVersion() < 1.4) EnsureVersion14();
  return AddWidgetToPage(page) ? 0 : -1;
}

int CPDFDoc::PrepareSignature(const char* basePath) {
  if (!basePath || !*basePath) return -1;
  // A signature beside B.tmp is an earlier run's (one killed before its embed): the signer
  // would add to it and the embed would take it. The pass starts without one.
  DeleteFileA((std::string(basePath) + ".tmp.p7s").c_str());
  // An update of an encrypted document is encrypted with the kit's object keys; without them
  // (no kit object, AES) nothing is written.
  if (IsEncrypted() && !CanCipher()) return -1;
  // An update behind offsets that do not describe the file would carry them on: a reader then
  // repairs the signed document, or takes other objects than those signed. Nothing is written.
  if (!qem::pdf::CrossReferenceHolds(*this)) {
    m_lastError = qem::pdf::kErrorXref;
    return -1;
  }
  // A caller that took a refused load for a document still gets no signature into it.
  if (PageTreeLoops()) {
    m_lastError = qem::pdf::kErrorPageTreeLoop;
    return -1;
  }
  int result = -1;
  try {
    GetSignTemplate();
    // The order of attempts: what the mode asks for, then a new visible and a new invisible
    // signature when a visible one is wanted; a free invisible field and a new invisible
    // signature otherwise.
    const bool visible = m_signTemplate->IsVisible() && (m_signTemplate->IsPictureVisible() || m_signTemplate->IsTextVisible());
    bool prepared = false;
    if (visible) {
      const std::string field = GetProperty("SIG_FIELDNAME");
#if QEM_CONNECTOR_BUILD
      // The connector fills a field the document has prepared, visible or not, before it adds
      // one of its own: a prepared invisible field is not passed over for a new visible one.
      // Only the modes its driver allows: a new visible field stays one the template asked for.
      prepared =
          (HasCreationMode(kFillVisible) && (SetFieldName(field.c_str()), RunFillVisible() == 0)) ||
          (HasCreationMode(kFillInvisible) &&
           (SetFieldName(field.c_str()), RunFillInvisible() == 0)) ||
          (HasCreationMode(kCreateVisible) && RunCreateVisible() == 0) ||
          (HasCreationMode(kCreateInvisible) && RunCreateInvisible() == 0);
#else
      prepared = (HasCreationMode(kFillVisible) && (SetFieldName(field.c_str()), RunFillVisible() == 0)) ||
                 (HasCreationMode(kCreateVisible) && RunCreateVisible() == 0) ||
                 (HasCreationMode(kFillInvisible) && (SetFieldName(field.c_str()), RunFillInvisible() == 0)) ||
                 (HasCreationMode(kCreateInvisible) && RunCreateInvisible() == 0) || RunCreateVisible() == 0 ||
                 RunCreateInvisible() == 0;
#endif
    } else {
      prepared = (HasCreationMode(kFillInvisible) && RunFillInvisible() == 0) ||
                 (HasCreationMode(kCreateInvisible) && RunCreateInvisible() == 0) || RunCreateInvisible() == 0;
    }
    m_countDocument = true;
    const bool cut = prepared && WriteUpdateTemplate() && CompileUpdate() && FixByteRangeAndCut();
    m_countDocument = false;
    if (cut) {
      const std::string b = std::string(basePath) + ".tmp";
      // Work files of the pass: a crash loses the pass whatever is synced, so the folder is not.
      if (MoveInto(m_cutFile, b, false) && MoveInto(m_indexFile, b + ".idx", false)) {
        result = 0;
      } else {
        DeleteFileA(b.c_str());
      }
    }
  } catch (const std::exception& fault) {
    EmbedLog().Write((std::string("PrepareSignature fails: ") + fault.what()).c_str());
    result = -1;
  }
  m_workFilePool->DeleteFiles();
  return result;
}

long long CPDFDoc::ReservedSignatureBytes(const char* basePath) {
  if (!basePath) return -1;
  const std::string index = std::string(basePath) + ".tmp.idx";
  if (!PdfFileExists(index)) return -1;
  EnsureWorkFileNames();
  m_indexFile = index;
  int s1 = 0, l1 = 0, s2 = 0, l2 = 0;
  ReadSignatureRanges(&s1, &l1, &s2, &l2);
  return s1 == 0 && l1 >= 0 && s2 - l1 >= 2 ? static_cast<long long>(s2 - l1 - 2) / 2 : -1;
}

bool CPDFDoc::SignatureFits(const char* basePath) {
  const long long room = ReservedSignatureBytes(basePath);
  CPDFwFile value;
  const std::string signature = std::string(basePath) + ".tmp.p7s";
  if (room < 0 || !value.OpenRead(signature) || value.Size() <= static_cast<std::uint64_t>(room)) return true;
  const std::string line = "the signature (" + std::to_string(value.Size()) + " bytes) is larger than the " +
                           std::to_string(room) + " bytes the document reserves for it";
  EmbedLog().Write(line.c_str());
  m_lastError = qem::pdf::kErrorSignatureTooLarge;
  return false;
}

int CPDFDoc::EmbedSignature(const char* basePath, const char* outputPath) {
  if (!basePath || !outputPath) return -1;
  const std::string t = std::string(basePath) + ".tmp";
  const std::string i = t + ".idx";
  const std::string s = t + ".p7s";
  const std::string t2 = t + ".2";
  m_workFilePool->AddFile(t2);
  if (!PdfFileExists(t) || !PdfFileExists(i) || !PdfFileExists(s)) return -1;
  if (!SignatureFits(basePath)) {
    m_workFilePool->DeleteFiles();
    return -1;
  }
  const std::string part = std::string(outputPath) + ".part";
  // The output stays until the whole new one replaces it: a failure or a kill loses nothing.
  DeleteFileA(t2.c_str());
  int result = -1;
  try {
    EnsureWorkFileNames();
    m_indexFile = i;
    int s1 = 0, l1 = 0, s2 = 0, l2 = 0;
    ReadSignatureRanges(&s1, &l1, &s2, &l2);
    CFileCutter head;
    head.sourcePath = t;
    head.targetPath = part;
    head.AddRange(0, l1);
    CFileCutter tail;
    tail.sourcePath = t;
    tail.targetPath = t2;
    tail.AddRange(l1, l2);
    // The signature must fit the hole exactly, or every offset behind it would be wrong.
    if (s1 == 0 && s2 > l1 && WriteHexFile(s, m_hexFile, (s2 - l1 - 2) / 2) && head.Cut() && tail.Cut() &&
        AppendFile(part, m_hexFile) && AppendFile(part, t2) && MoveInto(part, outputPath, true))
      result = 0;
  } catch (const std::exception& fault) {
    EmbedLog().Write((std::string("EmbedSignature fails: ") + fault.what()).c_str());
  }
  if (result != 0) DeleteFileA(part.c_str());
  m_workFilePool->DeleteFiles();
  return result;
}

int CPDFDoc::EmbedSignatureInPlace(const char* basePath, const char* outputPath) {
  if (!basePath || !outputPath || !*outputPath) return -1;
  const std::string t = std::string(basePath) + ".tmp";
  const std::string i = t + ".idx";
  const std::string s = t + ".p7s";
  if (!PdfFileExists(t) || !PdfFileExists(i) || !PdfFileExists(s)) return -1;
  if (!SignatureFits(basePath)) {
    m_workFilePool->DeleteFiles();
    return -1;
  }
  int result = -1;
  // B.tmp from the hole on, as the prepare left it: put back when the pass fails after it
  // began to write.
  std::string after;
  std::uint64_t l1 = 0;
  bool touched = false;
  try {
    EnsureWorkFileNames();
    m_indexFile = i;
    int s1 = 0, n1 = 0, s2 = 0, l2 = 0;
    ReadSignatureRanges(&s1, &n1, &s2, &l2);
    // The room as EmbedSignature counts it: the signature must fit, or every offset behind
    // the hole would be wrong.
    const bool ranges = s1 == 0 && n1 >= 0 && l2 >= 0 && s2 - n1 >= 2;
    const std::size_t room = ranges ? static_cast<std::size_t>(s2 - n1 - 2) / 2 : 0;
    CPDFwFile value;
    const bool fits = room > 0 && value.OpenRead(s) && value.Size() <= room;
    value.Close();
    const std::string signature = fits ? ReadText(s) : std::string();
    CPDFwFile in;
    if (fits && signature.size() <= room && in.OpenRead(t)) {
      l1 = static_cast<std::uint64_t>(n1);
      const std::uint64_t size = in.Size();
      if (l1 + static_cast<std::uint64_t>(l2) <= size) {
        after.resize(static_cast<std::size_t>(size - l1));
        in.Seek(l1);
        if (in.Read(after.data(), after.size()) == after.size()) {
          in.Close();
          CPDFwFile out;
          if (out.Overwrite(t)) {
            touched = true;
            out.Seek(l1);
            WriteHoleText(out, signature, room);
            out.Write(after.data(), static_cast<std::size_t>(l2));
            out.EndHere();
            out.Close();
            if (MoveKeepingSource(t, outputPath)) result = 0;
          }
        }
      }
    }
  } catch (const std::exception& fault) {
    EmbedLog().Write((std::string("EmbedSignatureInPlace fails: ") + fault.what()).c_str());
  }
  if (result != 0 && touched) {
    try {
      CPDFwFile back;
      if (!back.Overwrite(t)) throw std::runtime_error("cannot reopen");
      back.Seek(l1);
      back.Write(after);
      back.EndHere();
    } catch (const std::exception& fault) {
      // Half a signed file is no prepared one: gone rather than signed again.
      EmbedLog().Write((std::string("EmbedSignatureInPlace cannot restore: ") + fault.what()).c_str());
      DeleteFileA(t.c_str());
    }
  }
  m_workFilePool->DeleteFiles();
  return result;
}
