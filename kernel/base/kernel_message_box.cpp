// The kernel's numbered message box.
#include "kernel/base/kernel_message_box.h"

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_texts.h"

void CqemKernelMessageBox(UINT number, CqemString caption, UINT style) noexcept {
  CqemString text;
  if (!CqemSucceeded(CqemKernelLanguageDlls().FindText(number, text))) text.Free();
  // Calls the overload taking the text itself, so this does not recurse; an empty caption is
  // passed as null, not as an empty string.
  static_cast<void>(
      CqemKernelMessageBox(text.GetText(), style, caption.IsEmpty() ? nullptr : caption.GetText()));
}
