// CqemSignRequestDialog (template 425 "Signaturanforderung"): the full signature request: the
// asking application, card, reader, PIN, certificate, the data with "Daten anzeigen", and the
// three signature options the user may change.
#pragma once

#include "core/base/byte_string.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/sign_request.h"
#include "kernel/dialogs/signer_lines.h"

class CqemButton;
class CqemEdit;
class CqemWrapIqemJob;
class QCheckBox;

class CqemSignRequestDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 425;
  // Control ids.
  static constexpr int kApplication = 4251, kApplicationText = 4252, kCard = 4253,
                       kCardText = 4254, kReader = 4255, kPin = 4256, kCertificate = 4257,
                       kData = 4258, kShowData = 4259, kShowCertificate = 4260;
  static constexpr int kTimeStampBox = CqemSignatureOptionBoxes::kTimeStampId,
                       kOcspBox = CqemSignatureOptionBoxes::kOcspId,
                       kAttributeCertsBox = CqemSignatureOptionBoxes::kAttributeCertsId;

  CqemSignRequestDialog(QWidget* parent, HWND parentWindow = nullptr);

  // Set by the caller before Request; not owned.
  CqemWrapIqemJob* m_pJob = nullptr;
  CqemString m_strCaption;   // empty: the job's caption, else "Varentek Quillbox"
  CqemString m_strDataFile;
  CqemString m_strDataText;  // data held in memory (shown through a mapping)
  bool m_bDataSet = false;   // a prepared data set the details dialog shows
  CqemSignRequestSources m_sources;

  // The modal dialog: 0x21000001 after "Signatur erzeugen", else 0xE100FFF5.
  DWORD Request();
  // Also makes the dialog's window answer message 0x8100 by repainting (1).
  bool OnInitDialog() override;
  DWORD HelpContext() const override { return kTemplate; }  // its help topic
  // "Signatur erzeugen": the boxes into the format, written to the job, then OK.
  void OnSign();
  void OnShowData();
  void OnShowCertificate();

  const CqemSignRequest& Contents() const noexcept { return m_request; }
  QCheckBox* TimeStampBox() const noexcept { return m_options.TimeStamp(); }
  QCheckBox* OcspBox() const noexcept { return m_options.Ocsp(); }
  QCheckBox* AttributeCertsBox() const noexcept { return m_options.AttributeCerts(); }
  CqemButton* SignButton() const noexcept { return m_sign; }
  CqemButton* ShowDataButton() const noexcept { return m_showData; }
  CqemEdit* CertificateField() const noexcept { return m_lines.CertificateField(); }
  CqemEdit* DataField() const noexcept { return m_data; }

 private:
  CqemSignRequest m_request;
  CqemSignerLines m_lines;
  CqemEdit* m_data;
  CqemSignatureOptionBoxes m_options;
  CqemButton* m_showData;
  CqemButton* m_showCertificate;
  CqemButton* m_sign;
  CqemButton* m_cancel;
};
