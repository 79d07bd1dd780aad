// qemMessageBox on the window layer's MessageBoxA.
#include "platform/suite/ctl/message_box.h"

#include "platform/ui/qt/message_box.h"

int qemMessageBox(LPCSTR text, UINT style, LPCSTR caption) noexcept {
  if (style == kQemMessageBoxSilent) return 5;  // IDIGNORE: the caller goes on without asking
  return MessageBoxA(nullptr, text ? text : "", caption ? caption : "Varentek Quillbox", style);
}
