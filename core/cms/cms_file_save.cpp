// CqemCmsFile: saving the signature document (attached or detached) and its content.
#include "core/cms/cms_file.h"

#include <string>

#include "core/base/result_codes.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/path.h"
#include "platform/os/replacement_file.h"

namespace {

constexpr DWORD kModeAttached = 2;             // top bits 10
constexpr DWORD kModeContentAndSignature = 3;  // top bits 11

// The target's one temporary file (platform/os/replacement_file.h), renamed over it at the end,
// so the target is either the old file or the complete new one, and a writer killed on the way
// leaves at most that file; removed when it closes unless Commit placed it.
class TempBeside final {
 public:
  TempBeside() = default;
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;
  ~TempBeside() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  }

  // Creates it, empty and held for this writer. 0x21000001 or the last-error status.
  DWORD Open(const CqemString& target) {
    m_hFile = CreateReplacementFileA(target.GetText());
    return m_hFile == INVALID_HANDLE_VALUE ? CqemLastErrorStatus() : QEM_S_OK;
  }
  HANDLE GetHandle() const noexcept { return m_hFile; }
  // Its name, for a writer that opens it again in place (never one that replaces it).
  std::string GetName() const {
    std::string name(GetReplacementFileNameA(m_hFile, nullptr, 0), '\0');
    if (name.empty()) return name;
    name.resize(GetReplacementFileNameA(m_hFile, name.data(), static_cast<DWORD>(name.size())));
    return name;
  }

  // Flushes it and renames it over the target. 0x21000001 or the last-error status.
  DWORD Commit() { return CommitReplacementFile(m_hFile) ? QEM_S_OK : CqemLastErrorStatus(); }

 private:
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// Whether path names the file the content is read from.
bool IsContentFile(const CqemCmsContent& content, const CqemString& path) {
  if (content.m_bKind != CqemCmsContent::kFile || content.m_data.IsEmpty()) return false;
  return platform::IsSamePath(
      std::string_view(content.m_data.GetText(), content.m_data.GetLength()),
      std::string_view(path.GetText(), path.GetLength()));
}

// The signature document into a temporary file renamed over target.
DWORD WriteSignature(const CqemSignedData& signedData, const CqemString& target, BOOL detached) {
  TempBeside temp;
  const DWORD result = temp.Open(target);
  if (result != QEM_S_OK) return result;
  const DWORD written = signedData.WriteDer(temp.GetHandle(), detached);
  if (written != 1) return written;
  return temp.Commit();
}

}  // namespace

DWORD CqemCmsFile::Save(const CqemString& targetPath, const CqemString* signaturePath, DWORD mode) {
  const DWORD topBits = mode >> 30;
  const CqemCmsContent& content = m_signedData.m_content;
  if (!signaturePath || topBits == kModeAttached) {
    if (targetPath.IsEmpty()) return QEM_E_INVALID_PARAMETER;
    // The content would be read from the file being replaced.
    if (IsContentFile(content, targetPath)) return QEM_E_INVALID_PARAMETER;
    return WriteSignature(m_signedData, targetPath, FALSE);
  }

  DWORD result = QEM_E_INVALID_PARAMETER;  // nothing asked to be written
  if (topBits == kModeContentAndSignature) {
    if (targetPath.IsEmpty() || IsContentFile(content, targetPath)) return QEM_E_INVALID_PARAMETER;
    if (content.m_bKind == CqemCmsContent::kMemory) {
      // SaveFile replaces the target through its temporary file itself.
      result = content.SaveContent(targetPath.GetText(), CREATE_ALWAYS);
    } else {
      TempBeside temp;
      result = temp.Open(targetPath);
      if (result == QEM_S_OK) result = content.SaveContent(temp.GetName().c_str(), CREATE_ALWAYS);
      if (result == QEM_S_OK) result = temp.Commit();
    }
    if (result != QEM_S_OK) return result;
  }
  if (signaturePath->IsEmpty()) return result;
  if (IsContentFile(content, *signaturePath)) return QEM_E_INVALID_PARAMETER;
  return WriteSignature(m_signedData, *signaturePath, TRUE);
}
