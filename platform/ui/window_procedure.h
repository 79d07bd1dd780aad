// A window procedure as a handle-table token: the 32 bits a caller passes where an address was.
//
// A host hands its window procedure to a library as a number (a data item's VT_UI4); a 64-bit
// address does not fit, so it hands a token, and the library calls the procedure through it.
// A token that names no procedure is never called.
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

namespace platform {

// A token for the procedure, valid for the life of the process; 0 for a null procedure or
// when the table is out of memory.
QEM_PLATFORM_API DWORD WindowProcedureToken(WNDPROC procedure) noexcept;

// Calls the procedure behind token with the message and stores its answer in *result (when
// not null); false, calling nothing, for a token that names no procedure.
QEM_PLATFORM_API bool CallWindowProcedureToken(DWORD token, HWND hWnd, UINT message,
                                               WPARAM wParam, LPARAM lParam,
                                               LRESULT* result) noexcept;

}  // namespace platform
