// CqemOcspQueryDialog: asks the OCSP front module for a certificate's status in the background,
// polls the job once a second with a progress bar, then decodes, checks and describes the
// answer; and the starter that opens the status job for it.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class CqemCertificate;
class CqemModule;
class CqemOcspResponse;
class CqemOptionsClient;
class CqemStatic;
class CqemTextEdit;
class QProgressBar;
class QTimer;

// The progress bar after a poll of an unfinished job, from its position and the two counts
// (total, done): 40 + done * 50 / total at most 90 while done <= total (a total of 0 counting
// as 2000); beyond the total 90, then a step of 10 at a time up to 100; with both 0 a step of
// 10 at a time up to 40.
int CqemOcspProgress(int position, DWORD total, DWORD done);

class CqemOcspQueryDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 414;

  CqemOcspQueryDialog(QWidget* parent, HWND parentWindow = nullptr);
  ~CqemOcspQueryDialog() override;

  // Filled by the starter; none owned. m_lJob 0: no query runs.
  CqemCertificate* m_pCertificate = nullptr;
  CqemCertificate* m_pIssuer = nullptr;
  CqemModule* m_pModule = nullptr;
  LONG m_lJob = 0;
  int m_nPollMs = 1000;                     // the poll period
  CqemOptionsClient* m_pOptions = nullptr;  // the trusted-certificate options; null: the kernel's

  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }  // its help topic
  // One poll of the job (the timer).
  void OnTimer();
  // Button 446 and Escape: closes after the end; before it stops polling, asks the module to
  // cancel and closes with IDCANCEL.
  void OnCancel();
  // Button 143: the response sheet for the answer.
  void OnDetails();

  bool Done() const noexcept { return m_bDone; }
  QProgressBar* Progress() const noexcept { return m_progress; }
  CqemTextEdit* StatusText() const noexcept { return m_status; }
  CqemButton* DetailsButton() const noexcept { return m_details; }
  CqemButton* CloseButton() const noexcept { return m_close; }
  CqemOcspResponse& Response() const noexcept { return *m_response; }
  const CqemString& CheckText() const noexcept { return m_strCheck; }

  void reject() override { OnCancel(); }

 private:
  void Finish();
  QTimer* m_timer;
  std::unique_ptr<CqemOcspResponse> m_response;
  CqemString m_strCheck;
  bool m_bDone = false;
  CqemTextEdit* m_certificate;  // 445
  QProgressBar* m_progress;     // 448
  CqemTextEdit* m_status;       // 447
  CqemStatic* m_labels[3];      // 473, 474, 475
  CqemButton* m_details;        // 143
  CqemButton* m_close;          // 446
};

// The starter of the viewer and the verification result: with a certificate, a loaded module
// and an issuer (the first of the certificate's issuers, searched among the default trust
// anchors when it has none), opens job type 1, hands it the caller's window, certificate and
// issuer, starts it, runs the dialog and closes the job. The dialog's answer; 0 when nothing
// was shown. pollMs: the dialog's poll period.
int CqemRunOcspQuery(QWidget* caller, HWND callerWindow, CqemCertificate* certificate,
                     CqemModule* module, int pollMs = 1000, CqemOptionsClient* options = nullptr);
