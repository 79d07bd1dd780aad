// The kernel library's dialogs, filled into the kernel's one table of UI hooks
// (kernel/base/ui_hooks.h) when the library loads, and the tray told of each dialog's window.
#pragma once

// Installs them; Remove takes them out again (before the library unloads).
void CqemInstallKernelDialogs() noexcept;
void CqemRemoveKernelDialogs() noexcept;
