// Signature files by name, listed with FindFirstFileA and told apart by their CMS kind.
#include "core/cms/signature_file.h"

#include "core/base/path.h"
#include "core/base/result_codes.h"
#include "core/cms/content_type.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"

namespace {

// Closes a search handle on every path.
class FindHandle final {
 public:
  explicit FindHandle(HANDLE handle) : m_handle(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle);
  }
  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// Looks at every file named stem + ".*" beside the document: the first that is exactly stem
// plus its own extension and of an accepted kind is the answer.
bool SearchBeside(const CqemString& document, const CqemString& stem, bool acceptTimeStamps,
                  CqemString& found, LONG* kind) {
  CqemString folder;
  if (CqemGetPathFolder(document, folder) == QEM_E_INVALID_PARAMETER) return false;
  CqemString pattern(stem);
  pattern.Append(".*");

  WIN32_FIND_DATAA data{};
  FindHandle search(FindFirstFileA(pattern.GetText(), &data));
  if (search.Get() == INVALID_HANDLE_VALUE) return false;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    CqemString candidate(folder);
    candidate.Append(data.cFileName);
    // The name first (no file is opened for it): "a.pdf.x.p7s" also matches the pattern but
    // belongs to another document, and the document itself is one of the names listed.
    CqemString extension;
    if (!CqemSucceeded(CqemPath::GetExtension(candidate, extension))) continue;
    const CqemString expected = CqemStringConcat(stem, extension);
    if (!candidate.IsEqual(expected)) continue;
    if (CqemIsSamePath(candidate, document) == 0) continue;
    LONG candidateKind = 0;
    if (!CqemSucceeded(CqemReadFileInfo(candidate, &candidateKind))) continue;
    if (candidateKind != kCqemCmsDetachedSignature &&
        !(acceptTimeStamps && candidateKind == kCqemCmsTimeStampToken))
      continue;
    found = candidate;
    if (kind) *kind = candidateKind;
    return true;
  } while (FindNextFileA(search.Get(), &data));
  return false;
}

}  // namespace

DWORD CqemReadFileInfo(const CqemString& path, LONG* kind) {
  if (!kind) return QEM_E_INVALID_PARAMETER;
  const HANDLE file = CreateFileA(path.GetText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CqemLastErrorStatus();
  const DWORD rc = CqemDetectCmsTypeOfHandle(file, kind);
  CloseHandle(file);
  return rc;
}

DWORD CqemFindSignatureFile(const CqemString& document, CqemString& found, LONG* kind) {
  found.Free();
  if (document.IsEmpty()) return 0;
  if (SearchBeside(document, document, true, found, kind)) return QEM_S_OK;
  if (document.EndsWithNoCase(".tsr") || document.EndsWithNoCase(".p7m")) return 0;
  CqemString stem;
  if (!CqemSucceeded(CqemGetPathWithoutExtension(document, stem))) return 0;
  if (SearchBeside(document, stem, false, found, kind)) return QEM_S_OK;
  return 0;
}
