// qemTray: the local server of Quillbox.TrayO. CqemTrayServer forwards each IqemTraySvr method
// to the tray library beside the program; CqemTrayExeModule runs the program: registration,
// the class object, the message loop and the shutdown monitor.
//
// The server's one thread is the QApplication's: the COM calls, the library's windows, icons,
// menus and the animation timer all run there. The monitor thread touches only the two events,
// the activity flag, the lock count and a posted WM_QUIT.
#pragma once

#include <atomic>
#include <string>

#include "kernel/base/tray_interface.h"
#include "platform/automation/dispatch_object.h"
#include "platform/os/types.h"

inline constexpr DWORD kTrayGraceMs = 5000;

class CqemTrayServer final : public platform::DispatchObject, public IqemTraySvr {
 public:
  CqemTrayServer();

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* p) override { return DispatchObject::GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override {
    return DispatchObject::GetTypeInfo(i, l, p);
  }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return DispatchObject::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                 UINT* u) override {
    return DispatchObject::Invoke(d, r, l, f, p, v, e, u);
  }

  HRESULT setActiveWindow(LONG window) override;
  HRESULT qemHideChipIcon(BSTR reader) override;
  HRESULT qemAddChipMenuItem(BSTR reader, LONG textId, LONG commandId) override;
  HRESULT qemAddSEMMenuItem(LONG textId, LONG commandId) override;
  HRESULT qemSetDsgnColors(LONG first, LONG second) override;
  HRESULT qemStopSEMRotation() override;
  HRESULT qemStartSEMRotation() override;
  HRESULT qemMMVAlert(BSTR toolTip, BSTR text, BSTR headline) override;
  HRESULT qemSetSEMWindow(LONG window) override;
  HRESULT qemCardUnknown(BSTR reader, LONG value) override;
  HRESULT qemCardIdentify(BSTR reader, LONG value) override;
  HRESULT qemCardActive(BSTR reader, LONG value) override;
  HRESULT qemCardPresent(BSTR reader, LONG value) override;
  HRESULT qemCardIdentified(BSTR reader, BSTR cardName, LONG value) override;
  HRESULT qemCardAbsent(BSTR reader, LONG value) override;
  HRESULT qemAddChipTray(BSTR reader, LONG sourceId) override;
  HRESULT qemStartTrayApplication(LONG mode) override;
  HRESULT qemStopTrayApplication() override;
  HRESULT qemShowInfoDialog(LONG textId) override;
  HRESULT qemHideInfoDialog() override;

  // The kernel window every object of the process shares (qemSetSEMWindow).
  static HWND KernelWindow() noexcept;

 private:
  // Stops the tray when this object had bound the library.
  ~CqemTrayServer() override;
  // Binds the library once (its eighteen exports); false while it or an export is missing.
  bool Bind() noexcept;
  template <class Fn>
  Fn Export(int index) const noexcept {
    return reinterpret_cast<Fn>(m_exports[index]);
  }
  template <class Work>
  HRESULT Forward(Work&& work) noexcept;

  HMODULE m_hLibrary = nullptr;
  void* m_exports[18] = {};
};

class CqemTrayExeModule final {
 public:
  // The program's run for the command line after its name; the exit code.
  static int Run(const std::string& commandLine);
  // The tray library was stopped, and a stopped library starts nothing again in this process:
  // the class is withdrawn so that a later client (a restarted kernel) starts a fresh server
  // instead of reaching this one in its grace time. The server still ends after its clients.
  static void WithdrawClass() noexcept;
};
