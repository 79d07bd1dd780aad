// The banking dialog's widgets.
#include "kernel/dialogs/banking_sign_dialog.h"

#include <fstream>

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "kernel/base/banking_ids.h"
#include "kernel/base/display_font_check.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "kernel/dialogs/signer_lines.h"
#include "kernel/dialogs/viewer_road.h"
#include "kernel/dialogs/window_watcher.h"
#include "kernel/jobs/viewer_start.h"
#include "platform/os/handles.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/contract/result_codes.h"

namespace {


// Runs the signature request for bank data: the caller fills the public members, Request shows the
// dialog modally, and OnInitDialog loads the key's lines and decides which buttons are enabled.
// Signing, cancelling and a failed font check all end in EndDialog, and Request turns the outcome
// into a result code. The members m_data and m_request feed the viewer, certificate and save
// actions, while printing takes its text from the data field. The flag m_bWatching ties an open
// print dialog to the life of the modal run.
QString Text(UINT number) { return QString::fromUtf8(CqemKernelText(number).GetText()); }
QString Id(int id) { return QString::number(id); }

// The viewer's verification run on data in shared memory: true only when it ends with
// 0x21000001.
bool ViewerTakesData(const QByteArray& data) {
  // Empty data, or a viewer file that cannot be opened, ends the check before any mapping or
  // process is created.
  const CqemString viewer = CqemViewerPath();
  if (data.isEmpty() || viewer.IsEmpty() || !std::ifstream(viewer.GetText(), std::ios::binary).is_open())
    return false;
  CqemString bytes;
  // The mapping is a local of the whole function, so it outlives the poll below and the viewer can
  // read the data for as long as it is waited for.
  CqemViewerMapping mapping;
  if (bytes.SetBytes(data.constData(), static_cast<DWORD>(data.size())) != 1 ||
      !CqemSucceeded(mapping.Create(bytes)))
    return false;
  // The path is quoted so that spaces in it do not split the command line; the result has the form
  // "path" -V followed by the mapping's switches.
  CqemString line("\"");
  line.AppendString(viewer).Append("\" -V").AppendString(mapping.Switches());
  HANDLE process = nullptr, thread = nullptr;
  if (!CqemStartViewer(line, process, thread)) return false;
  // The exit code has to be fetched before the process handle is closed.
  const DWORD code = CqemPollViewerExit(process);
  if (thread) static_cast<void>(CloseHandle(thread));
  if (process) static_cast<void>(CloseHandle(process));
  return code == QEM_S_OK;
}

}  // namespace

// Builds the widgets and connections only; data, job and certificates are assigned after
// construction, so their contents are first read in OnInitDialog. Qt's parent ownership frees the
// child widgets with the dialog.
CqemBankingSignDialog::CqemBankingSignDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_text(new CqemTextEdit(QString::number(kData), this)),
      m_container(new CqemStatic(QStringLiteral("container"), QString(), this)),
      m_card(CqemReadOnlyField(kCard, this)),
      m_reader(CqemReadOnlyField(kReader, this)),
      m_pin(CqemReadOnlyField(kPin, this)),
      m_certificate(CqemReadOnlyField(kCertificate, this)),
      m_options(this),
      m_showData(new CqemButton(Id(kShowData), CqemDialogText(5105, "Daten anzeigen"), this)),
      m_showCertificate(
          new CqemButton(Id(kShowCertificate), CqemDialogText(4108, "Zertifikat anzeigen"), this)),
      m_showBank(new CqemButton(Id(kShowBankCertificate),
                                CqemDialogText(4108, "Zertifikat anzeigen"), this)),
      m_state(new CqemStatic(QString::number(kState), QString(), this)),
      m_sign(
          new CqemButton(QStringLiteral("IDOK"), CqemDialogText(5106, "Signatur erzeugen"), this)),
      m_cancel(new CqemButton(QStringLiteral("IDCANCEL"), CqemDialogText(102, "Abbrechen"), this)),
      m_print(new CqemButton(QString::number(kPrint), CqemDialogText(9714, "Daten drucken"), this)),
      m_save(new CqemButton(QString::number(kSave), CqemDialogText(9715, "Daten speichern"), this)) {
  auto* layout = new QVBoxLayout(this);
  auto* lines = new QFormLayout;
  lines->addRow(CqemDialogText(9700, "Verwendete Karte"), m_card);
  lines->addRow(CqemDialogText(408, "Kartenleser"), m_reader);
  lines->addRow(CqemDialogText(5103, "Erforderliche PIN"), m_pin);
  lines->addRow(CqemDialogText(5102, "Zertifikat"), m_certificate);
  layout->addLayout(lines);
  layout->addWidget(m_text);
  layout->addWidget(m_container);
  auto* bank = new QHBoxLayout;
  bank->addWidget(m_state, 1);
  bank->addWidget(m_showBank);
  layout->addLayout(bank);
  layout->addLayout(m_options.Row());
  auto* buttons = new QHBoxLayout;
  for (CqemButton* button : {m_sign, m_showData, m_showCertificate, m_print, m_save, m_cancel})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(m_sign, &QPushButton::clicked, this, [this] {
    // The option boxes are written before the dialog ends, so this has happened by the time
    // Request returns QEM_S_OK.
    static_cast<void>(m_options.WriteFormat(m_request, m_pJob));
    EndDialog(kDialogOk);
  });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_print, &QPushButton::clicked, this, [this] { OnPrint(); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_showData, &QPushButton::clicked, this, [this] { OnShowData(); });
  connect(m_showCertificate, &QPushButton::clicked, this, [this] { OnShowCertificate(); });
  connect(m_showBank, &QPushButton::clicked, this, [this] { OnShowBankCertificate(); });
}

// Needs the public members set beforehand, since the fields and button states are taken from them
// here and a later change would not show.
bool CqemBankingSignDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  SetWindowText(CqemDialogText(5100, "Signaturanforderung"));
  static_cast<void>(CqemSetLanguageText(m_showData, 5105));
  static_cast<void>(CqemSetLanguageText(m_showCertificate, 4108));
  static_cast<void>(CqemSetLanguageText(m_showBank, 4108));
  static_cast<void>(CqemSetLanguageText(m_sign, 5106));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setPointSizeF(font().pointSizeF());
  m_text->setFont(courier);
  m_text->setPlainText(CqemBankingText(m_data));
  m_container->setText(m_strContainer);

  // The signing key's lines, as the signature request shows them; the card is qualified.
  m_request.Load(m_pJob, m_sources);
  m_card->SetText(CqemToQString(m_request.m_strCardName));
  m_reader->SetText(CqemToQString(m_request.m_strReader));
  m_pin->SetText(CqemToQString(m_request.m_strPin));
  m_certificate->SetText(m_request.m_bHasCertificate
                             ? CqemToQString(m_request.m_strCertificate) + QStringLiteral(" (qualified)")
                             : QString());
  m_showCertificate->setEnabled(m_request.m_bHasCertificate);
  m_showBank->setEnabled(!m_bankCertificate.m_der.IsEmpty());
  m_options.Show(m_request);

  // The default status 0 matches none of the valid cases, so signing stays disabled unless the
  // caller supplies a verification result.
  const CqemBankSignatureState state = CqemBankStateOf(m_dwBankStatus);
  m_state->setText(Text(state.text));
  m_state->setProperty("icon", state.icon);
  m_sign->setEnabled(state.signingAllowed);
  // Starts the viewer once while the dialog is being set up; a missing viewer or any other exit
  // code than QEM_S_OK leaves the button disabled.
  m_showData->setEnabled(ViewerTakesData(m_data));
  return true;
}

DWORD CqemBankingSignDialog::Request() {
  m_bWatching = true;
  const int answer = DoModal();
  m_bWatching = false;
  // Must be tested before the answer: a failed font check closes the dialog through OnCancel and
  // would otherwise be reported as QEM_E_CANCELLED.
  if (m_bFontFailed) return QEM_E_FAILURE;
  return answer == kDialogOk ? QEM_S_OK : QEM_E_CANCELLED;
}

// The flag is cleared first so that a watched print dialog closes as well, not just this one.
void CqemBankingSignDialog::OnCancel() {
  m_bWatching = false;
  EndDialog(kDialogCancel);
}

// Prints the field's decoded text as displayed, whereas OnSave writes the raw bytes of m_data.
bool CqemBankingSignDialog::PrintTo(QPagedPaintDevice& device) const {
  return CqemPrintBankingPage(device, m_text->toPlainText());
}

void CqemBankingSignDialog::OnPrint() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName(QStringLiteral("printDialog"));
  // Page numbers, selection and printing to a file are not offered.
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  // Declared after the print dialog, so it is destroyed before the dialog it watches. It has to be
  // started ahead of exec, which does not return until the dialog closes.
  CqemWindowWatcher watcher(m_bWatching);
  watcher.Start(&dialog);
  // The page is printed only in the font the user saw on the screen.
  if (!CqemDisplayFontCheck()) {
    // Set before OnCancel so that Request finds the reason once the modal loop ends; the print
    // dialog is then never shown.
    m_bFontFailed = true;
    OnCancel();
    return;
  }
  if (dialog.exec() != QDialog::Accepted) return;
  static_cast<void>(PrintTo(printer));
}

void CqemBankingSignDialog::OnShowData() {
  CqemViewerDisplay run;
  static_cast<void>(run.dataText.SetBytes(m_data.constData(), static_cast<DWORD>(m_data.size())));
  // Without a job, or when the job has no such string, the viewer run gets an empty DigestInfo.
  // The null test comes first, so GetString is not called on a missing job.
  if (!m_pJob || !CqemSucceeded(m_pJob->GetString(QEMJOB_NP_HBCI_HASH, run.digestInfo))) run.digestInfo.SetText("");
  run.window = WindowHandle();
  run.dialog = this;
  run.showData = m_showData;
  run.sign = m_sign;
  run.busy = {m_showData, m_showCertificate, m_showBank, m_cancel, m_print, m_save, m_sign};
  CqemRunViewerDisplay(run);
}

void CqemBankingSignDialog::OnShowCertificate() {
  // Repeats the condition that enables the button, because this method is public and can be called
  // without a click.
  if (!m_request.m_bHasCertificate) return;
  CqemCertificate shown(m_request.m_certificate);
  static_cast<void>(CqemShowCertificate(shown, this));
}

void CqemBankingSignDialog::OnShowBankCertificate() {
  if (m_bankCertificate.m_der.IsEmpty()) return;
  CqemCertificate shown(m_bankCertificate);
  static_cast<void>(CqemShowCertificate(shown, this));
}

void CqemBankingSignDialog::OnSave() {
  CqemKernelFileDialog dialog(WindowHandle(), false, "txt", "Bankingdata.txt", "*.txt|*.txt||");
  if (dialog.DoModal() != kDialogOk) return;
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
  // short write leaves an existing file as it was.
  QSaveFile file(dialog.GetPathName());
  // Opened without the Text flag, so line ends are not converted and the file holds exactly the
  // bytes of m_data, even where the field shows them decoded as Latin-1.
  if (file.open(QIODevice::WriteOnly) && file.write(m_data) == m_data.size() && file.commit()) return;
  file.cancelWriting();
}
