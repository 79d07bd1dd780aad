// CqemOcspSheet: one OCSP response about one certificate: a summary (certificate, status,
// production time, responder, the kernel's check, export as ".ors") and the response's fields.
#pragma once

#include <QWidget>

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "kernel/dialogs/field_list_page.h"
#include "platform/suite/ctl/property_sheet.h"
#include "platform/ui/ui_types.h"

class CqemButton;
class CqemCertificate;
class CqemEdit;
class CqemOcspResponse;
class CqemOcspSheet;
class CqemOptionsClient;
class CqemStatic;
class CqemTextEdit;

// Whether an export name ends in ".ors" (any case) and is at least five characters long.
bool CqemOcspExportNameAccepted(const QString& path);
// The proposed export name: the subject text with the characters no file name holds (" * ? \ :
// / | > < and codes 0 to 31) as "_", then ".cer.ors".
QString CqemOcspExportName(CqemCertificate& certificate);

class CqemPPOCSPFront final : public QWidget {
 public:
  CqemPPOCSPFront(CqemOcspSheet& sheet, QWidget* parent);
  // Texts and values, once the sheet ran its check.
  void OnInitDialog();
  void OnShowCertificate();
  void OnShowResponder();
  void OnExport();
  // Writes the response's DER image (temporary file, rename): 0x21000001, or 0 (reported).
  DWORD ExportTo(const QString& path);

  CqemEdit* Responder() const noexcept { return m_responder; }                  // 423
  CqemEdit* Status() const noexcept { return m_status; }                        // 244
  CqemTextEdit* Check() const noexcept { return m_check; }                      // 426
  CqemEdit* Produced() const noexcept { return m_produced; }                    // 419
  CqemEdit* Certificate() const noexcept { return m_certificate; }              // 243
  CqemButton* ExportButton() const noexcept { return m_export; }                // 521
  CqemButton* ResponderButton() const noexcept { return m_showResponder; }      // 144
  CqemButton* CertificateButton() const noexcept { return m_showCertificate; }  // 143

 private:
  CqemOcspSheet& m_sheet;
  CqemEdit* m_responder;
  CqemEdit* m_status;
  CqemTextEdit* m_check;
  CqemEdit* m_produced;
  CqemEdit* m_certificate;
  CqemStatic* m_labels[5];
  CqemButton* m_export;
  CqemButton* m_showResponder;
  CqemButton* m_showCertificate;
};

class CqemOcspSheet final : public CqemPropertySheet {
 public:
  CqemOcspSheet(CqemOcspResponse& response, QWidget* parent, HWND parentWindow = nullptr);

  // The creation step: issuer from the certificate's issuers, the check (unless the caller set
  // a text), the texts for a missing certificate or issuer, the check flag. Runs once, before
  // the sheet is first shown.
  void RunCheck();

  CqemOcspResponse& m_response;
  CqemCertificate* m_pCertificate = nullptr;
  CqemCertificate* m_pIssuer = nullptr;
  CqemString m_strCheckText;
  BYTE m_bChecked = 0;
  CqemCertList m_trustAnchors;
  CqemCertList m_trustedCertificates;
  CqemOptionsClient* m_pOptions = nullptr;  // null: the kernel's options client

  CqemPPOCSPFront* FrontPage() const noexcept { return m_front; }
  CqemFieldListPage* DetailsPage() const noexcept { return m_details; }

 protected:
  void OnInitSheet() override;

 private:
  CqemPPOCSPFront* m_front;
  CqemFieldListPage* m_details;
};
