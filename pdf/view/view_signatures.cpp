// CPDFViewDoc: the signature fields of a PDF, what they say, and the cut of a field's signed
// bytes for its verification.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <set>
#include <string_view>

#include "core/base/log.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/files/file_cutter.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/item_list.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/signatures/signature_list.h"
#include "pdf/signatures/signature_signer.h"
#include "pdf/document/string_value.h"
#include "pdf/syntax/text_string.h"
#include "pdf/document/trailer.h"
#include "pdf/view/view_document.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"

namespace {

CqemLog& SignatureLog() {
  static CqemLog log;
  return log;
}

constexpr const char* kTimeStampSubFilter = "/ETSI.RFC3161";
constexpr const char* kSubFilters[] = {"/adbe.pkcs7.detached", "/ETSI.CAdES.detached", kTimeStampSubFilter};
// A /Contents shorter than this, or starting with four zeros, holds no signature.
constexpr std::size_t kMinimumContents = 6;
constexpr std::size_t kMinimumHexText = 20;
// A /Rect inside this box at the origin is an invisible field.
constexpr double kInvisibleBox = 10;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CPDFvDictionary* CPDFViewDoc::SignatureOf(CPDFvDictionary* field) {
  if (!field) return nullptr;
  if (field->GetName("/FT") == "/Sig" && field->HasKey("/V")) return AsDictionary(field->Get("/V", true));
  return field->GetType() == "/Sig" ? field : nullptr;
}

std::string CPDFViewDoc::StringOf(CPDFvDictionary* field, const char* key) {
  try {
    CPDFvDictionary* signature = SignatureOf(field);
    return signature ? signature->GetString(key) : std::string();
  } catch (const std::exception& e) {
    SignatureLog().Write(e.what());
    return {};
  }
}

std::string CPDFViewDoc::NameOf(CPDFvDictionary* field, const char* key) {
  try {
    CPDFvDictionary* signature = SignatureOf(field);
    return signature ? signature->GetName(key) : std::string();
  } catch (const std::exception& e) {
    SignatureLog().Write(e.what());
    return {};
  }
}

std::string CPDFViewDoc::GetSignerName(CPDFvDictionary* field) {
  return qem::pdf::PdfTextStringText(StringOf(field, "/Name"));
}
std::string CPDFViewDoc::GetReason(CPDFvDictionary* field) {
  return qem::pdf::PdfTextStringText(StringOf(field, "/Reason"));
}
std::string CPDFViewDoc::GetSubFilter(CPDFvDictionary* field) { return NameOf(field, "/SubFilter"); }
std::string CPDFViewDoc::GetFilter(CPDFvDictionary* field) { return NameOf(field, "/Filter"); }

std::string CPDFViewDoc::GetSignatureContents(CPDFvDictionary* field) {
  try {
    CPDFvDictionary* signature = SignatureOf(field);
    return signature ? signature->GetHexString("/Contents") : std::string();
  } catch (const std::exception& e) {
    SignatureLog().Write(e.what());
    return {};
  }
}

std::string CPDFViewDoc::GetSigningTime(CPDFvDictionary* field) {
  std::string date = StringOf(field, "/M");
  if (date.size() <= 10) return {};
  if (date.rfind("D:", 0) == 0) date.erase(0, 2);
  if (date.size() < 8) return {};
  std::string text = date.substr(6, 2) + "." + date.substr(4, 2) + "." + date.substr(0, 4);
  if (date.size() >= 14) text += "  " + date.substr(8, 2) + ":" + date.substr(10, 2) + ":" + date.substr(12, 2) + " GMT";
  return text;
}

std::string CPDFViewDoc::GetSignatureLabel(CPDFvDictionary* field) {
  if (GetSubFilter(field) == kTimeStampSubFilter) return TextOr(kTextTimeStamp, "Zeitstempel");
  std::string name = GetSignerName(field);
  // Without /Name (it is optional) the signer's certificate names the signer.
  if (name.empty()) name = qem::pdf::SignerCommonName(HexToBytes(GetSignatureContents(field)));
  const std::string date = StringOf(field, "/M");
  if (name.empty() || date.size() <= 10) return {};
  return date.substr(8, 2) + "." + date.substr(6, 2) + "." + date.substr(2, 4) + "    " + name;
}

bool CPDFViewDoc::IsSignedSignatureField(CPDFvDictionary* field) {
  try {
    // A /V signature dictionary signs the field whatever its label can show.
    if (!field || !IsSignatureField(field)) return false;
    const bool own = field->GetType() == "/Sig";
    CPDFvDictionary* holder = own ? field : AsDictionary(field->Get("/V", true));
    if (!holder) return false;
    const std::string contents = holder->GetHexString("/Contents");
    if (contents.size() < kMinimumContents || contents.compare(0, 4, "0000") == 0) return false;
    // Only the value's first byte is asked: decoding all of it (kilobytes for every field at
    // every listing of the fields) gives the same answer.
    return own || HexToBytes(std::string_view(contents).substr(0, 2)).rfind(std::string(1, '\0'), 0) != 0;
  } catch (const std::exception& e) {
    SignatureLog().Write(e.what());
    return false;
  }
}

bool CPDFViewDoc::IsVisibleSignatureField(CPDFvDictionary* field) {
  if (!field || field->GetName("/FT") != "/Sig") return false;
  CPDFvArray* rect = AsArray(field->Get("/Rect", true));
  if (!rect || rect->GetCount() != 4) return false;
  double numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    CPDFvItem* value = rect->GetAt(i);
    if (!value || value->ItemType() != PDF_ITEM_NUMERIC) return false;
    numbers[i] = static_cast<CPDFvNumeric*>(value)->GetReal();
  }
  return !(numbers[0] == 0 && numbers[1] == 0 && numbers[2] <= kInvisibleBox && numbers[3] <= kInvisibleBox);
}

int CPDFViewDoc::GetFieldPage(CPDFvDictionary* field) { return field ? GetFieldPageNumber(field) : 0; }

int CPDFViewDoc::GetSignatureFields(std::vector<CPDFvDictionary*>& list) {
  list.clear();
  try {
    if (!GetTrailer()) return 0;
    CPDFvDictionary* catalog = AsDictionary(GetTrailer()->GetDictionary()->Get("/Root", true));
    CPDFvDictionary* form = catalog ? AsDictionary(catalog->Get("/AcroForm", true)) : nullptr;
    CPDFvArray* fields = form ? AsArray(form->Get("/Fields", true)) : nullptr;
    if (!fields) return 0;
    CPDFitemList leaves;
    for (int i = 0; i < fields->GetCount(); ++i) CollectFieldLeaves(fields->GetAt(i), leaves);
    std::set<CPDFvDictionary*> seen;
    for (int i = 0; i < leaves.GetCount(); ++i) {
      CPDFvDictionary* leaf = AsDictionary(leaves.GetAt(i));
      if (leaf && seen.insert(leaf).second && IsSignedSignatureField(leaf)) list.push_back(leaf);
    }
    // Some signers add a signed widget to the page only: it is a signature all the same.
    for (int page = 1; page <= GetPageCount(); ++page) {
      CPDFvDictionary* node = AsDictionary(GetPageObject(page));
      CPDFvArray* annots = node ? AsArray(node->Get("/Annots", true)) : nullptr;
      for (int i = 0; annots && i < annots->GetCount(); ++i) {
        CPDFvDictionary* widget = AsDictionary(annots->GetAt(i));
        if (widget && widget->GetName("/Subtype") == "/Widget" && seen.insert(widget).second &&
            IsSignedSignatureField(widget))
          list.push_back(widget);
      }
    }
  } catch (const std::exception& e) {
    SignatureLog().Write(e.what());
  }
  return static_cast<int>(list.size());
}

bool CPDFViewDoc::HasSignatures() {
  if (m_hasSignatures >= 0) return m_hasSignatures == 1;
  bool found = FileExists(m_sourcePath + ".p7s");
  if (!found && !m_host.fromContainer && GetTrailer()) {
    std::vector<CPDFvDictionary*> fields;
    found = GetSignatureFields(fields) > 0;
  }
  m_hasSignatures = found ? 1 : 0;
  return found;
}

UINT CPDFViewDoc::SignatureErrorText(int error) {
  switch (error) {
    case kSigNotAField:
    case kSigRangeNotArray:
    case kSigRangeCount: return 1161;
    case kSigRangeWrong: return 1162;
    case kSigNoContents: return 1163;
    case kSigSubFilter: return 1253;
    case kSigValueBroken: return 1165;
    default: return 0;
  }
}

const std::string& CPDFViewDoc::GetCutBase() {
  if (m_cutBase.empty()) m_cutBase = GetTempFiles().MakeTempFileName(GetTempDir(), nullptr);
  return m_cutBase;
}

// Whoever verified the last check may still read its files (the verification dialog leaves its
// viewer's check run going): the next check cuts into new ones. The old ones go now, those still
// held open at the close.
void CPDFViewDoc::RetireCutBase() {
  if (m_cutBase.empty()) return;
  m_heldScratch.push_back(m_cutBase + ".p7s");
  m_heldScratch.push_back(m_cutBase);
  m_cutBase.clear();
  std::erase_if(m_heldScratch, [](const std::string& file) {
    if (DeleteFileA(file.c_str())) return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  });
}

void CPDFViewDoc::RemoveScratchFiles() {
  RetireCutBase();
  for (const std::string& file : m_heldScratch) static_cast<void>(DeleteFileA(file.c_str()));
  m_heldScratch.clear();
}

bool CPDFViewDoc::WriteSignatureFile(const std::string& hexText) {
  const std::string path = GetP7sPath();
  if (path.empty()) return false;
  static_cast<void>(DeleteFileA(path.c_str()));
  if (hexText.size() < kMinimumHexText) return false;
  std::string bytes(hexText.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(hexText[2 * i]), low = HexDigit(hexText[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  std::FILE* out = std::fopen(path.c_str(), "wbx");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    static_cast<void>(DeleteFileA(path.c_str()));
    return false;
  }
  return true;
}

int CPDFViewDoc::PrepareSignatureCheck(CPDFvDictionary* field, SignatureCheck& check) {
  check = SignatureCheck();
  try {
    if (!field || field->GetName("/FT") != "/Sig" || !field->HasKey("/V")) return kSigNotAField;
    CPDFvDictionary* value = AsDictionary(field->Get("/V", true));
    if (!value) return kSigNotAField;
    check.fieldName = qem::pdf::PdfTextStringText(field->GetString("/T"));
    check.signerName = qem::pdf::PdfTextStringText(value->GetString("/Name"));
    check.reason = qem::pdf::PdfTextStringText(value->GetString("/Reason"));
    check.subFilter = value->GetName("/SubFilter");
    bool known = false;
    for (const char* name : kSubFilters) known = known || check.subFilter == name;
    if (!known) return kSigSubFilter;
    check.timeStamp = check.subFilter == kTimeStampSubFilter;
    CPDFvItem* rangeItem = value->Get("/ByteRange", true);
    if (!rangeItem) return kSigNotAField;
    CPDFvArray* ranges = AsArray(rangeItem);
    if (!ranges) return kSigRangeNotArray;
    if (ranges->GetCount() != 4) return kSigRangeCount;
    for (int i = 0; i < 4; ++i) {
      CPDFvItem* entry = ranges->GetAt(i);
      if (!entry || entry->ItemType() != PDF_ITEM_NUMERIC) return kSigRangeWrong;
      check.ranges[i] = static_cast<CPDFvNumeric*>(entry)->GetInteger();
    }
    const std::int64_t s1 = check.ranges[0], l1 = check.ranges[1], s2 = check.ranges[2], l2 = check.ranges[3];
    CPDFvFile* file = GetFile();
    if (!file) return kSigRangeWrong;
    CPDFvItem* contents = value->Get("/Contents", true);
    if (!contents || contents->ItemType() != PDF_ITEM_STRING) return kSigNoContents;
    const std::string hex = static_cast<CPDFvString*>(contents)->GetHex();
    if (hex.empty()) return kSigNoContents;
    // The first range starts the file and the hole is exactly this dictionary's /Contents
    // string; what was written after the ranges is judged against the revision they sign.
    std::vector<qem::pdf::CPDFSignatureEntry> signatures;
    const qem::pdf::CPDFSignatureEntry* judged = nullptr;
    if (qem::pdf::ReadSignatures(GetWorkingPath(), signatures, GetPassword()))
      for (const qem::pdf::CPDFSignatureEntry& entry : signatures)
        if (std::equal(std::begin(check.ranges), std::end(check.ranges), std::begin(entry.ranges))) judged = &entry;
    if (!judged || !judged->rangesValid) return kSigRangeWrong;
    if (judged->valueBroken) return kSigValueBroken;
    check.coversWholeFile = judged->coversWholeFile;
    check.laterChanges = judged->changes.verdict;
    check.changeReason = judged->changes.reason;
    check.changeCause = judged->changes.cause;
    check.changeSubject = judged->changes.subject;
    RetireCutBase();
    CFileCutter cutter;
    cutter.sourcePath = GetWorkingPath();
    cutter.targetPath = GetCutBase();
    cutter.AddRange(static_cast<int>(s1), static_cast<int>(l1));
    cutter.AddRange(static_cast<int>(s2), static_cast<int>(l2));
    if (cutter.targetPath.empty() || !cutter.Cut()) return kSigRangeWrong;
    // The value as long as its BER element: the placeholder's zeros are no part of it.
    if (!WriteSignatureFile(judged->value.empty() ? hex : BytesToHex(judged->value))) return kSigNoContents;
    check.cutPath = GetCutBase();
    check.p7sPath = GetP7sPath();
    return 0;
  } catch (const std::exception& e) {
    SignatureLog().Write(e.what());
    return kSigNotAField;
  }
}
