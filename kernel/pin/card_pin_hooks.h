// Where the PIN operations meet the user and the options: the PIN prompt (the kernel's PIN
// dialog, set by whoever links the dialogs in) and the numbered options they read and write.
// Tests replace both: a scripted prompt, and options from a table.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemPinEntry;

struct CqemPinPromptRequest {
  HWND parent = nullptr;
  CqemString caption;
  CqemString prompt;  // text 4845, 4846, 4847 or 4848 with the display name
  CqemString reader, card, holder;
  const CqemPinEntry* pin = nullptr;  // the dialog's length limits
  DWORD capabilities = 0;             // bit 1 (0x2): offer the PIN pad
};

// IDOK with the PIN, or "*" for entry on the reader's PIN pad, in `pin`; any other answer is a
// cancel. The prompt owns nothing of the request.
using CqemPinPromptFn = int (*)(const CqemPinPromptRequest& request, CqemString& pin);

// The process's prompt; null (the default) answers IDCANCEL, so nothing waits for a dialog
// that is not there.
void CqemSetPinPrompt(CqemPinPromptFn prompt) noexcept;
int CqemRunPinPrompt(const CqemPinPromptRequest& request, CqemString& pin) noexcept;

// The secure-entry notice before a PIN-pad entry: text 5072 with an OK button; style bit 31
// (kQemNoticeOffersNotAgain, given when the user may set the option) adds the choice not to show
// it again. The answer is the button in the low word and 1 in the high word when that choice
// was ticked.
inline constexpr UINT kQemNoticeOffersNotAgain = 0x80000000u;
using CqemPinNoticeFn = int (*)(const CqemString& text, UINT style);

// The process's notice; null (the default) shows the kernel's message box, which offers no
// such choice (the high word stays 0).
void CqemSetPinNotice(CqemPinNoticeFn notice) noexcept;
int CqemRunPinNotice(const CqemString& text, UINT style) noexcept;

// The options the PIN operations read, through the kernel's options client by default.
class CqemPinOptions {
 public:
  virtual ~CqemPinOptions() = default;
  // Above 0 with the value; 0 or below when the option cannot be read.
  virtual DWORD GetBool(DWORD id, bool& value) noexcept;
  virtual DWORD GetDword(DWORD id, DWORD& value) noexcept;
  virtual DWORD GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept;
  virtual DWORD SetOption(DWORD id, DWORD value) noexcept;
  virtual DWORD SaveOptions() noexcept;
};

// null restores the options client.
void CqemSetPinOptions(CqemPinOptions* options) noexcept;
CqemPinOptions& CqemKernelPinOptions() noexcept;
