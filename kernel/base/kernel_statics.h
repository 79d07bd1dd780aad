// The kernel library's static objects, built on first use and destroyed when it is unloaded.
//
// In order of construction: the log, the kernel object, the four host interface objects with
// their tokens, the main window object and the fixed-module binders (destroyed first, so a
// module's finalize still reaches the host interfaces).
#pragma once

#include "core/base/byte_string.h"
#include "core/base/log.h"
#include "platform/os/types.h"

class CqemSEM;
class CqemKernelWindow;
class CqemFixedModules;

CqemLog& CqemKernelLog();
CqemSEM& CqemKernel();
CqemKernelWindow& CqemKernelMainWindow();
CqemFixedModules& CqemKernelFixedModules();
// The handle of the kernel's main window (CqemKernelMainWindow().GetHandle()), for the layers
// below the window's.
HWND CqemKernelWindowHandle() noexcept;

// The number handed to modules for a host interface: data ids 0xF0010001 (job), 0xF0010002
// (token), 0xF0010003 (reserved) and 0xF0010004 (card); 0 for other ids. Each maps back to
// its object (CqemFindModule) while the library is loaded.
DWORD CqemHostInterfaceToken(DWORD dataId) noexcept;

// The folder of the kernel library, with its trailing separator.
CqemString CqemKernelFolder();
