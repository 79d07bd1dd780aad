// The OCSP response sheet.
#include "kernel/dialogs/ocsp_sheet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/validation/ocsp_response_check.h"
#include "core/trust/trust_anchors.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/qt/message_box.h"

namespace {

// Shows one OCSP response in a sheet with a summary tab and a tab of its fields, and lets the user
// open the certificates involved or save the response. OnInitSheet drives it: RunCheck settles the
// issuer, the check text and the checked flag, then the field list is filled, and last the summary
// page reads those members through its reference to the sheet. That order is needed because the
// summary page runs no check itself. The sheet borrows the response and the certificates it is
// given, so they have to outlive it.
QString SubjectText(CqemCertificate& certificate) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(102, text));
  return CqemToQString(text);
}

}  // namespace

// Five characters leave room for at least one before the ending: "a.ors" and "A.ORS" pass, ".ors"
// alone does not.
bool CqemOcspExportNameAccepted(const QString& path) {
  return path.size() >= 5 && path.endsWith(QStringLiteral(".ors"), Qt::CaseInsensitive);
}

QString CqemOcspExportName(CqemCertificate& certificate) {
  QString name = SubjectText(certificate);
  // Control characters and the characters Windows forbids in file names become underscores, so a
  // subject text "A/B: C" gives "A_B_ C.cer.ors". A line break in the text is caught by the test
  // for values below 32.
  for (QChar& ch : name)
    if (ch.unicode() < 32 || QStringLiteral("\"*?\\:/|><").contains(ch)) ch = '_';
  return name + QStringLiteral(".cer.ors");
}

// ---------------------------------------------------------------- summary page

CqemPPOCSPFront::CqemPPOCSPFront(CqemOcspSheet& sheet, QWidget* parent)
    : QWidget(parent),
      m_sheet(sheet),
      m_responder(new CqemEdit("423", this)),
      m_status(new CqemEdit("244", this)),
      m_check(new CqemTextEdit("426", this)),
      m_produced(new CqemEdit("419", this)),
      m_certificate(new CqemEdit("243", this)),
      m_labels{new CqemStatic("473", "", this), new CqemStatic("477", "", this),
               new CqemStatic("474", "", this), new CqemStatic("475", "", this),
               new CqemStatic("476", "", this)},
      m_export(new CqemButton("521", "", this)),
      m_showResponder(new CqemButton("144", "", this)),
      m_showCertificate(new CqemButton("143", "", this)) {
  setObjectName(QStringLiteral("502"));
  for (CqemEdit* edit : {m_responder, m_status, m_produced, m_certificate}) edit->setReadOnly(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_labels[0], 0, 0);  // the certificate
  grid->addWidget(m_certificate, 0, 1);
  grid->addWidget(m_showCertificate, 0, 2);
  grid->addWidget(m_labels[1], 1, 0);  // its status
  grid->addWidget(m_status, 1, 1, 1, 2);
  grid->addWidget(m_labels[2], 2, 0);  // produced at
  grid->addWidget(m_produced, 2, 1, 1, 2);
  grid->addWidget(m_labels[3], 3, 0);  // signed by
  grid->addWidget(m_responder, 3, 1);
  grid->addWidget(m_showResponder, 3, 2);
  grid->addWidget(m_labels[4], 4, 0);  // check
  grid->addWidget(m_check, 4, 1, 1, 2);
  grid->addWidget(m_export, 5, 2);
  connect(m_showCertificate, &QPushButton::clicked, this, [this] { OnShowCertificate(); });
  connect(m_showResponder, &QPushButton::clicked, this, [this] { OnShowResponder(); });
  connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
}

void CqemPPOCSPFront::OnInitDialog() {
  CqemCtlTextEnabler enabled;
  m_showResponder->SetText(CqemDialogText(5108, "Signatur-Zertifikat anzeigen"));
  m_showCertificate->SetText(CqemDialogText(4108, "Zertifikat anzeigen"));
  m_export->SetText(CqemDialogText(5196, "OCSP Antwort exportieren"));
  m_labels[0]->SetText(CqemDialogText(5197, "OCSP Antwort zum Zertifikat"));
  m_labels[1]->SetText(CqemDialogText(5198, "Zertifikatsstatus laut OCSP Antwort"));
  m_labels[2]->SetText(CqemDialogText(5199, "Die Antwort wurde zusammengestellt am"));
  m_labels[3]->SetText(CqemDialogText(5222, "Die Antwort wurde signiert von"));
  m_labels[4]->SetText(CqemDialogText(5223, "Prüfstatus"));

  CqemOcspResponse& response = m_sheet.m_response;
  // The result is ignored on purpose of display: the page is filled with whatever the response
  // holds, even after a failed parse.
  static_cast<void>(response.Parse());
  CqemCertificate* signer =
      qem::validation::FindOcspResponder(response, m_sheet.m_pIssuer, &m_sheet.m_trustAnchors);
  if (signer) m_responder->SetText(SubjectText(*signer));
  // Without a signer the field stays empty and the button is off, so there is nothing to open by
  // mistake.
  m_showResponder->setEnabled(signer != nullptr);
  // The certificate is named only when RunCheck ended with a check text, its own or one handed in.
  // Otherwise the field stays empty and its button is turned off.
  if (m_sheet.m_pCertificate && m_sheet.m_bChecked == 1)
    m_certificate->SetText(SubjectText(*m_sheet.m_pCertificate));
  else
    m_showCertificate->setEnabled(false);
  CqemString produced;
  static_cast<void>(response.GetProducedAt().Format(produced, ""));
  m_produced->SetText(CqemToQString(produced));
  m_check->SetText(CqemToQString(m_sheet.m_strCheckText));
  CqemString status;
  static_cast<void>(response.FormatStatus(status, -1));
  m_status->SetText(CqemToQString(status));
  // ExportTo writes exactly these bytes, so without them there is nothing to export.
  m_export->setEnabled(!response.m_image.IsEmpty());
}

void CqemPPOCSPFront::OnShowCertificate() {
  if (!m_sheet.m_pCertificate) {
    m_showCertificate->setEnabled(false);
    return;
  }
  CqemShowCertificate(*m_sheet.m_pCertificate, this);
}

void CqemPPOCSPFront::OnShowResponder() {
  // Looked up again at each click, so no pointer from OnInitDialog has to stay valid in between. A
  // search that now fails turns the button off.
  CqemCertificate* signer = qem::validation::FindOcspResponder(
      m_sheet.m_response, m_sheet.m_pIssuer, &m_sheet.m_trustAnchors);
  if (!signer) {
    m_showResponder->setEnabled(false);
    return;
  }
  CqemShowCertificate(*signer, this);
}

void CqemPPOCSPFront::OnExport() {
  // A named local, declared before the dialog, so the bytes behind constData outlive it. Without a
  // certificate the proposed name is empty.
  const QByteArray proposed =
      m_sheet.m_pCertificate ? CqemOcspExportName(*m_sheet.m_pCertificate).toUtf8() : QByteArray();
  CqemKernelFileDialog dialog(nullptr, false, "ors", proposed.constData(),
                              "OCSP Responses (*.ors)|*.ors|All files (*.*)|*.*||", this);
  dialog.SetTitle(CqemDialogText(5196, "OCSP Antwort exportieren"));
  // The filter also offers all files, so the ending is tested here. Returning false after the
  // message leaves the dialog open for another name.
  dialog.SetNameCheck([](const QString& path) {
    if (CqemOcspExportNameAccepted(path)) return true;
    const QByteArray text =
        CqemDialogText(9711, "Die ausgewählte Datei muß die Endung '.ors' haben.").toUtf8();
    static_cast<void>(CqemKernelMessageBox(text.constData(), MB_ICONERROR, "Varentek Quillbox"));
    return false;
  });
  if (dialog.DoModal() == 1) static_cast<void>(ExportTo(dialog.GetPathName()));
}

// Gives 0x21000001 when the whole response was written and 0 after a failure, which the user has
// then already been told about.
DWORD CqemPPOCSPFront::ExportTo(const QString& path) {
  const CqemString& der = m_sheet.m_response.m_image;
  // QSaveFile writes to a temporary file and puts it in place at commit, so a failed export leaves
  // an existing file as it was.
  QSaveFile file(path);
  // The order of the conditions keeps commit from being reached after a failed open or a short
  // write.
  if (file.open(QIODevice::WriteOnly) &&
      file.write(reinterpret_cast<const char*>(der.GetData()), der.GetLength()) ==
          static_cast<qint64>(der.GetLength()) &&
      file.commit())
    return 0x21000001u;
  file.cancelWriting();
  const QByteArray message =
      (CqemDialogText(9701, "Die Datei konnte nicht geschrieben werden:") + '\n' + path).toUtf8();
  static_cast<void>(CqemKernelMessageBox(message.constData(), MB_ICONERROR, nullptr));
  return 0;
}

// ---------------------------------------------------------------- sheet

CqemOcspSheet::CqemOcspSheet(CqemOcspResponse& response, QWidget* parent, HWND)
    : CqemPropertySheet(QString(), parent),
      m_response(response),
      m_front(new CqemPPOCSPFront(*this, nullptr)),
      m_details(new CqemFieldListPage(QStringLiteral("426"), nullptr)) {
  setObjectName(QStringLiteral("CqemOcspSheet"));
  // The order of these two calls fixes the tab positions: OnInitSheet later sets the texts of
  // pages 0 and 1 by number.
  AddPage(m_front, CqemDialogText(4097, "Zusammenfassung"));
  AddPage(m_details, CqemDialogText(5148, "Details"));
}

// Ends with a check text in every case: the one handed in, the checker's report, the "Keine
// Beanstandung" line, or the reason why no check was possible.
void CqemOcspSheet::RunCheck() {
  // An issuer set by the caller wins; otherwise the first of the certificate's known issuers is
  // taken.
  if (!m_pIssuer && m_pCertificate && m_pCertificate->m_issuers.GetCount() > 0)
    m_pIssuer = m_pCertificate->m_issuers.GetAt(0);
  static_cast<void>(m_response.Parse());
  // A text that is already there, such as the query dialog's report, stands for a finished check
  // and is not worked out again.
  if (m_strCheckText.IsEmpty() && m_pCertificate && m_pIssuer) {
    // Lists the sheet already holds are kept, and only empty ones are loaded.
    if (m_trustAnchors.GetCount() == 0)
      static_cast<void>(CqemInitTrustAnchors(m_trustAnchors, 0, &m_response.m_certs));
    if (m_trustedCertificates.GetCount() == 0)
      static_cast<void>(LoadTrustedCertificates(m_trustedCertificates, m_pOptions));
    CqemString report;
    qem::validation::CheckOcspResponse(m_response, report, m_pCertificate, m_pIssuer,
                                       &m_trustedCertificates, &m_trustAnchors, nullptr, 0);
    m_strCheckText = report;
    // An empty report means the checker had no objection. It is replaced here because the next
    // test would otherwise take it for a check that never ran.
    if (m_strCheckText.IsEmpty()) {
      m_strCheckText =
          CqemFromQString(CqemDialogText(5190, "Keine Beanstandung") + QStringLiteral("."));
    }
  }
  if (m_strCheckText.IsEmpty()) {
    QString text = CqemDialogText(5191, "Keine Prüfung durchgeführt") + QStringLiteral(".");
    // Reached only when the certificate or its issuer is missing, since a check with both has left
    // a text. The certificate is tested first, so the other branch can use it to name the issuer
    // that was not found.
    if (!m_pCertificate) {
      text +=
          QStringLiteral("\r\n") + CqemDialogText(5289, "Kein zugehöriges Zertifikat gefunden.");
    } else {
      CqemString issuerName;
      static_cast<void>(m_pCertificate->BuildStatusText(103, issuerName));
      QString name = CqemToQString(issuerName);
      // The pairs are replaced before single line feeds, so "A\r\nB" becomes "A,B". The other way
      // round a carriage return would be left in the line.
      name.replace(QStringLiteral("\r\n"), QStringLiteral(",")).replace('\n', ',');
      text += QStringLiteral("\r\n") +
              CqemDialogText(5288, "Kein zugehöriges CA-Zertifikat gefunden.") +
              QStringLiteral("\r\n") + CqemDialogText(5102, "Zertifikat") + QStringLiteral(": ") +
              name;
    }
    m_strCheckText = CqemFromQString(text);
    // The summary page reads this flag and then leaves the certificate's field empty and its
    // button off.
    m_bChecked = 0;
  } else {
    m_bChecked = 1;
  }
}

void CqemOcspSheet::OnInitSheet() {
  RunCheck();
  CqemStringTable fields;
  static_cast<void>(m_response.ListFields(fields));
  m_details->AddRecords(fields);
  m_front->OnInitDialog();
  CqemCtlTextEnabler enabled;
  SetTitle(CqemDialogText(5414, "OCSP Antwort"));
  QString text;
  // The tabs already carry the constructor's texts, so a text that is not found leaves the earlier
  // one standing.
  if (CqemFindDialogText(4097, text)) SetPageText(0, text);
  if (CqemFindDialogText(4955, text)) SetPageText(1, text);
}
