// The kernel library's load and unload: its dialogs are installed, and the Qt libraries they
// link stay loaded for the process's life.
//
// The kernel library itself unloads (a stopped kernel only recovers that way), but Qt cannot
// be unloaded and loaded again in one process; the control library (and through it Qt's
// Widgets, Gui and Core) and the window layer's Qt part are therefore pinned at the first load.
// Nothing of the kernel library stays registered with Qt after its dialogs have closed.
//
// The library's data files (the algorithm catalogue, the OID names, the CA list) are read only
// when the module signature checker of the kernel's own folder accepts them.
#include <memory>
#include <string>

#include "core/base/guard.h"
#include "core/config/signed_data_files.h"
#include "core/ident/data_files.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "platform/os/library.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/message_pump.h"

namespace {

void Pin(const void* address) noexcept {
  HMODULE module = nullptr;
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      static_cast<LPCSTR>(address), &module));
}

// The folder of this library's own file, with its separator; empty when it cannot be told.
std::string OwnFolder() {
  const std::string file = platform::ModulePathOfAddress(reinterpret_cast<const void*>(&OwnFolder));
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

struct CqemKernelLibrary {
  CqemKernelLibrary() noexcept {
    Pin(reinterpret_cast<const void*>(&CqemSetControlText));
    Pin(reinterpret_cast<const void*>(&platform::ui::InstallQtMessagePump));
    CqemInstallKernelDialogs();
    try {
      const std::string folder = OwnFolder();
      // Without its own folder the kernel keeps the default, which refuses every data file.
      if (!folder.empty()) {
        m_dataFiles = std::make_unique<CqemSignedDataFiles>(folder.c_str());
        CqemSetDataFiles(m_dataFiles.get());
      }
    } catch (...) {
      qem::NoteCaught(__func__);
      m_dataFiles.reset();
    }
  }
  ~CqemKernelLibrary() {
    CqemSetDataFiles(nullptr);
    CqemRemoveKernelDialogs();
  }
  std::unique_ptr<CqemSignedDataFiles> m_dataFiles;
};

const CqemKernelLibrary g_library;

}  // namespace
