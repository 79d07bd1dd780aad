// The viewer qemView as the kernel starts it: its path, the command lines of its runs, the data
// handed over in an inherited mapping, the check that shown data is what will be signed, and
// the start itself.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// The viewer program beside the kernel library, without quotes.
CqemString CqemViewerPath();

// The window handle as the viewer's "/R" switch carries it: " /R" and 8 lower-case hex digits.
CqemString CqemViewerWindowSwitch(HWND window);

// An unnamed, inheritable, read-write mapping one byte longer than the data's text (the bytes
// up to the first zero byte), holding that text and a zero byte. The view and the handle are
// released with the object.
class CqemViewerMapping final {
 public:
  CqemViewerMapping() = default;
  ~CqemViewerMapping() { Release(); }
  CqemViewerMapping(const CqemViewerMapping&) = delete;
  CqemViewerMapping& operator=(const CqemViewerMapping&) = delete;

  // 0x21000001; 0xE100FFFA when the mapping or its view cannot be made (nothing kept).
  DWORD Create(const CqemString& data);
  void Release() noexcept;

  DWORD Length() const noexcept { return m_dwLength; }  // without the zero byte
  HANDLE Handle() const noexcept { return m_hMapping; }
  // " -SMN=<length> -SMX=<handle>", both in decimal.
  CqemString Switches() const;

 private:
  HANDLE m_hMapping = nullptr;
  void* m_pView = nullptr;
  DWORD m_dwLength = 0;
};

// Whether shown data is the data of a DigestInfo (base64 text; its header picks SHA-1, SHA-224,
// SHA-256, SHA-384, SHA-512 or RIPEMD-160; the digest is its last bytes), computed through the
// kernel's crypto provider over a file or over bytes.
enum class CqemShownDigest {
  NoCheck,   // no DigestInfo, or a header outside the table (or data no longer than it)
  Matches,
  Differs,   // also: the digest could not be computed
};
CqemShownDigest CqemCheckShownFile(const CqemString& digestInfoBase64, const CqemString& file);
CqemShownDigest CqemCheckShownData(const CqemString& digestInfoBase64, const CqemString& data);

// Posts the kernel's alert message qemSEM_MMv_Alert (both parameters 0) to every top-level
// window; the kernel goes on.
void CqemBroadcastViewerAlert() noexcept;

// Starts the command line (CreateProcessA with handle inheritance, no flags, the caller's
// environment and folder): true with the process and thread handles, which the caller closes.
bool CqemStartViewer(const CqemString& commandLine, HANDLE& process, HANDLE& thread) noexcept;

// Waits for the process, reading its exit code at least every pollMs while it reports 259:
// the last code read (259 when it could not be read at all). The handle stays open.
DWORD CqemPollViewerExit(HANDLE process, DWORD pollMs = 1000) noexcept;
