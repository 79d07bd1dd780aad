// The viewer's path, command-line parts, data mapping, shown-data check and start.
#include "kernel/jobs/viewer_start.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/base/result_codes.h"
#include "core/crypto/crypto_provider.h"
#include "core/crypto/digest_info.h"
#include "kernel/base/kernel_statics.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/file_mapping.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"

namespace {

constexpr DWORD kStillActive = 259;

// The DigestInfo's header (digest algorithm and length) and the digest it ends with; false
// when it has no header of the table or no room for the digest.
bool SplitDigestInfo(const CqemString& base64, CqemString& header, CqemString& digest) {
  CqemString text(base64);
  CqemString decoded;
  if (text.IsEmpty() || decoded.Base64Decode(text) != 1) return false;
  const DWORD id = CqemDigestInfoAlgorithm(decoded, header);
  const CqemDigestInfo* info = id ? CqemFindDigestInfo(id) : nullptr;
  if (!info || decoded.GetLength() < header.GetLength() + info->digestLength) return false;
  return digest.SetBytes(decoded.GetData() + decoded.GetLength() - info->digestLength,
                         info->digestLength) == 1;
}

}  // namespace

CqemString CqemViewerPath() {
  CqemString path = CqemKernelFolder();
  path.Append(platform::ProgramFile("qemView.exe").c_str());
  return path;
}

CqemString CqemViewerWindowSwitch(HWND window) {
  char text[16];
  std::snprintf(text, sizeof text, " /R%08x",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)));
  return CqemString(text);
}

DWORD CqemViewerMapping::Create(const CqemString& data) {
  Release();
  const BYTE* bytes = data.GetData();
  const void* zero = bytes ? std::memchr(bytes, 0, data.GetLength()) : nullptr;
  const DWORD length =
      zero ? static_cast<DWORD>(static_cast<const BYTE*>(zero) - bytes) : data.GetLength();
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  m_hMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, length + 1,
                                  nullptr);
  if (!m_hMapping) return QEM_E_MEMORY;
  m_pView = MapViewOfFile(m_hMapping, FILE_MAP_WRITE, 0, 0, 0);
  if (!m_pView) {
    Release();
    return QEM_E_MEMORY;
  }
  if (length) std::memcpy(m_pView, bytes, length);
  static_cast<BYTE*>(m_pView)[length] = 0;
  m_dwLength = length;
  return QEM_S_OK;
}

void CqemViewerMapping::Release() noexcept {
  if (m_pView) static_cast<void>(UnmapViewOfFile(m_pView));
  if (m_hMapping) static_cast<void>(CloseHandle(m_hMapping));
  m_pView = nullptr;
  m_hMapping = nullptr;
  m_dwLength = 0;
}

CqemString CqemViewerMapping::Switches() const {
  char text[64];
  std::snprintf(text, sizeof text, " -SMN=%u -SMX=%llu", static_cast<unsigned>(m_dwLength),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_hMapping)));
  return CqemString(text);
}

CqemShownDigest CqemCheckShownFile(const CqemString& digestInfoBase64, const CqemString& file) {
  CqemString header, expected, computed;
  if (!SplitDigestInfo(digestInfoBase64, header, expected)) return CqemShownDigest::NoCheck;
  if (file.IsEmpty() ||
      !CqemSucceeded(CqemCryptoProvider::Instance().DigestFile(file.GetText(), -1, -1, header,
                                                               computed)))
    return CqemShownDigest::Differs;
  return CqemSucceeded(computed.IsEqual(expected)) ? CqemShownDigest::Matches : CqemShownDigest::Differs;
}

CqemShownDigest CqemCheckShownData(const CqemString& digestInfoBase64, const CqemString& data) {
  CqemString header, expected, computed;
  if (!SplitDigestInfo(digestInfoBase64, header, expected)) return CqemShownDigest::NoCheck;
  if (!CqemSucceeded(CqemCryptoProvider::Instance().DigestByAlgorithmDer(data, header, computed)))
    return CqemShownDigest::Differs;
  return CqemSucceeded(computed.IsEqual(expected)) ? CqemShownDigest::Matches : CqemShownDigest::Differs;
}

void CqemBroadcastViewerAlert() noexcept {
  static_cast<void>(
      PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(kQemAlertMessageName), 0, 0));
}

bool CqemStartViewer(const CqemString& commandLine, HANDLE& process, HANDLE& thread) noexcept {
  process = thread = nullptr;
  CqemString line(commandLine);  // CreateProcessA may write into its command line
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, const_cast<char*>(line.GetText()), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &started))
    return false;
  process = started.hProcess;
  thread = started.hThread;
  return true;
}

DWORD CqemPollViewerExit(HANDLE process, DWORD pollMs) noexcept {
  DWORD code = kStillActive;
  for (;;) {
    DWORD read = 0;
    if (!GetExitCodeProcess(process, &read)) return code;
    code = read;
    if (code != kStillActive) return code;
    // The handle is signalled when the process ends, so the next read comes at once then.
    static_cast<void>(WaitForSingleObject(process, pollMs));
  }
}
