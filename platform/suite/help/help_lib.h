// The help library qemHelp: the one call the kernel makes to show its help.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

extern "C" {

// Shows the help for the language code text (option 2, may be empty or null) over window.
// record is the caller's 28-byte help record (32-bit fields: size, context type, control id,
// item handle, context id, mouse position; zeroed by the kernel's help command). The stand-in
// shows nothing: it appends "qemHelp <window>|<first record word>|<text>" to the file that
// QEM_HELP_LOG names (nothing when unset), followed by "|context <id>" when the record's size
// word says 28, and answers 0 (nothing shown: no help is installed), so the caller says so.
QEM_PLATFORM_API int qemHelp(HWND window, const void* record, LPCSTR text) noexcept;
using QemHelpFunction = int (*)(HWND, const void*, LPCSTR);

}  // extern "C"
