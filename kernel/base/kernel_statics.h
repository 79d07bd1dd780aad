// The kernel library's static objects, built on first use and destroyed when it is unloaded.
//
// In order of construction: the log, the kernel object, the four host interface objects with
// their tokens, the main window object and the fixed-module binders (destroyed first, so a
// module's finalize still reaches the host interfaces). One holder of the base
// (kernel_statics.cpp) keeps them; the host interfaces and the window are the frame's, built
// into it through kernel_frame_parts.h (the main window object: kernel/frame/kernel_window.h).
#pragma once

#include "core/base/byte_string.h"
#include "core/base/log.h"
#include "platform/os/types.h"

class CqemSEM;
class CqemFixedModules;

CqemLog& CqemKernelLog();
CqemSEM& CqemKernel();
CqemFixedModules& CqemKernelFixedModules();
// The handle of the kernel's main window (CqemKernelMainWindow().GetHandle()), for the layers
// below the window's; null without the frame.
HWND CqemKernelWindowHandle() noexcept;

// The number handed to modules for a host interface: data ids 0xF0010001 (job), 0xF0010002
// (token), 0xF0010003 (reserved) and 0xF0010004 (card); 0 for other ids and without the
// frame. Each maps back to its object (CqemFindModule) while the library is loaded.
DWORD CqemHostInterfaceToken(DWORD dataId) noexcept;

// The folder of the kernel library, with its trailing separator.
CqemString CqemKernelFolder();
