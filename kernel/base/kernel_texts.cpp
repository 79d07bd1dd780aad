// Language texts and message boxes of the kernel.
#include "kernel/base/kernel_texts.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_statics.h"
#include "platform/os/library.h"

namespace {

using MessageBoxFn = int (*)(LPCSTR, UINT, LPCSTR);
constexpr int kAnswerCancel = 2;  // IDCANCEL

MessageBoxFn BoundMessageBox() noexcept {
  static const MessageBoxFn bound = []() -> MessageBoxFn {
    const HMODULE library = LoadLibraryA("qemCtl.dll");
    return library ? reinterpret_cast<MessageBoxFn>(GetProcAddress(library, "qemMessageBox"))
                   : nullptr;
  }();
  return bound;
}

}  // namespace

CqemLanguageDlls& CqemKernelLanguageDlls() {
  static CqemLanguageDlls dlls;
  static const bool loaded = [] {
    HMODULE self = nullptr;
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&CqemKernelLanguageDlls), &self))
      static_cast<void>(dlls.LoadAll(self));
    return true;
  }();
  static_cast<void>(loaded);
  return dlls;
}

CqemString CqemKernelText(UINT number) {
  CqemString text;
  if (CqemSucceeded(CqemKernelLanguageDlls().FindText(number, text)) && !text.IsEmpty())
    return text;
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "Text %u", number);
  text.SetText(fallback);
  return text;
}

int CqemKernelMessageBox(const char* text, UINT style, const char* caption) noexcept {
  const MessageBoxFn show = BoundMessageBox();
  return show ? show(text, style, caption) : kAnswerCancel;
}
