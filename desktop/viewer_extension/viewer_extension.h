// qemViewX: the viewer's toolbar extension. Three buttons hand the shown document to the mail
// object Quillbox.SendMail, the card client qemSCC beside the library, or the ELO archive bridge.
#pragma once

#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

#define QEM_VIEWX_API extern "C" __attribute__((visibility("default")))

// 3.
QEM_VIEWX_API LONG GetButtonCount() noexcept;
// The length of button index's text (language texts 0x4000 + index); the text and its zero are
// copied only when buffer is not null and the length is smaller than size. 0 and nothing copied
// for another index or a text no language module has.
QEM_VIEWX_API LONG GetButtonText(LONG index, char* buffer, ULONG size) noexcept;
// 1000 + index for kind 2 and index 0 to 2 (the library's bitmaps); else 0.
QEM_VIEWX_API LONG GetButtonResource(LONG index, LONG kind) noexcept;
// 1 when the button's target is installed: 0 the key Quillbox.SendMail under HKEY_CLASSES_ROOT,
// 1 the program qemSCC beside the library, 2 ELO.Office or ELO.Professional and
// qemViewXvb.qemViewXelo; 0 otherwise and for any other index.
QEM_VIEWX_API LONG IsButtonEnabled(LONG index) noexcept;
// form 0: selector is the button (0 mail, 1 card client, 2 archive); form 1 or 2: that command
// when selector is 0 (another selector does nothing and answers 0). data: the document's path,
// a zero, the name for the card client (may be empty), a zero, a zero. Answers the command's
// result (mail: 0, -1 without the mail object; card client: 0; archive: the bridge's result,
// 0 without it), 0xE100FFFC for a form or selector that names no command or null data,
// 0xE100FFFF when the command failed with an exception.
QEM_VIEWX_API LONG InvokeCommand(HWND window, LONG form, const char* data, LONG selector) noexcept;
