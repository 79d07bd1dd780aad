// The time-stamp sheet.
#include "kernel/dialogs/tsp_sheet.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/string_table.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/signer/time_stamp_token_fields.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

// Both texts are fetched once, while the page is built. A failing token call is not reported: the
// page shows whatever text the call left in its string.
CqemTspResultPage::CqemTspResultPage(CqemTimeStampToken& token, QWidget* parent)
    : QWidget(parent),
      m_headline(new CqemStatic("473", QString(), this)),
      m_result(new CqemTextEdit("243", this)) {
  setObjectName(QStringLiteral("1024"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_headline);
  // The stretch of 1 gives the spare height to the result text, so the headline keeps its own
  // height.
  layout->addWidget(m_result, 1);
  // 9 points whatever the dialog's font: the point size carries the screen's pixels per inch.
  QFont bold(QStringLiteral("Arial"));
  bold.setPointSize(9);
  bold.setWeight(QFont::Bold);
  m_headline->setFont(bold);
  CqemString headline;
  static_cast<void>(token.GetSummaryText(headline));
  CqemString report;
  static_cast<void>(token.AppendReport(report));
  CqemSetTextEnabled(m_headline, CqemToQString(headline));
  CqemSetTextEnabled(m_result, CqemToQString(report));
}

CqemTspDetailsPage::CqemTspDetailsPage(CqemTimeStampToken& token, QWidget* parent)
    : CqemFieldListPage(QStringLiteral("1023"), parent,
                        CqemDialogText(5108, "Signatur-Zertifikat anzeigen")),
      m_token(token) {
  // A token marked kNotUsable gets no field rows, and its button stays disabled even if a signer
  // certificate is present.
  if (m_token.m_dwStatusBits & CqemTimeStampToken::kNotUsable) {
    Button()->setEnabled(false);
  } else {
    // There is a certificate to open only if its DER encoding holds bytes.
    Button()->setEnabled(!m_token.m_signerCert.m_der.IsEmpty());
    CqemStringTable fields;
    static_cast<void>(qem::signer::ListTimeStampTokenFields(m_token, fields));
    AddRecords(fields);
  }
  connect(Button(), &QPushButton::clicked, this, [this] { OnShowSigner(); });
}

void CqemTspDetailsPage::OnShowSigner() {
  // The token is held by reference, so the certificate is tested again at the click; an empty one
  // disables the button instead of opening the viewer.
  if (m_token.m_signerCert.m_der.IsEmpty()) {
    Button()->setEnabled(false);
    return;
  }
  CqemShowCertificate(m_token.m_signerCert, this);
}

CqemTspSheet::CqemTspSheet(CqemTimeStampToken& token, QWidget* parent, HWND)
    : CqemPropertySheet(QString(), parent),
      m_result(new CqemTspResultPage(token, nullptr)),
      m_details(new CqemTspDetailsPage(token, nullptr)) {
  // The pages were built without a parent and join the sheet through AddPage, each with its
  // caption.
  setObjectName(QStringLiteral("CqemTspSheet"));
  AddPage(m_result, CqemDialogText(4097, "Zusammenfassung"));
  AddPage(m_details, CqemDialogText(5148, "Details"));
}

void CqemTspSheet::OnInitSheet() {
  CqemCtlTextEnabler enabled;
  SetTitle(CqemDialogText(5415, "Zeitstempel"));
}
