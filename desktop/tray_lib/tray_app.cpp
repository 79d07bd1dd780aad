// The module object: the instance is that of the file holding this code.
#include "desktop/tray_lib/tray_app.h"

#include "core/base/log.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "desktop/tray_lib/design.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "platform/os/library.h"

// Finds the module this code lies in and holds the library's shared objects, each built on first
// call. The module object writes to the log in its constructor, so the log is complete before it
// and is destroyed after it.
CqemTrayApp& CqemTrayApp::Instance() {
  static CqemTrayApp app;
  return app;
}

CqemTrayApp::CqemTrayApp() {
  HMODULE self = nullptr;
  // A function's address identifies the module; its reference count stays unchanged, so no handle
  // needs freeing.
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&CqemTrayApp::Instance), &self))
    m_hInstance = self;
  TrayLog().WriteLine("InitInstance Varentek Tray");
}

CqemTrayApp::~CqemTrayApp() { TrayLog().WriteLine("ExitInstance Varentek Tray"); }

std::string CqemTrayApp::GetModuleFolder() const {
  const std::string path = platform::ModulePath(m_hInstance);
  // "/a/b.so" gives "/a/"; without a slash, npos + 1 wraps to 0 and the result is empty.
  return path.substr(0, path.find_last_of('/') + 1);
}

void CqemTrayApp::LoadDesignIcons(CqemTrayLibMgr& manager) const {
  CqemDesign& design = CqemDesign::Instance();
  design.Load();
  manager.LoadDesignIcons(design);
}

CqemLog& TrayLog() {
  static CqemLog log;
  return log;
}

CqemLanguageDlls& TrayLanguages() {
  static CqemLanguageDlls languages;
  return languages;
}

void RefreshTrayLanguage() noexcept {
  CqemString code;
  if (CqemSucceeded(CqemGetOptionsClient().GetString(2, code)) && !code.IsEmpty())
    static_cast<void>(TrayLanguages().SelectLanguage(std::string(code.GetText(), code.GetLength()).c_str()));
}
