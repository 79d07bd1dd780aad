// File kinds: content first, then companions in the same folder, then the name.
#include "connector/connection/file_identification.h"

#include <string>
#include <string_view>

#include "core/base/file.h"
#include "core/base/result_codes.h"
#include "core/cms/file_kind.h"
#include "platform/os/find_file.h"

namespace {

// Finds a file's kind from its content, then from files beside it, then from its name.
// IdentifyFileKind reads the content, ORs in a flag for each companion found, and lets KindByName
// judge last; that step compares the whole value, so once a companion flag is set the name no
// longer counts. Companions are judged by their own content through ContentKind, never by
// KindByName. The ending tests fold only the ASCII letters of the file name, so the endings passed
// in must be lower case.
bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (size_t i = 0; i < ending.size(); ++i) {
    const char a = name[name.size() - ending.size() + i];
    const char lower = (a >= 'A' && a <= 'Z') ? char(a - 'A' + 'a') : a;
    if (lower != ending[i]) return false;
  }
  return true;
}

// The content kind of a file by name; 1 when it cannot be read.
DWORD ContentKind(const std::string& path) {
  CqemFile file;
  // Preset because the reader's status is dropped below; a file that cannot be identified then
  // simply fails the caller's test.
  DWORD kind = kCqemFileUnknown;
  if (file.Open(path.c_str(), 0) != QEM_S_OK) return kCqemFileUnknown;
  (void)CqemIdentifyFileKind(file, &kind);
  file.Close();
  return kind;
}

// Length of the folder part with its separator, or 0 for a bare name: "/a/b.txt" gives 3. Both
// slash styles count.
size_t FolderEnd(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The first entry base + ".*" that is base plus exactly one extension and whose kind passes.
template <class Accept>
bool FindCompanion(const std::string& self, const std::string& base, Accept&& accept,
                   CqemString& companion, DWORD* kindOut) {
  const std::string folder = base.substr(0, FolderEnd(base));
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA((base + ".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool hit = false;
  // A continue in this loop jumps to the condition, so a rejected entry still advances the search;
  // a hit stops it before the next entry is fetched.
  do {
    // The search returns bare file names, so the folder is put back before comparing with self and
    // base.
    const std::string candidate = folder + found.cFileName;
    // With base "/a/doc" the pattern also finds "/a/doc.pdf" itself, which must not become its own
    // companion. The size test drops a name with nothing after the dot.
    if (candidate == self || candidate.size() <= base.size() + 1) continue;
    if (candidate.compare(0, base.size(), base) != 0 || candidate[base.size()] != '.') continue;
    const std::string extension = candidate.substr(base.size() + 1);
    if (extension.find('.') != std::string::npos) continue;  // one extension added, no more
    // Opens and reads the candidate, so it comes after the cheaper name tests.
    const DWORD kind = ContentKind(candidate);
    if (!accept(kind)) continue;
    companion.SetText(candidate.c_str());
    if (kindOut) *kindOut = kind;
    hit = true;
  } while (!hit && FindNextFileA(search, &found));
  FindClose(search);
  return hit;
}

// The longer ending has to be tested first: a name in ".dss.xml" also ends in ".xml" and would
// otherwise become plain XML. A text file with none of these endings stays text.
void KindByName(const std::string& name, DWORD& kind) {
  if (kind == kCqemFileUnknown) {
    if (EndsWithNoCase(name, ".crl")) kind = kCqemFilePemCrl;
    else if (EndsWithNoCase(name, ".cer") || EndsWithNoCase(name, ".crt")) kind = kCqemFilePemCertificate;
    else if (EndsWithNoCase(name, ".ors")) kind = kCqemKindOcspResponse;
    else if (EndsWithNoCase(name, ".tsr")) kind = kCqemKindTimeStamp;
    else if (EndsWithNoCase(name, ".dss.xml")) kind = kCqemKindDetachedSignature;
    else if (EndsWithNoCase(name, ".dsm.xml") || EndsWithNoCase(name, ".xml")) kind = kCqemKindXml;
  } else if (kind == kCqemFileText) {
    if (EndsWithNoCase(name, ".dss.xml")) kind = kCqemKindDetachedSignature;
    else if (EndsWithNoCase(name, ".dsm.xml") || EndsWithNoCase(name, ".xml")) kind = kCqemKindXml;
  }
}

}  // namespace

DWORD FindDetachedSignatureFile(const char* fileName, CqemString& companion, DWORD* kind) {
  if (!fileName) return 0;
  const std::string self(fileName);
  const auto signatureOrStamp = [](DWORD k) {
    return k == kCqemKindDetachedSignature || k == kCqemKindTimeStamp;
  };
  if (FindCompanion(self, self, signatureOrStamp, companion, kind)) return QEM_S_OK;
  if (EndsWithNoCase(self, ".tsr") || EndsWithNoCase(self, ".p7m")) return 0;
  const size_t dot = self.find_last_of('.');
  // A dot inside the folder part is no extension: in "/a.b/file" the dot is at 2 and the name
  // starts at 5.
  if (dot == std::string::npos || dot < FolderEnd(self)) return 0;
  const auto signature = [](DWORD k) { return k == kCqemKindDetachedSignature; };
  return FindCompanion(self, self.substr(0, dot), signature, companion, kind) ? QEM_S_OK : 0;
}

DWORD FindTimeStampFile(const char* fileName, CqemString& companion, DWORD* kind) {
  if (!fileName) return 0;
  const std::string wanted = std::string(fileName) + ".tsr";
  // Looks at this one name without searching the folder; a missing file reads as unknown and gives
  // 0.
  if (ContentKind(wanted) != kCqemKindTimeStamp) return 0;
  companion.SetText(wanted.c_str());
  if (kind) *kind = kCqemKindTimeStamp;
  return QEM_S_OK;
}

DWORD IdentifyFileKind(const char* fileName, DWORD* kind) {
  if (!kind) return QEM_E_INVALID_PARAMETER;
  CqemFile file;
  const DWORD opened = file.Open(fileName, 0);
  if (opened != QEM_S_OK) return opened;
  const DWORD status = CqemIdentifyFileKind(file, kind);
  file.Close();
  // When the reader fails, neither companions nor the name are consulted and its status goes back
  // as it is.
  if (CqemSucceeded(status)) {
    CqemString companion;
    if (FindDetachedSignatureFile(fileName, companion, nullptr) == QEM_S_OK)
      *kind |= kCqemKindDetachedSignature;
    if (FindTimeStampFile(fileName, companion, nullptr) == QEM_S_OK) *kind |= kCqemKindTimeStamp;
    KindByName(fileName, *kind);
  }
  return status;
}
