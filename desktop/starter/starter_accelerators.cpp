// The starter's Alt keys turned into commands.
#include "desktop/starter/starter_accelerators.h"

#include "platform/ui/message.h"

namespace qem::starter {

namespace {

// The high word of a WM_COMMAND's wParam: 1 for a command from an accelerator.
constexpr WPARAM kFromAccelerator = WPARAM{1} << 16;

}  // namespace

bool TranslateStarterAccelerator(const MSG& message) {
  if (message.message != WM_SYSCHAR || !message.hwnd) return false;
  for (const CqemAccelerator& accelerator : kAccelerators) {
    if (message.wParam != static_cast<unsigned char>(accelerator.key)) continue;
    SendMessageA(message.hwnd, WM_COMMAND, kFromAccelerator | accelerator.command, 0);
    return true;
  }
  return false;
}

}  // namespace qem::starter
