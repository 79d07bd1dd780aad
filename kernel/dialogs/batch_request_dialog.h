// CqemBatchRequestDialog (template 537 "Stapel-Signaturanforderung"): the batch signature
// request: the asking application, card, reader, PIN and certificate, the batch's files in
// "Daten" with "Daten anzeigen" (the viewer, or the XML preview of an XML batch).
#pragma once

#include <memory>
#include <vector>

#include "kernel/dialogs/batch_request.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/signer_lines.h"

class CqemButton;
class CqemEdit;
class CqemWrapIqemJob;
class QComboBox;

class CqemBatchRequestDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 537;
  // Control ids.
  static constexpr int kApplication = 5371, kApplicationText = 5372, kCard = 5373, kCardText = 5374,
                       kReader = 5375, kPin = 5376, kCertificate = 5377, kFiles = 5378, kStatus = 5379,
                       kShowData = 5380, kShowCertificate = 5381;

  CqemBatchRequestDialog(QWidget* parent, HWND parentWindow = nullptr);
  ~CqemBatchRequestDialog() override;

  // Set by the caller before Request; not owned.
  CqemWrapIqemJob* m_pJob = nullptr;
  std::vector<CqemBatchFile> m_entries;
  CqemSignRequestSources m_sources;
  // The XML-signature component of the preview (null: the kernel's bound one).
  CqemXmlComponentJob* m_pComponent = nullptr;

  // The modal dialog: 0x21000001 after "Signatur erzeugen", else 0xE100FFF5.
  DWORD Request();
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }
  // A file chosen in "Daten": its tool tip and the pre-check.
  void OnFileChosen();
  void OnShowData();
  void OnShowCertificate();
  // The XML preview of the chosen file in the details dialog: the component's answer.
  DWORD ShowPreview();

  const CqemBatchRequest& Contents() const noexcept { return m_request; }
  QComboBox* Files() const noexcept { return m_files; }
  CqemEdit* Status() const noexcept { return m_status; }
  CqemEdit* CertificateField() const noexcept { return m_lines.CertificateField(); }
  CqemButton* ShowDataButton() const noexcept { return m_showData; }
  CqemButton* SignButton() const noexcept { return m_sign; }

 private:
  CqemString ChosenPath() const;

  CqemBatchRequest m_request;
  bool m_bShownDiffers = false;  // a shown file was not its entry's: no signing from here
  CqemSignerLines m_lines;
  QComboBox* m_files;
  CqemEdit* m_status;
  CqemButton* m_showData;
  CqemButton* m_showCertificate;
  CqemButton* m_sign;
  CqemButton* m_cancel;
};

// The kernel's batch request: CqemBatchRequestDialog modally on the job's parent window;
// 0xE100FFFA without a QApplication on this thread.
DWORD CqemShowBatchRequest(CqemWrapIqemJob& job, const std::vector<CqemBatchFile>& entries);
