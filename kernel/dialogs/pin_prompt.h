// The kernel's PIN prompt on the PIN dialog, and the secure-entry notice with its choice not to
// show it again: the UI hooks' pinPrompt and pinNotice once the dialogs are linked in.
#pragma once

#include "kernel/pin/card_pin_hooks.h"

// The PIN dialog for the request: IDOK with the PIN (or "*" for the PIN pad), else IDCANCEL.
int CqemDialogPinPrompt(const CqemPinPromptRequest& request, CqemString& pin);
// The notice as a message box with OK; with kQemNoticeOffersNotAgain in style a check box
// (object name "notAgain") offers not to show it again. IDOK, with 1 in the high word when
// the box was ticked; IDCANCEL when the box was closed otherwise.
int CqemDialogPinNotice(const CqemString& text, UINT style);
