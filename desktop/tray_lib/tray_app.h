// CqemTrayApp: the tray library's module object: its instance, for resources, windows and folder.
#pragma once

#include <string>

#include "platform/os/types.h"

class CqemLanguageDlls;
class CqemTrayLibMgr;
class CqemLog;

class CqemTrayApp final {
 public:
  // The one module object of the library (made on first use, lives until unload).
  static CqemTrayApp& Instance();

  // The module that holds this code: the tray library, or the test program linking its classes.
  HINSTANCE GetModuleInstance() const noexcept { return m_hInstance; }
  // The folder of that module's file, ending in '/'.
  std::string GetModuleFolder() const;
  // The design icons at tray start: loads the design object from the module's folder and asks
  // it for icons 110 to 113 into the manager; throws CqemException "Resource Initialization
  // failed" when one of them is missing.
  void LoadDesignIcons(CqemTrayLibMgr& manager) const;

 private:
  // Trace lines at initialisation and exit (the writer has no file: they reach nowhere).
  CqemTrayApp();
  ~CqemTrayApp();
  HINSTANCE m_hInstance = nullptr;
};

// The library's trace writer: it has no file, so its lines reach nowhere (the last one is kept).
CqemLog& TrayLog();
// The language modules of the library (loaded from its folder when the tray starts).
CqemLanguageDlls& TrayLanguages();
// Makes the module of the user's language (option 2) current; a code without module leaves
// the current one.
void RefreshTrayLanguage() noexcept;
