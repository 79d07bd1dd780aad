// The batch signature request dialog.
#include "kernel/dialogs/batch_request_dialog.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGridLayout>
#include <QThread>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/details_select_dialog.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/jobs/batch_list.h"
#include "kernel/jobs/viewer_start.h"
#include "platform/os/file.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/contract/result_codes.h"

namespace {

// Runs the modal batch request: OnInitDialog loads the job and entries into m_request, fills the
// signer lines and the file list, and hands over to OnFileChosen, which pre-checks the chosen file
// and sets the buttons. The list carries each entry's path as item data, and the show and preview
// steps use that path to find the entry again. A shown file that does not match its entry sets
// m_bShownDiffers, which keeps signing disabled. The caller sets the job and entries before
// Request, which turns the dialog's end into a result code.
QString Id(int id) { return QString::number(id); }

// GetFileAttributesA answers -1 for a name it cannot look up; an empty path is ruled out before
// the call.
bool FileExists(const CqemString& path) {
  return !path.IsEmpty() && GetFileAttributesA(path.GetText()) != static_cast<DWORD>(-1);
}

}  // namespace

CqemBatchRequestDialog::CqemBatchRequestDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_lines({kApplication, kApplicationText, kCard, kCardText, kReader, kPin, kCertificate}, this),
      m_files(new QComboBox(this)),
      m_status(CqemReadOnlyField(kStatus, this)),
      m_showData(new CqemButton(Id(kShowData), CqemDialogText(5105, "Daten anzeigen"), this)),
      m_showCertificate(
          new CqemButton(Id(kShowCertificate), CqemDialogText(4108, "Zertifikat anzeigen"), this)),
      m_sign(new CqemButton("IDOK", CqemDialogText(5106, "Signatur erzeugen"), this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)) {
  m_files->setObjectName(Id(kFiles));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  m_lines.Place(*grid, m_files, m_status);
  layout->addLayout(grid);
  layout->addLayout(CqemRequestButtonRow(m_showData, m_showCertificate, m_sign, m_cancel));
  connect(m_sign, &QPushButton::clicked, this, [this] { EndDialog(kDialogOk); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_showData, &QPushButton::clicked, this, [this] { OnShowData(); });
  connect(m_showCertificate, &QPushButton::clicked, this, [this] { OnShowCertificate(); });
  // This is connected before the list has entries, which is why OnInitDialog blocks the signal
  // while it fills the list.
  connect(m_files, &QComboBox::currentIndexChanged, this, [this] { OnFileChosen(); });
}

CqemBatchRequestDialog::~CqemBatchRequestDialog() = default;

DWORD CqemBatchRequestDialog::Request() {
  return DoModal() == kDialogOk ? QEM_S_OK : QEM_E_CANCELLED;
}

bool CqemBatchRequestDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  m_request.Load(m_pJob, m_entries, m_sources);
  // The outer m_request is the batch's contents; the inner one is the plain signature request with
  // the card, PIN and certificate data.
  const CqemSignRequest& shown = m_request.m_request;

  CqemCtlTextEnabler enabled;
  SetWindowText(CqemSignRequestTitle(CqemString(), m_pJob));
  m_lines.SetLanguageTexts();
  CqemSetRequestButtonTexts(m_showData, m_showCertificate, m_sign, m_cancel);
  m_lines.Show(shown);
  m_showCertificate->setEnabled(shown.m_bHasCertificate);

  {
    // Adding the first item to an empty combo box makes it current and would emit
    // currentIndexChanged, running the pre-check before the list is complete.
    const QSignalBlocker quiet(m_files);
    m_files->clear();
    int widest = 0;
    const QFontMetrics metrics(m_files->font());
    // Each entry by the name a person knows its file by; the path goes with it.
    for (const CqemBatchFile& entry : m_request.m_entries) {
      const QString shown = CqemToQString(CqemBatchShownName(entry.text[0]));
      // The path travels as item data, so two entries with the same shown name are still told
      // apart.
      m_files->addItem(shown, CqemToQString(entry.text[0]));
      widest = std::max(widest, metrics.horizontalAdvance(shown));
    }
    // The list opens as wide as the widest name.
    m_files->view()->setMinimumWidth(widest + 2 * metrics.averageCharWidth());
  }
  // With nothing to sign, only Cancel and the certificate button can still be used, and the
  // pre-check is not run.
  if (m_request.m_entries.empty()) {
    m_status->SetText(CqemViewerStatusText(kQemTextDataNotShown));
    m_showData->setEnabled(false);
    m_files->setEnabled(false);
    m_sign->setEnabled(false);
    return true;
  }
  m_files->setCurrentIndex(0);
  // Index 0 is already current after the blocked filling, so setCurrentIndex emits nothing and the
  // first pre-check has to be called directly.
  OnFileChosen();
  return true;
}

// EntryOf compares byte for byte, so the conversion to QString and back must reproduce the path
// exactly. An empty list gives an empty path.
CqemString CqemBatchRequestDialog::ChosenPath() const {
  return CqemFromQString(m_files->currentData().toString());
}

void CqemBatchRequestDialog::OnFileChosen() {
  m_files->setToolTip(m_files->currentText());
  const CqemString path = ChosenPath();
  const CqemViewerPreCheck check = CqemPreCheckBatchFile(path, m_request.IsXml());
  CqemCtlTextEnabler enabled;
  // The field names the file as the list does.
  m_status->SetText(check.field == CqemToQString(path) ? m_files->currentText() : check.field);
  m_showData->setEnabled(check.enabled);
  m_files->setEnabled(true);
  // The failed pre-check of a file does not matter here; only a mismatch found by OnShowData does.
  // Choosing another file does not clear it: if file A differed, picking file B leaves signing
  // disabled.
  m_sign->setEnabled(!m_bShownDiffers);
  m_cancel->setEnabled(true);
}

void CqemBatchRequestDialog::OnShowData() {
  if (m_request.IsXml()) {
    static_cast<void>(ShowPreview());
    return;
  }
  const CqemString path = ChosenPath();
  // The file may have disappeared since the pre-check, so it is looked up again before the
  // comparison and the viewer start.
  if (!FileExists(path)) {
    CqemCtlTextEnabler enabled;
    m_status->SetText(CqemViewerStatusText(kQemTextDataNotShown));
    return;
  }
  // The file must be the one its entry vouches for; it is shown all the same.
  const CqemBatchFile* entry = m_request.EntryOf(path);
  // text[1] is the entry's DigestInfo in base64. The comparison runs at each display, so a file
  // changed after an earlier display is noticed.
  if (entry && !CqemBatchShownFileMatches(entry->text[1], path)) {
    m_bShownDiffers = true;
    m_sign->setEnabled(false);
    CqemBroadcastViewerAlert();
  }
  CqemViewerDisplay run;
  run.dataFile = path;
  run.window = WindowHandle();
  run.dialog = this;
  run.showData = m_showData;
  run.busy = {m_showData, m_showCertificate, m_sign, m_cancel, m_files};
  CqemRunViewerDisplay(run);
}

void CqemBatchRequestDialog::OnShowCertificate() {
  const CqemSignRequest& shown = m_request.m_request;
  if (!shown.m_bHasCertificate) return;
  // The request is held by const reference here, so the certificate window works on a local copy.
  CqemCertificate certificate(shown.m_certificate);
  static_cast<void>(CqemShowCertificate(certificate, this));
}

// The preview needs an entry and a signing certificate; when either is absent it ends with
// QEM_E_INVALID_PARAMETER before a component job is opened.
DWORD CqemBatchRequestDialog::ShowPreview() {
  const CqemBatchFile* entry = m_request.EntryOf(ChosenPath());
  if (!entry) return QEM_E_INVALID_PARAMETER;
  const std::vector<CqemXmlPreviewItem> items = CqemXmlPreviewItems(m_request.PreviewInput(*entry));
  if (items.empty()) return QEM_E_INVALID_PARAMETER;
  // The owner is declared outside the branch so that a component created here lives until the
  // method returns. A component set by the caller is used as it is and stays the caller's.
  std::unique_ptr<CqemXmlComponentJob> own;
  CqemXmlComponentJob* component = m_pComponent;
  if (!component) {
    own = CqemKernelXmlComponentJob();
    component = own.get();
  }
  std::vector<CqemString> entries;
  const DWORD status = CqemRunXmlPreview(*component, items, entries);
  // Without a first entry the preview ends silently.
  if (!CqemSucceeded(status) || entries.empty()) return status;
  CqemDetailsSelectDialog details(this, WindowHandle());
  if (m_pJob) details.m_caption = CqemToQString(m_pJob->GetCaption());
  // Only the first entry of the preview list is shown, even when the component answers with
  // several.
  details.m_entries.push_back(CqemToQString(entries.front()));
  static_cast<void>(details.DoModal());
  return status;
}

DWORD CqemShowBatchRequest(CqemWrapIqemJob& job, const std::vector<CqemBatchFile>& entries) {
  // Qt widgets may be created only on the application's thread, so another thread gets an error
  // before the dialog is constructed.
  if (!QApplication::instance() || QApplication::instance()->thread() != QThread::currentThread())
    return QEM_E_MEMORY;
  CqemBatchRequestDialog dialog(nullptr,
                                reinterpret_cast<HWND>(static_cast<std::uintptr_t>(job.GetParentWindow())));
  // The dialog borrows the job but copies the entries; it is a local that ends before this
  // function returns, so the borrowed pointer stays valid.
  dialog.m_pJob = &job;
  dialog.m_entries = entries;
  return dialog.Request();
}
