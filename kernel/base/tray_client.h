// CqemTrayClient: the kernel's one way to the tray, in one of two modes chosen at construction:
// the COM object Quillbox.TrayO (mode byte 0) or the tray library qemTrayLib from the kernel's
// folder (any other mode byte). The slots keep the tray's order; each answers the COM method's
// HRESULT, or 0 in library mode and after an exception inside the tray call; the five slots a
// job calls on its way (SetActiveWindow, StopRotation, StartRotation, ShowInformation,
// HideInformation) are posted to a tray of another process and answer 0 once sent, or the
// connection's error, without waiting for the tray. Texts come in wide;
// the COM object gets them as BSTRs of the same text, the library as UTF-8 (null stays null).
#pragma once

#include <initializer_list>
#include <memory>

#include "core/base/byte_string.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

class IqemTraySvr;

class CqemTrayClient {
 public:
  // The library is looked for in folder (with its separator); by default the kernel's.
  explicit CqemTrayClient(BYTE mode, const char* folder = nullptr);
  // Releases the object; in library mode calls qemStopTray once more and frees the library.
  virtual ~CqemTrayClient();
  CqemTrayClient(const CqemTrayClient&) = delete;
  CqemTrayClient& operator=(const CqemTrayClient&) = delete;

  // COM mode: the object's creation HRESULT. Library mode: 0x21000001 (also when loaded
  // already: it is loaded once), or 0xE100FFFF when the library or any of the eighteen exports
  // is missing; the library is freed then, and the COM object is not tried instead.
  DWORD Connect() noexcept;

  virtual LONG SetActiveWindow(HWND window) noexcept;  // library: no export, 0
  virtual LONG HideChipIcon(const WCHAR* reader) noexcept;
  virtual LONG AddChipMenuItem(const WCHAR* reader, LONG textId, LONG commandId) noexcept;
  virtual LONG AddSEMMenuItem(LONG textId, LONG commandId) noexcept;
  virtual LONG SetDsgnColors(LONG first, LONG second) noexcept;
  virtual LONG StopRotation() noexcept;
  virtual LONG StartRotation() noexcept;
  virtual LONG MMVAlert(const WCHAR* toolTip, const WCHAR* text, const WCHAR* headline) noexcept;
  // COM: qemSetSEMWindow with the kernel window (the kernel's, not the argument). Library: a
  // window of the kernel window's class is remembered for qemStartTray, any other is ignored.
  virtual LONG SetKernelWindow(HWND window) noexcept;
  virtual LONG CardUnknown(const WCHAR* reader, LONG value) noexcept;
  virtual LONG CardIdentify(const WCHAR* reader, LONG value) noexcept;
  virtual LONG CardActive(const WCHAR* reader, LONG value) noexcept;
  virtual LONG CardPresent(const WCHAR* reader, LONG value) noexcept;
  virtual LONG CardIdentified(const WCHAR* reader, const WCHAR* cardName, LONG value) noexcept;
  virtual LONG CardAbsent(const WCHAR* reader, LONG value) noexcept;
  virtual LONG AddChipTray(const WCHAR* reader, LONG sourceId) noexcept;
  // COM: qemStartTrayApplication with the mode byte; library: qemStartTray with the remembered
  // kernel window and the mode byte.
  virtual LONG Start() noexcept;
  virtual LONG Stop() noexcept;
  virtual LONG ShowInformation(LONG textId) noexcept;
  virtual LONG HideInformation() noexcept;

  bool IsLibraryMode() const noexcept { return m_bMode != 0; }
  HWND KernelWindow() const noexcept { return m_hKernelWindow; }

 private:
  template <class Com, class Library>
  LONG Forward(Com&& com, Library&& library) noexcept;
  // A slot whose answer nobody reads: posted to a tray object of another process (0 once
  // written), else forwarded.
  template <class Com, class Library>
  LONG Posted(DISPID id, std::initializer_list<VARIANT> args, Com&& com, Library&& library) noexcept;

  platform::ComPtr<IqemTraySvr> m_pTray;
  BYTE m_bMode;
  void* m_exports[18] = {};
  HWND m_hKernelWindow = nullptr;
  HMODULE m_hLibrary = nullptr;
  CqemString m_strFolder;
};

// The kernel's tray client; null until start-up binds one.
CqemTrayClient* CqemKernelTray() noexcept;
// Hands the kernel its tray client (null: none); the one before is destroyed.
void CqemSetKernelTray(std::unique_ptr<CqemTrayClient> tray) noexcept;
