// Language texts and message boxes of the kernel.
#include "kernel/base/kernel_texts.h"

#include <cstdio>

#include "core/base/language_texts.h"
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

// The kernel's language modules as the core library's texts: the certificate rows, the
// verification texts and the validity lines the core builds read the same modules as the
// kernel's own texts. Installed while it lives.
class CoreTexts final : public CqemLanguageTexts {
 public:
  explicit CoreTexts(CqemLanguageDlls& dlls) noexcept : m_dlls(dlls) { CqemSetLanguageTexts(this); }
  ~CoreTexts() override {
    if (&CqemGetLanguageTexts() == this) CqemSetLanguageTexts(nullptr);
  }
  CoreTexts(const CoreTexts&) = delete;
  CoreTexts& operator=(const CoreTexts&) = delete;

  DWORD FindText(DWORD number, CqemString& out) const noexcept override {
    CqemString text;
    // The library's own German texts (names of identifiers and attributes) serve where the
    // modules have none, as they did before the modules were installed.
    if (m_dlls.FindText(number, text) != QEM_S_OK || text.IsEmpty())
      return CqemGermanTexts().FindText(number, out);
    out.MoveFrom(text);
    return QEM_S_OK;
  }
  // The language of the current module: the one the texts come from.
  DWORD GetLanguageCode(CqemString& out) const noexcept override {
    return m_dlls.GetText(0, FALSE, out);
  }

 private:
  CqemLanguageDlls& m_dlls;
};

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
  // Made after the modules, so it is gone before them at exit.
  static CoreTexts core(dlls);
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

CqemString CqemKernelTextOr(UINT number, const char* builtIn) {
  CqemString text;
  if (!CqemSucceeded(CqemKernelLanguageDlls().FindText(number, text)) || text.IsEmpty())
    text.SetText(builtIn);
  return text;
}

int CqemKernelMessageBox(const char* text, UINT style, const char* caption) noexcept {
  const MessageBoxFn show = BoundMessageBox();
  return show ? show(text, style, caption) : kAnswerCancel;
}
