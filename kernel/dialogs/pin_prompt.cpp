// The PIN dialog as the kernel's PIN prompt.
#include "kernel/dialogs/pin_prompt.h"

#include "kernel/dialogs/pin_dialog.h"

int CqemDialogPinPrompt(const CqemPinPromptRequest& request, CqemString& pin) {
  pin.Wipe();
  CqemPinDialog dialog(nullptr, request.parent);
  dialog.m_strCaption.Assign(request.caption);
  dialog.m_strPrompt.Assign(request.prompt);
  dialog.m_strReader.Assign(request.reader);
  // The card's description, and the holder (the card's label when it has no holder name).
  dialog.m_strCard.Assign(request.card);
  dialog.m_strExplanation.Assign(request.holder);
  dialog.m_dwCapabilities = request.capabilities & CqemPinDialog::kHasPinPad;
  dialog.m_pPinEntry = request.pin;
  constexpr int kIdOk = 1, kIdCancel = 2;
  if (dialog.DoModal() != kIdOk) return kIdCancel;
  dialog.TakeResult(pin);
  return pin.IsEmpty() ? kIdCancel : kIdOk;
}

void CqemInstallDialogPinPrompt() noexcept { CqemSetPinPrompt(CqemDialogPinPrompt); }
