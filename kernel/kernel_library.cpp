// The kernel library's load and unload: its dialogs are installed, and the Qt libraries they
// link stay loaded for the process's life.
//
// The kernel library itself unloads (a stopped kernel only recovers that way), but Qt cannot
// be unloaded and loaded again in one process; the control library (and through it Qt's
// Widgets, Gui and Core) and the window layer's Qt part are therefore pinned at the first load.
// Nothing of the kernel library stays registered with Qt after its dialogs have closed.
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

struct CqemKernelLibrary {
  CqemKernelLibrary() noexcept {
    Pin(reinterpret_cast<const void*>(&CqemSetControlText));
    Pin(reinterpret_cast<const void*>(&platform::ui::InstallQtMessagePump));
    CqemInstallKernelDialogs();
  }
  ~CqemKernelLibrary() { CqemRemoveKernelDialogs(); }
};

const CqemKernelLibrary g_library;

}  // namespace
