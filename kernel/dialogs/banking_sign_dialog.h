// CqemBankingSignDialog (template 538 "Signaturanforderung"): the transaction data the bank has
// signed, the state of the bank's signature, and the user's choice to sign, print or save it.
#pragma once

#include <atomic>

#include <QByteArray>
#include <QString>

#include "core/cert/certificate.h"
#include "kernel/dialogs/banking_sign.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/sign_request.h"
#include "kernel/dialogs/signer_lines.h"

class CqemButton;
class CqemEdit;
class CqemStatic;
class CqemTextEdit;
class CqemWrapIqemJob;
class QPagedPaintDevice;

class CqemBankingSignDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 538;
  // Control ids.
  static constexpr int kState = 575, kData = 576, kPrint = 5381, kSave = 5382;
  static constexpr int kCard = 5383, kReader = 5384, kPin = 5385, kCertificate = 5386,
                       kShowData = 5387, kShowCertificate = 143, kShowBankCertificate = 574;
  static constexpr int kTimeStampBox = CqemSignatureOptionBoxes::kTimeStampId,
                       kOcspBox = CqemSignatureOptionBoxes::kOcspId,
                       kAttributeCertsBox = CqemSignatureOptionBoxes::kAttributeCertsId;

  CqemBankingSignDialog(QWidget* parent, HWND parentWindow = nullptr);

  // Set before Request.
  QByteArray m_data;
  QString m_strContainer;
  DWORD m_dwBankStatus = 0;  // the bank signature's certificate summary after the verification
  CqemCertificate m_bankCertificate;  // empty: its button stays disabled
  // The job (not owned; may be null): the card, reader, PIN and certificate lines of the key of
  // its QEMJOB_NP_TOKEN_CONTAINER, the boxes, and the data's DigestInfo for the viewer check.
  CqemWrapIqemJob* m_pJob = nullptr;
  CqemSignRequestSources m_sources;

  // 0x21000001 "Signatur erzeugen", 0xE100FFF5 otherwise, 0xE100F000 when the banking font
  // failed its check before printing (the job then stops the kernel).
  DWORD Request();
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }
  // "Daten drucken": the window watcher on the print dialog, the font check, the system print
  // dialog, then the page on the printer chosen.
  void OnPrint();
  // "Daten anzeigen": the viewer on the data in shared memory; the buttons wait meanwhile.
  void OnShowData();
  void OnShowCertificate();
  void OnShowBankCertificate();
  // "Abbrechen": the watcher flag cleared, then IDCANCEL.
  void OnCancel();
  // Set while the dialog runs modally; a watched print dialog closes when it is cleared.
  const std::atomic<bool>& WatcherFlag() const noexcept { return m_bWatching; }
  // "Daten speichern": the save dialog ("Bankingdata.txt", "*.txt"), then the data bytes.
  void OnSave();
  // The page of the transaction data on a device (the printer the print dialog gave).
  bool PrintTo(QPagedPaintDevice& device) const;

  CqemTextEdit* DataField() const noexcept { return m_text; }
  CqemStatic* StateLine() const noexcept { return m_state; }
  CqemButton* SignButton() const noexcept { return m_sign; }
  CqemButton* ShowDataButton() const noexcept { return m_showData; }
  CqemButton* CertificateButton() const noexcept { return m_showCertificate; }
  CqemButton* BankCertificateButton() const noexcept { return m_showBank; }
  CqemEdit* CardField() const noexcept { return m_card; }
  CqemEdit* ReaderField() const noexcept { return m_reader; }
  CqemEdit* PinField() const noexcept { return m_pin; }
  CqemEdit* CertificateField() const noexcept { return m_certificate; }

 private:
  CqemSignRequest m_request;
  std::atomic<bool> m_bWatching{false};
  bool m_bFontFailed = false;
  CqemTextEdit* m_text;
  CqemStatic* m_container;
  CqemEdit* m_card;
  CqemEdit* m_reader;
  CqemEdit* m_pin;
  CqemEdit* m_certificate;
  CqemSignatureOptionBoxes m_options;
  CqemButton* m_showData;
  CqemButton* m_showCertificate;
  CqemButton* m_showBank;
  CqemStatic* m_state;
  CqemButton* m_sign;
  CqemButton* m_cancel;
  CqemButton* m_print;
  CqemButton* m_save;
};
