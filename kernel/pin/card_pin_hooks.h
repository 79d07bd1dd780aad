// Where the PIN operations meet the user and the options: the PIN prompt and notice (the UI
// hooks the dialogs fill) and the numbered options they read and write. Tests replace both: a
// scripted prompt, and options from a table.
#pragma once

#include "core/base/byte_string.h"
#include "kernel/base/ui_hooks.h"
#include "platform/os/types.h"

// The prompt and the notice are the UI hooks' (kernel/base/ui_hooks.h): null answers IDCANCEL,
// so nothing waits for a dialog that is not there; without a notice the kernel's message box
// shows it, offering no choice not to show it again (the high word stays 0).
int CqemRunPinPrompt(const CqemPinPromptRequest& request, CqemString& pin) noexcept;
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
