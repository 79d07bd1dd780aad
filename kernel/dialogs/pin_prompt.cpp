// The PIN dialog as the kernel's PIN prompt.
#include "kernel/dialogs/pin_prompt.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QString>

#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/pin_dialog.h"

namespace {

constexpr const char* kProduct = "Varentek Quillbox";

}  // namespace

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

int CqemDialogPinNotice(const CqemString& text, UINT style) {
  constexpr int kIdOk = 1, kIdCancel = 2;
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kProduct),
                  QString::fromUtf8(text.GetText(), static_cast<qsizetype>(text.GetLength())),
                  QMessageBox::Ok);
  QCheckBox* notAgain = nullptr;
  if (style & kQemNoticeOffersNotAgain) {
    notAgain = new QCheckBox(
        CqemDialogText(9712, "Diesen Hinweis nicht mehr anzeigen"));  // owned by the box
    notAgain->setObjectName(QStringLiteral("notAgain"));
    box.setCheckBox(notAgain);
  }
  if (box.exec() != QMessageBox::Ok) return kIdCancel;
  return kIdOk | ((notAgain && notAgain->isChecked()) ? 0x10000 : 0);
}
