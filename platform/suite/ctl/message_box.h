// The control library qemCtl (staged as qemCtl.so): qemMessageBox.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

extern "C" {

// Shows text under caption (null: the product name "Varentek Quillbox") with the buttons,
// icon, default button and topmost bit of style (MessageBoxA's uType) and answers the id of
// the button pressed (IDOK 1, IDCANCEL 2, IDRETRY 4, ...), in front of the program's own window
// (MessageBoxA's owner rule). A null text shows
// an empty text. 0 when the box cannot be shown (MessageBoxA's failures; the last error says
// why). Dialog scripts answer it like any message box. The style 0x7FFFFFFF is the silent form
// of a failure question: nothing is shown and Ignore (IDIGNORE 5) is answered.
inline constexpr UINT kQemMessageBoxSilent = 0x7FFFFFFFu;
QEM_PLATFORM_API int qemMessageBox(LPCSTR text, UINT style, LPCSTR caption) noexcept;
using QemMessageBoxFn = int (*)(LPCSTR, UINT, LPCSTR);

}  // extern "C"
