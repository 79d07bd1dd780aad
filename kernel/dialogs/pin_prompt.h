// The kernel's PIN prompt on the PIN dialog: what the PIN operations ask through
// CqemSetPinPrompt once the dialogs are linked in.
#pragma once

#include "kernel/card_pin_hooks.h"

// The PIN dialog for the request: IDOK with the PIN (or "*" for the PIN pad), else IDCANCEL.
int CqemDialogPinPrompt(const CqemPinPromptRequest& request, CqemString& pin);
// Makes the PIN dialog the kernel's PIN prompt.
void CqemInstallDialogPinPrompt() noexcept;
