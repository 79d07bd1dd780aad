// CqemSignConfirmDialog (template 544): the short confirmation before a signature: the prompt,
// the data and the PIN, "Details" for the full request dialog, and the PIN-pad shortcut that
// signs at once on a reader with a PIN pad.
#pragma once

#include <QPointer>

#include "core/base/byte_string.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/sign_request.h"

class CqemButton;
class CqemEdit;
class CqemSigner;
class CqemStatic;
class CqemTextEdit;
class CqemWrapIqemJob;

class CqemSignConfirmDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 544;
  // Control ids.
  static constexpr int kPrompt = 5441, kData = 5442, kPin = 5443, kDetails = 5444;
  static constexpr int kPinPadDelayMs = 500;

  CqemSignConfirmDialog(QWidget* parent, HWND parentWindow = nullptr);

  // Set by the caller before Request; not owned.
  CqemWrapIqemJob* m_pJob = nullptr;
  CqemSigner* m_pSigner = nullptr;  // given: the PIN-pad shortcut may sign with it
  CqemString m_strCaption;
  CqemString m_strDataFile;
  CqemString m_strDataText;
  bool m_bDataSet = false;
  CqemSignRequestSources m_sources;

  // 0x21000001 "Signatur erzeugen"; 0x21000002 the PIN pad has signed; the full dialog's
  // answer after "Details"; 0xE100FFF5 otherwise (also when the container's card is missing).
  DWORD Request();
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }
  void OnDetails();
  // The PIN-pad shortcut's timer: the signer signs with the job's flags, the job's parent
  // window being this dialog meanwhile.
  void OnPinPadTimer();

  // One turn of the modal loop: the dialog back in front unless one of this process's dialogs
  // is active or the full dialog open, or its last raise did not take and the same window is
  // still active.
  void OnLoopTurn();

  QString PromptText() const;
  bool DataShown() const;
  CqemEdit* DataField() const noexcept { return m_data; }
  CqemEdit* PinField() const noexcept { return m_pin; }

 private:
  void EnableButtons(bool enabled);

  CqemSignRequest m_request;
  DWORD m_dwResult = 0;
  bool m_bRaised = false;
  bool m_bDetailsOpen = false;
  QPointer<QWidget> m_raisedOver;
  CqemTextEdit* m_prompt;
  CqemStatic* m_dataLabel;
  CqemEdit* m_data;
  CqemStatic* m_pinLabel;
  CqemEdit* m_pin;
  CqemButton* m_cancel;
  CqemButton* m_details;
  CqemButton* m_sign;
};
