// The short signature confirmation.
#include "kernel/dialogs/sign_confirm_dialog.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/config/options_client.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/sign_request_dialog.h"
#include "kernel/dialogs/viewer_road.h"
#include "kernel/jobs/signer.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/paint.h"
#include "platform/contract/result_codes.h"

namespace {

constexpr DWORD kOptionPinPadFirst = 36;  // bit 0: sign on the reader's PIN pad at once

QString Id(int id) { return QString::number(id); }

// A label text with its colon.
QString Label(UINT number, const char* fallback) {
  QString text = CqemDialogText(number, fallback);
  if (!text.endsWith(QLatin1Char(':'))) text += QLatin1Char(':');
  return text;
}

bool PinPadFirst(const CqemSignRequestSources& sources) {
  if (sources.pinPadFirst >= 0) return sources.pinPadFirst != 0;
  DWORD value = 0;
  return CqemSucceeded(CqemGetOptionsClient().GetDword(kOptionPinPadFirst, value)) && (value & 1);
}

}  // namespace

CqemSignConfirmDialog::CqemSignConfirmDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_prompt(new CqemTextEdit(Id(kPrompt), this)),
      m_dataLabel(new CqemStatic("", Label(5104, "Daten"), this)),
      m_data(new CqemEdit(Id(kData), this)),
      m_pinLabel(new CqemStatic("", "PIN:", this)),
      m_pin(new CqemEdit(Id(kPin), this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)),
      m_details(new CqemButton(Id(kDetails), "&Details", this)),
      m_sign(new CqemButton("IDOK", CqemDialogText(5106, "Signatur erzeugen"), this)) {
  m_data->setReadOnly(true);
  m_pin->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prompt, 1);
  auto* grid = new QGridLayout;
  grid->addWidget(m_dataLabel, 0, 0);
  grid->addWidget(m_data, 0, 1);
  grid->addWidget(m_pinLabel, 1, 0);
  grid->addWidget(m_pin, 1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_details);
  buttons->addStretch(1);
  buttons->addWidget(m_sign);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  m_sign->setDefault(true);
  connect(m_sign, &QPushButton::clicked, this, [this] {
    m_dwResult = QEM_S_OK;
    EndDialog(kDialogOk);
  });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
}

DWORD CqemSignConfirmDialog::Request() {
  m_dwResult = QEM_E_CANCELLED;
  QMetaObject::Connection turns;
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    turns = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnLoopTurn(); });
  const int answer = DoModal();
  disconnect(turns);
  // Details ended it with the full dialog's answer, which may be a failure of its own.
  if (answer == kDialogOk) return m_dwResult;
  return CqemSucceeded(m_dwResult) ? QEM_E_CANCELLED : m_dwResult;
}

bool CqemSignConfirmDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  m_request.Load(m_pJob, m_sources);
  CqemCtlTextEnabler enabled;
  CqemString caption = m_strCaption;
  if (caption.IsEmpty() && m_pJob) caption = m_pJob->GetCaption();
  if (caption.IsEmpty()) caption.SetText("Varentek Quillbox");
  SetWindowText(CqemToQString(caption) + QLatin1Char(' ') + CqemDialogText(5100, "Signaturanforderung"));

  // On one line: the German-text rule knows a built-in German by the number just before it.
  QString prompt = CqemDialogText(5302, "Klicken Sie auf \"Signatur erzeugen\", um den Signaturvorgang zu starten. Klicken Sie auf Details, um mehr Detailinformationen zu erhalten.");
  CqemString dataName = m_strDataFile;
  if (dataName.IsEmpty() && m_pJob &&
      !CqemSucceeded(m_pJob->GetString(QEMJOB_NP_INPUTFILENAME, dataName)))
    dataName.SetText("");
  if (dataName.IsEmpty()) {
    m_dataLabel->hide();
    m_data->hide();
    prompt += QStringLiteral("\r\n\r\n") + CqemViewerStatusText(kQemTextDataNotShown);
  } else {
    m_data->SetText(CqemShownDataName(m_pJob, dataName, CqemToQString(dataName)));
  }
  m_prompt->SetText(prompt);
  m_dataLabel->SetText(Label(5104, "Daten"));
  m_pinLabel->SetText(Label(5103, "Erforderliche PIN"));
  CqemSetLanguageText(m_cancel, 102);
  CqemSetLanguageText(m_details, 111);
  CqemSetLanguageText(m_sign, 5106);

  if (!m_request.m_bCardFound) {
    EndDialog(kDialogCancel);
    return true;
  }
  m_pin->SetText(CqemToQString(m_request.m_strPin));

  if (m_pSigner && m_pJob && !m_bDataSet && PinPadFirst(m_sources)) {
    EnableButtons(false);
    QTimer::singleShot(kPinPadDelayMs, this, [this] { OnPinPadTimer(); });
  }
  return true;
}

void CqemSignConfirmDialog::EnableButtons(bool enabled) {
  m_cancel->setEnabled(enabled);
  m_details->setEnabled(enabled);
  m_sign->setEnabled(enabled);
}

void CqemSignConfirmDialog::OnPinPadTimer() {
  LONG oldParent = 0;
  const bool hadParent = CqemSucceeded(m_pJob->GetNumber(QEMJOB_NP_WNDPARENT, oldParent));
  static_cast<void>(m_pJob->SetNumber(
      QEMJOB_NP_WNDPARENT, static_cast<LONG>(reinterpret_cast<ULONG_PTR>(WindowHandle()))));
  // The road settled the key and the format before the dialog; without them nothing signs.
  CqemSignChoice* choice = m_sources.choice;
  // A Qt slot is the signature's outermost frame here: nothing may leave it.
  const DWORD signed_ = !choice                         ? QEM_E_NULL_POINTER
                        : !CqemSucceeded(choice->found) ? choice->found
                                                        : qem::Guard("OnPinPadTimer", [&] {
                                                            return m_pSigner->Sign(*choice);
                                                          });
  if (hadParent) static_cast<void>(m_pJob->SetNumber(QEMJOB_NP_WNDPARENT, oldParent));
  if (CqemSucceeded(signed_)) {
    m_dwResult = QEM_S_PIN_PAD;
    EndDialog(kDialogOk);
    return;
  }
  EnableButtons(true);
}

void CqemSignConfirmDialog::OnDetails() {
  CqemSignRequestDialog details(this, ParentWindow());
  details.m_pJob = m_pJob;
  details.m_strCaption = m_strCaption;
  details.m_strDataFile = m_strDataFile;
  details.m_strDataText = m_strDataText;
  details.m_bDataSet = m_bDataSet;
  details.m_sources = m_sources;
  m_bDetailsOpen = true;
  m_dwResult = details.Request();
  m_bDetailsOpen = false;
  EndDialog(CqemSucceeded(m_dwResult) ? kDialogOk : kDialogCancel);
}

void CqemSignConfirmDialog::OnLoopTurn() {
  if (!isVisible() || m_bDetailsOpen) return;
  QWidget* active = QApplication::activeWindow();
  if (active == this) {
    m_bRaised = false;
    return;
  }
  // This process's other dialogs (the full dialog, message boxes, the PIN entry) keep the
  // front: they were opened over this one.
  if (qobject_cast<QDialog*>(active)) return;
  // A raise the window system refused is not repeated on every turn (that would keep the
  // loop awake): only once another window has become active.
  if (m_bRaised && active == m_raisedOver) return;
  m_bRaised = true;
  m_raisedOver = active;
  if (const HWND window = WindowHandle()) static_cast<void>(SetForegroundWindow(window));
}

QString CqemSignConfirmDialog::PromptText() const { return m_prompt->Text(); }

bool CqemSignConfirmDialog::DataShown() const { return !m_data->isHidden(); }
