// The kernel library's dialogs, installed into the kernel's hooks when the library loads: the
// design read at start-up, the about box, the export's save dialog, the PIN job worker, and the
// tray told of each dialog's window.
#pragma once

// Installs them; Remove takes them out again (before the library unloads).
void CqemInstallKernelDialogs() noexcept;
void CqemRemoveKernelDialogs() noexcept;
