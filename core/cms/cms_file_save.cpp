// CqemCmsFile: saving the signature document (attached or detached) and its content.
#include "core/cms/cms_file.h"

#include <string>

#include "core/base/result_codes.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/path.h"

namespace {

constexpr DWORD kModeAttached = 2;         // top bits 10
constexpr DWORD kModeContentAndSignature = 3;  // top bits 11

// A file written beside its target and renamed over it at the end, so the target is either
// the old file or the complete new one; deleted unless Commit renamed it.
class TempBeside final {
 public:
  TempBeside() = default;
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;
  ~TempBeside() {
    CloseHandleIfOpen();
    if (!m_name.IsEmpty()) DeleteFileA(m_name.GetText());
  }

  // Creates the temporary file in the target's folder. 0x21000001 or the last-error status.
  DWORD Create(const CqemString& target) {
    const std::string path(target.GetText(), target.GetLength());
    const std::size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
    m_name.SetText(folder.c_str());
    const DWORD made = m_name.SetTempFileName("/qem");
    if (made != QEM_S_OK) {
      m_name.Free();
      return made;
    }
    return QEM_S_OK;
  }
  // Opens it for writing (truncated). 0x21000001 or the last-error status.
  DWORD Open() {
    m_hFile = CreateFileA(m_name.GetText(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    return m_hFile == INVALID_HANDLE_VALUE ? CqemLastErrorStatus() : QEM_S_OK;
  }
  HANDLE GetHandle() const noexcept { return m_hFile; }
  const CqemString& GetName() const noexcept { return m_name; }

  // Flushes, closes and renames the file over the target. 0x21000001 or the last-error status.
  DWORD Commit(const CqemString& target) {
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile)) return CqemLastErrorStatus();
    if (!CloseHandleIfOpen()) return CqemLastErrorStatus();
    if (!MoveFileExA(m_name.GetText(), target.GetText(), MOVEFILE_REPLACE_EXISTING)) return CqemLastErrorStatus();
    m_name.Free();
    return QEM_S_OK;
  }

 private:
  bool CloseHandleIfOpen() {
    if (m_hFile == INVALID_HANDLE_VALUE) return true;
    const BOOL closed = CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

  CqemString m_name;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// Whether path names the file the content is read from.
bool IsContentFile(const CqemCmsContent& content, const CqemString& path) {
  if (content.m_bKind != CqemCmsContent::kFile || content.m_data.IsEmpty()) return false;
  return platform::IsSamePath(std::string_view(content.m_data.GetText(), content.m_data.GetLength()),
                              std::string_view(path.GetText(), path.GetLength()));
}

// The signature document into a temporary file renamed over target.
DWORD WriteSignature(const CqemSignedData& signedData, const CqemString& target, BOOL detached) {
  TempBeside temp;
  DWORD result = temp.Create(target);
  if (result == QEM_S_OK) result = temp.Open();
  if (result != QEM_S_OK) return result;
  const DWORD written = signedData.WriteDer(temp.GetHandle(), detached);
  if (written != 1) return written;
  return temp.Commit(target);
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
    TempBeside temp;
    result = temp.Create(targetPath);
    if (result == QEM_S_OK) result = content.SaveContent(temp.GetName().GetText(), CREATE_ALWAYS);
    if (result == QEM_S_OK) result = temp.Commit(targetPath);
    if (result != QEM_S_OK) return result;
  }
  if (signaturePath->IsEmpty()) return result;
  if (IsContentFile(content, *signaturePath)) return QEM_E_INVALID_PARAMETER;
  return WriteSignature(m_signedData, *signaturePath, TRUE);
}
