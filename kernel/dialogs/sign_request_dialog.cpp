// The full signature request dialog.
#include "kernel/dialogs/sign_request_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/viewer_road.h"
#include "kernel/jobs/sign_choice.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/dialog_window.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/window.h"

namespace {

// The message other kernel windows send the dialog to have it repainted.
constexpr UINT kRepaintMessage = 0x8100;

// Every dialog window has the same procedure, so one previous procedure serves them all.
WNDPROC& PreviousProcedure() {
  static WNDPROC previous = nullptr;
  return previous;
}

LRESULT RequestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRepaintMessage)
    if (auto* dialog = dynamic_cast<CqemCaptionDialog*>(CqemDialogWindow::WidgetOf(window))) {
      dialog->Redraw();
      return 1;
    }
  return CallWindowProcA(PreviousProcedure(), window, message, wParam, lParam);
}

QString Id(int id) { return QString::number(id); }

}  // namespace

CqemSignRequestDialog::CqemSignRequestDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_lines({kApplication, kApplicationText, kCard, kCardText, kReader, kPin, kCertificate}, this),
      m_data(CqemReadOnlyField(kData, this)),
      m_options(this),
      m_showData(new CqemButton(Id(kShowData), CqemDialogText(5105, "Daten anzeigen"), this)),
      m_showCertificate(
          new CqemButton(Id(kShowCertificate), CqemDialogText(4108, "Zertifikat anzeigen"), this)),
      m_sign(new CqemButton("IDOK", CqemDialogText(5106, "Signatur erzeugen"), this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_lines.Place(*grid, m_data);
  layout->addLayout(grid);
  layout->addLayout(m_options.Row());
  layout->addLayout(CqemRequestButtonRow(m_showData, m_showCertificate, m_sign, m_cancel));
  connect(m_sign, &QPushButton::clicked, this, [this] { OnSign(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_showData, &QPushButton::clicked, this, [this] { OnShowData(); });
  connect(m_showCertificate, &QPushButton::clicked, this, [this] { OnShowCertificate(); });
}

DWORD CqemSignRequestDialog::Request() {
  return DoModal() == kDialogOk ? QEM_S_OK : QEM_E_CANCELLED;
}

bool CqemSignRequestDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  if (const HWND window = WindowHandle()) {
    const auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC,
                                                    reinterpret_cast<LONG_PTR>(&RequestProcedure)));
    if (previous && previous != &RequestProcedure) PreviousProcedure() = previous;
  }
  m_request.Load(m_pJob, m_sources);

  CqemCtlTextEnabler enabled;
  SetWindowText(CqemSignRequestTitle(m_strCaption, m_pJob));
  m_lines.SetLanguageTexts();
  CqemSetRequestButtonTexts(m_showData, m_showCertificate, m_sign, m_cancel);
  QString text;
  if (CqemFindDialogText(5436, text)) m_options.TimeStamp()->setText(text);
  if (CqemFindDialogText(5437, text)) m_options.Ocsp()->setText(text);
  if (CqemFindDialogText(5438, text)) m_options.AttributeCerts()->setText(text);

  m_lines.Show(m_request);
  m_showCertificate->setEnabled(m_request.m_bHasCertificate);

  m_options.Show(m_request);

  m_sign->setEnabled(true);
  const CqemViewerPreCheck check = CqemPreCheckViewer(
      m_strDataFile, !m_strDataText.IsEmpty(), m_bDataSet, m_pJob ? m_pJob->m_dwJobId : 0);
  m_data->SetText(CqemShownDataName(m_pJob, m_strDataFile, check.field));
  m_showData->setEnabled(check.enabled);
  return true;
}

void CqemSignRequestDialog::OnSign() {
  static_cast<void>(m_options.WriteFormat(m_request, m_pJob));
  EndDialog(kDialogOk);
}

void CqemSignRequestDialog::OnShowData() {
  CqemViewerDisplay run;
  run.dataFile = m_strDataFile;
  run.dataText = m_strDataText;
  // The road's record holds the shown document's DigestInfo it settled; a job without one is
  // read as its caller filled it.
  if (const CqemSignChoice* choice = m_sources.choice) {
    if (choice->shownDigest.IsEmpty() || run.digestInfo.Base64Encode(choice->shownDigest) != 1)
      run.digestInfo.SetText("");
  } else if (m_pJob && !CqemSucceeded(m_pJob->GetString(QEMJOB_NP_DATADIGEST, run.digestInfo))) {
    run.digestInfo.SetText("");
  }
  run.window = WindowHandle();
  run.dialog = this;
  run.showData = m_showData;
  run.sign = m_sign;
  run.busy = {m_showData, m_showCertificate, m_sign, m_cancel};
  CqemRunViewerDisplay(run);
}

void CqemSignRequestDialog::OnShowCertificate() {
  if (m_request.m_bHasCertificate) {
    CqemCertificate shown(m_request.m_certificate);
    static_cast<void>(CqemShowCertificate(shown, this));
  }
}
