// The verification result and detail dialogs.
#include "kernel/dialogs/verify_dialogs.h"

#include <atomic>
#include <cstdio>
#include <fstream>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signer_info.h"
#include "core/config/ocsp_request.h"
#include "core/der/time_value.h"
#include "core/ocsp/ocsp_response.h"
#include "core/signer/signer_checks.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/ocsp_query_dialog.h"
#include "kernel/dialogs/ocsp_sheet.h"
#include "kernel/dialogs/tsp_sheet.h"
#include "kernel/dialogs/viewer_check_cache.h"
#include "kernel/dialogs/wait_for_process.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/verify_job.h"
#include "kernel/jobs/verify_xml.h"
#include "kernel/jobs/viewer_start.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "report/report_ids.h"

namespace {

// The kernel-wide mark of an open result dialog.
std::atomic<bool> g_resultOpen{false};

// The kind selects which text the certificate builds: the dialogs take 102 for row names and tab
// titles, and 112, 101 or 1 for longer texts and values. A failure gives an empty string, which
// callers use to choose a fallback.
QString CertificateText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  return CqemSucceeded(certificate.BuildStatusText(kind, text)) ? CqemToQString(text) : QString();
}

// A time that cannot be formatted gives an empty string, so its row shows an empty value.
QString TimeText(const CqemTime& time) {
  CqemString text;
  return CqemSucceeded(time.Format(text, "")) ? CqemToQString(text) : QString();
}

// The job's caption, else the product's name; then " - " and text 4150 when there is one.
QString Title(CqemWrapIqemJob* job, UINT suffix) {
  QString title = QStringLiteral("Varentek Quillbox");
  if (job) {
    const CqemString caption = job->GetCaption();
    // An empty caption leaves the product's name in place, so the title never starts with the
    // dash.
    if (!caption.IsEmpty()) title = CqemToQString(caption);
  }
  QString text;
  if (CqemFindDialogText(suffix, text)) title += QStringLiteral(" - ") + text;
  return title;
}

// Without a CMS result there is no signer, which lets the callers pass a null pointer and fall
// through to the XML result.
CqemSignerInfo* SignerAt(CqemSigner* signer, DWORD n) {
  return signer ? signer->m_signedData.m_signerInfos.GetSigner(n) : nullptr;
}

// A signer whose certificate was not found still has the member, but with an empty encoding; it is
// turned into null here so that callers need just one test.
CqemCertificate* CertificateOf(CqemSignerInfo* signer) {
  return signer && !signer->m_signerCertificate.m_der.IsEmpty() ? &signer->m_signerCertificate : nullptr;
}

// What the dialogs read of either result: signatures, their texts, certificates and check
// points.
DWORD SignatureCount(CqemSigner* signer, CqemXmlVerifyResult* xml) {
  // The CMS result goes first wherever both pointers are passed, and the XML result is read only
  // when there is no signer. With neither the count is 0.
  if (signer) return signer->m_signedData.m_signerInfos.GetCount();
  return xml ? xml->GetCount() : 0;
}

// Index 0 is the summary and index n + 1 the text of signature n. Anything but QEM_S_OK counts as
// failure and leaves out as it was.
bool ResultText(CqemSigner* signer, CqemXmlVerifyResult* xml, DWORD index, QString& out) {
  CqemString text;
  const DWORD built = signer ? signer->BuildReportText(index, text) : xml ? xml->GetText(index, text) : 0;
  if (built != QEM_S_OK) return false;
  out = CqemToQString(text);
  return true;
}

// May return null for a signature that exists: its certificate can be missing. Callers must test
// the result before they use it.
CqemCertificate* SignatureCertificate(CqemSigner* signer, CqemXmlVerifyResult* xml, DWORD n) {
  if (signer) return CertificateOf(SignerAt(signer, n));
  CqemXmlSignature* record = xml ? xml->GetAt(n) : nullptr;
  return record ? record->GetSignerCertificate() : nullptr;
}

// The check points of signature n: now, and those its time stamps prove; one line each.
void CheckPoints(CqemSigner* signer, CqemXmlVerifyResult* xml, DWORD n, QString& now, QString& stamped) {
  // If neither result has a signature n, both strings stay untouched, so the caller passes them in
  // empty.
  if (CqemSignerInfo* info = SignerAt(signer, n)) {
    now = CqemToQString(info->m_nowValidityText);
    stamped = CqemToQString(info->m_timeStampValidityText);
  } else if (CqemXmlSignature* record = xml ? xml->GetAt(n) : nullptr) {
    now = CqemToQString(record->nowValidityText);
    stamped = CqemToQString(record->timeStampValidityText);
  }
}

// A heading and its lines, each line indented by a tab.
QString PointList(UINT heading, const char* fallback, const QString& lines) {
  QString text = QStringLiteral("\r\n") + CqemDialogText(heading, fallback) + QStringLiteral("\r\n");
  // Empty parts are dropped, so a trailing line break adds no blank line. For example, lines of
  // "a\r\nb\r\n" gives a line break, the heading, then "\ta" and "\tb", each ended by a line
  // break.
  for (const QString& line : lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    text += QStringLiteral("\t") + line + QStringLiteral("\r\n");
  return text;
}

// Both paths stand in quotes, because a path with spaces would otherwise fall apart into several
// arguments. The window switch goes between the viewer's path and the options.
QString ViewerCommand(HWND window, const CqemString& file) {
  CqemString line("\"");
  line.AppendString(CqemViewerPath());
  line.Append("\"");
  line.AppendString(CqemViewerWindowSwitch(window));
  line.Append(" /TOP /Option=S-V- \"").AppendString(file).Append("\"");
  return CqemToQString(line);
}

// Really opens the file, so a file that exists but cannot be read is refused too. The stream
// closes again at once.
bool OpensForReading(const QString& path) {
  return !path.isEmpty() && std::ifstream(path.toStdString(), std::ios::binary).is_open();
}

// The viewer started on a command line and waited for with the dialog held modal; the widgets
// given are disabled meanwhile and enabled again afterwards.
bool RunViewer(const QString& commandLine, CqemCaptionDialog* dialog, std::initializer_list<QWidget*> busy) {
  HANDLE process = nullptr, thread = nullptr;
  // If the viewer does not start, no widget has been touched yet, so there is nothing to restore.
  if (!CqemStartViewer(CqemFromQString(commandLine), process, thread)) return false;
  for (QWidget* widget : busy)
    if (widget) widget->setEnabled(false);
  // The process handle must stay open until the wait is over; both handles belong to this function
  // and are closed right after it.
  CqemWaitForProcess(process, dialog);
  if (thread) static_cast<void>(CloseHandle(thread));
  if (process) static_cast<void>(CloseHandle(process));
  // Every widget given ends up enabled, whatever its state was before the call, so the list should
  // name only widgets that may be enabled afterwards.
  for (QWidget* widget : busy)
    if (widget) widget->setEnabled(true);
  if (dialog) dialog->Redraw();
  return true;
}

// The index is the answer's position in its list; the detail dialog uses it to find the same
// answer again when the row is opened.
CqemVerifyDetailItem OcspItem(CqemOcspResponse& answer, DWORD index) {
  CqemVerifyDetailItem item;
  // Failed: not checked, or its certificate status other than good.
  const bool good = (answer.m_dwStatusWord & 0x1) && (answer.m_dwStatusWord & kQemOcspStatusMask) == 0;
  // The failure mark is a flag on top of the kind, so readers mask it off before they compare the
  // kind with 48.
  item.kind = 48 | (good ? 0 : CqemVerifyDetailItem::kFailed);
  item.name = CqemDialogText(4149, "OCSP-Antwort");
  CqemString when;
  const CqemTime produced = answer.GetProducedAt();
  if (CqemSucceeded(produced.Format(when, ""))) item.value = CqemToQString(when);
  CqemString status;
  if (CqemSucceeded(answer.FormatStatus(status, 0))) item.text = CqemToQString(status);
  item.index = index;
  return item;
}

CqemVerifyDetailItem DataItem(const QString& name, const CqemString& data) {
  CqemVerifyDetailItem item;
  // An empty content gets a kind of its own, 768, for which the detail dialog shows a hint but
  // opens nothing; 1024 can be opened in the viewer. Twelve bytes of data give kind 1024 and the
  // value "12 Bytes".
  item.kind = data.IsEmpty() ? 768 : 1024;
  item.name = name;
  item.value = QString::number(data.GetLength()) + QStringLiteral(" Bytes");
  item.data = data;
  return item;
}

// The row's text is the same report that the sheet's result page shows. A time or report that
// cannot be obtained leaves its field empty, but the row is still made.
CqemVerifyDetailItem TokenItem(CqemTimeStampToken& token, DWORD index) {
  CqemVerifyDetailItem item;
  // Only a stamp whose every check passed counts; one over other data is a failed item.
  item.kind = 16 | (token.IsProven() ? 0 : CqemVerifyDetailItem::kFailed);
  item.name = CqemDialogText(5415, "Zeitstempel");
  CqemTime time;
  if (CqemSucceeded(token.GetTime(time))) item.value = TimeText(time);
  CqemString report;
  if (CqemSucceeded(token.AppendReport(report))) item.text = CqemToQString(report);
  item.index = index;
  return item;
}

bool FailedCertificate(const CqemCertificate& certificate) {
  // The status word counts only while bit 0 of the detail flags is set. The comparison is unsigned
  // and asks for both top bits: 0xC0000001 is a failure, 0x80000001 is not.
  return (certificate.m_dwDetailFlags & 1) && certificate.m_dwStatusWord >= 0xC0000000u;
}

// Needs no index, because the detail dialog finds the signature's own certificate through the
// signature and not through a list.
CqemVerifyDetailItem OwnCertificateItem(CqemCertificate& own) {
  CqemVerifyDetailItem item;
  item.kind = 4 | (FailedCertificate(own) ? CqemVerifyDetailItem::kFailed : 0);
  item.name = CertificateText(own, 102);
  item.value = CqemDialogText(5510, "Signaturzertifikat");
  item.text = CertificateText(own, 112);
  // Text 112 is preferred; when it is missing, 101 fills the field, the text the other
  // certificates' rows use.
  if (item.text.isEmpty()) item.text = CertificateText(own, 101);
  return item;
}

// The certificates of a list other than the signature's own, as kind 3 rows.
void AddCertificateItems(std::vector<CqemVerifyDetailItem>& items, CqemCertList& certificates,
                         const CqemCertificate* own) {
  for (DWORD i = 0; i < certificates.GetCount(); ++i) {
    CqemCertificate* certificate = certificates.GetAt(i);
    // Certificates are compared by their encoding, so every copy of the signature's own one is
    // left out and it appears just once, in its own row. Without an own certificate nothing is
    // left out.
    if (!certificate || (own && certificate->m_der.IsEqual(own->m_der) == QEM_S_OK)) continue;
    CqemVerifyDetailItem item;
    item.kind = 3 | (FailedCertificate(*certificate) ? CqemVerifyDetailItem::kFailed : 0);
    item.name = CertificateText(*certificate, 102);
    item.value = CertificateText(*certificate, 1);
    item.text = CertificateText(*certificate, 101);
    // The position in the source list, not the row number. With the own certificate at position 0,
    // the next two rows carry 1 and 2, and OnDetails can pass these straight to GetAt.
    item.index = i;
    items.push_back(item);
  }
}

// The time stamps of an XML signature in one order: those over the signature value ([7])
// first, then the others ([6]).
CqemTimeStampToken* XmlToken(CqemXmlSignature& record, DWORD index) {
  // The index runs on across both lists. With two stamps in the first and three in the second,
  // index 3 misses the first list, becomes 3 - 2 = 1 and takes the second stamp of the second
  // list; index 5 gives null. The detail dialog uses the same numbering, so rows and stamps match
  // only while this order is kept.
  for (CqemXmlTimeStampList* list : {&record.timeStampsB, &record.timeStampsA}) {
    if (index < list->GetCount()) {
      CqemXmlTimeStamp* stamp = list->GetAt(index);
      return stamp ? &stamp->GetToken() : nullptr;
    }
    index -= list->GetCount();
  }
  return nullptr;
}

}  // namespace

// Rows come in a fixed order: own certificate, the others, time stamps, OCSP answers. A signature
// that is not there gives an empty list, while one without a certificate still lists everything
// else.
std::vector<CqemVerifyDetailItem> CqemVerifyDetailItems(CqemSigner& verified, DWORD n) {
  std::vector<CqemVerifyDetailItem> items;
  CqemSignerInfo* signer = SignerAt(&verified, n);
  if (!signer) return items;
  CqemCertificate* own = CertificateOf(signer);
  if (own) items.push_back(OwnCertificateItem(*own));
  AddCertificateItems(items, verified.m_signedData.m_certificates, own);
  CqemTimeStampTokenList& tokens = qem::signer::GetTimeStampTokens(*signer);
  // Null entries are skipped without renumbering, so i remains the token's position in the list.
  for (DWORD i = 0; i < tokens.GetCount(); ++i)
    if (CqemTimeStampToken* token = tokens.GetAt(i)) items.push_back(TokenItem(*token, i));
  // The revocation record is optional; a signer without one simply has no OCSP rows.
  if (CqemRevocationValues* values = signer->GetRevocationRecord())
    for (DWORD i = 0; i < values->m_ocspValues.GetCount(); ++i)
      if (CqemOcspResponse* answer = values->m_ocspValues.GetAt(i)) items.push_back(OcspItem(*answer, i));
  return items;
}

// Follows the order of the CMS variant and adds one row for each signed reference at the end,
// since an XML signature can cover several pieces of data.
std::vector<CqemVerifyDetailItem> CqemVerifyDetailItems(CqemXmlVerifyResult& verified, DWORD n) {
  std::vector<CqemVerifyDetailItem> items;
  CqemXmlSignature* record = verified.GetAt(n);
  if (!record) return items;
  CqemCertificate* own = record->GetSignerCertificate();
  if (own) items.push_back(OwnCertificateItem(*own));
  AddCertificateItems(items, record->candidates, own);
  // The null that XmlToken returns past the last stamp ends the loop; no separate count is needed.
  for (DWORD i = 0; CqemTimeStampToken* token = XmlToken(*record, i); ++i) items.push_back(TokenItem(*token, i));
  CqemOcspResponseList& answers = record->GetOcspResponses();
  for (DWORD i = 0; i < answers.GetCount(); ++i)
    if (CqemOcspResponse* answer = answers.GetAt(i)) items.push_back(OcspItem(*answer, i));
  for (DWORD r = 0; r < record->references.GetCount(); ++r) {
    const CqemXmlReference& reference = *record->references.GetAt(r);
    // References are numbered from 1 for the reader but stored from 0: the first row ends in " 1"
    // and has index 0.
    CqemVerifyDetailItem item = DataItem(CqemDialogText(5105, "Signierte Daten") + QStringLiteral(" %1").arg(r + 1),
                                         reference.data);
    // Only -1 marks the row as failed; any other digest result leaves it plain. The mark is added
    // to 768 or 1024, so the row's kind survives.
    if (reference.digestResult == -1) item.kind |= CqemVerifyDetailItem::kFailed;
    item.index = r;
    items.push_back(item);
  }
  return items;
}

int CqemVerifyDetailImage(LONG kind) noexcept {
  // The kinds with a picture of their own keep it even when they failed, so 4 with the failure
  // mark still gives 1. Every other kind shows the failure in its picture: 3 gives 3, but 3 with
  // the mark gives 0.
  const LONG plain = kind & ~CqemVerifyDetailItem::kFailed;
  switch (plain) {
    case 4:
      return 1;
    case 16:
      return 5;
    case 48:
      return 4;
    case 256:
      return 2;
    default:
      return (kind & CqemVerifyDetailItem::kFailed) ? 0 : 3;
  }
}

// ---------------------------------------------------------------- result dialog

CqemVerifyResultDialog::CqemVerifyResultDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_tabs(new QTabBar(this)),
      m_text(new CqemTextEdit("243", this)),
      m_details(new CqemButton("143", "&Details ...", this)),
      m_showData(new CqemButton("144", CqemDialogText(5105, "Daten anzeigen"), this)),
      m_online(new CqemButton("470", "Online-Status", this)),
      m_report(new CqemButton("570", CqemDialogText(5444, "Bericht"), this)),
      m_close(new CqemButton("IDCANCEL", CqemDialogText(101, "OK"), this)),
      m_checkTimer(new QTimer(this)) {
  m_tabs->setObjectName(QStringLiteral("tab"));
  // The timer is started only once a check run is going, in OnInitDialog, and stopped by
  // EndDataCheck.
  connect(m_checkTimer, &QTimer::timeout, this, [this] { PollDataCheck(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(m_text, 1);
  auto* buttons = new QHBoxLayout;
  for (CqemButton* button : {m_details, m_showData, m_online, m_report}) buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(560, 420);
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnSelChangeTab(index); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(m_showData, &QPushButton::clicked, this, [this] { OnShowData(); });
  connect(m_online, &QPushButton::clicked, this, [this] { OnOnlineStatus(); });
  connect(m_report, &QPushButton::clicked, this, [this] { OnReport(); });
  connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
}

// A check still running when the dialog goes is left to end by itself: the platform reaps it.
CqemVerifyResultDialog::~CqemVerifyResultDialog() {
  // A check run still going is left to the cache, which collects its answer later.
  if (m_hDataCheck && m_pCheckCache && !m_strCheckKey.empty()) {
    m_pCheckCache->Adopt(m_hDataCheck, m_strCheckKey);
    // Cleared so that EndDataCheck below does not close a handle that now belongs to the cache.
    m_hDataCheck = nullptr;
  }
  EndDataCheck();
}

// Closes the handle but does not end the process. It may be called at any time and more than once:
// without a run it just stops the timer.
void CqemVerifyResultDialog::EndDataCheck() noexcept {
  m_checkTimer->stop();
  if (m_hDataCheck) static_cast<void>(CloseHandle(m_hDataCheck));
  m_hDataCheck = nullptr;
}

void CqemVerifyResultDialog::PollDataCheck() {
  if (!m_hDataCheck) return;
  DWORD code = 0;
  // Still running: the handle and the timer are kept, and the next tick asks again.
  if (GetExitCodeProcess(m_hDataCheck, &code) && code == STILL_ACTIVE) return;
  // The exit code has been read by now, so the handle can go before the answer is used, and no
  // further tick follows.
  EndDataCheck();
  m_showData->setEnabled(code == QEM_S_OK);
  // Only a positive answer is remembered. After any other one, the next dialog for the same file
  // asks the viewer again.
  if (code == QEM_S_OK && m_pCheckCache) m_pCheckCache->Remember(m_strCheckKey);
}

void CqemVerifyResultDialog::OnReport() {
  // HasResult is tested before the branch, as the second call dereferences the XML result whenever
  // there is no signer.
  if (!m_pJob || !HasResult() || !m_report->isEnabled()) return;
  if (m_pSigner)
    CqemReportVerification(*m_pJob, *m_pSigner, CqemFromQString(m_strDataFile));
  else
    CqemReportVerification(*m_pJob, *m_pXmlResult, CqemFromQString(m_strDataFile));
}

int CqemVerifyResultDialog::DoModal() {
  bool expected = false;
  // The exchange tests and sets the mark in one step, so of two threads arriving together just one
  // opens a dialog. The other gets a message box and the answer of a cancelled dialog.
  if (!g_resultOpen.compare_exchange_strong(expected, true)) {
    const CqemString text = CqemKernelText(900);
    static_cast<void>(CqemKernelMessageBox(text.GetText(), 0, "Varentek Quillbox"));
    return kDialogCancel;
  }
  // Resets the mark on every way out, an exception included. It stands after the refusal, because
  // a refused call must not clear the mark of the dialog that is open.
  struct Clear {
    ~Clear() { g_resultOpen = false; }
  } clear;
  return CqemCaptionDialog::DoModal();
}

CqemCertificate* CqemVerifyResultDialog::SignerCertificate(int signer) const {
  // The summary tab has no signature and arrives here as -1; the test comes before the cast, which
  // would turn it into a huge index.
  return signer < 0 ? nullptr : SignatureCertificate(m_pSigner, m_pXmlResult, static_cast<DWORD>(signer));
}

// Reads the results, job, data file, module and cache, so the caller must set these members before
// DoModal.
bool CqemVerifyResultDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  CqemSetLanguageText(m_close, 101);
  CqemSetLanguageText(m_details, 111);
  CqemSetLanguageText(m_showData, 5105);
  CqemSetLanguageText(m_online, 4109);
  CqemSetLanguageText(m_report, 5444);
  SetWindowText(Title(m_pJob, 4150));

  // Adding the first tab to an empty bar selects it and emits currentChanged, which would run
  // OnSelChangeTab before the summary text is there. The signals stay blocked to the end of this
  // method, hence the direct call of OnSelChangeTab below.
  const QSignalBlocker quiet(m_tabs);
  m_tabs->addTab(CqemDialogText(4097, "Zusammenfassung"));
  if (ResultText(m_pSigner, m_pXmlResult, 0, m_strSummary)) {
    const DWORD count = SignatureCount(m_pSigner, m_pXmlResult);
    // Each signature gets a tab even when its certificate is missing, as OnSelChangeTab works out
    // the signature from the tab's position: tab 0 is the summary, tab 1 signature 0, tab 2
    // signature 1.
    for (DWORD n = 0; n < count; ++n) {
      CqemCertificate* certificate = SignerCertificate(static_cast<int>(n));
      const QString title = certificate ? CertificateText(*certificate, 102) : QString();
      m_tabs->addTab(title.isEmpty() ? CqemDialogText(5506, "Unbekannter Unterzeichner") : title);
    }
  } else {
    // Without a summary there are no signature tabs at all, just this notice.
    m_strSummary = CqemDialogText(4107, "Kein Prüfergebnis vorhanden.");
  }
  m_tabs->setCurrentIndex(0);
  OnSelChangeTab(0);
  // The data are offered only once the viewer's own check run confirms it can show them. The
  // run is polled while the dialog is open: the result does not wait for a viewer's start.
  m_showData->setEnabled(false);
  // Drops a run left from an earlier start of the dialog, so that its handle is not overwritten
  // below.
  EndDataCheck();
  const bool checkable =
      HasResult() && OpensForReading(m_strDataFile) && OpensForReading(CqemToQString(CqemViewerPath()));
  // The key stays empty unless a check makes sense and there is a cache; the destructor takes an
  // empty key as a sign not to hand over the run.
  m_strCheckKey.clear();
  if (checkable && m_pCheckCache)
    m_strCheckKey = CqemViewerCheckCache::KeyOf(CqemViewerPath().GetText(), CqemFromQString(m_strDataFile).GetText());
  // A viewer and file already confirmed enable the button at once and save a second start of the
  // viewer.
  if (checkable && m_pCheckCache && m_pCheckCache->Knows(m_strCheckKey)) {
    m_showData->setEnabled(true);
  } else if (checkable) {
    CqemString line("\"");
    line.AppendString(CqemViewerPath());
    line.Append("\"");
    line.AppendString(CqemViewerWindowSwitch(WindowHandle()));
    line.Append(" -V \"").AppendString(CqemFromQString(m_strDataFile)).Append("\"");
    HANDLE thread = nullptr;
    // The process handle is kept in the member for polling, while the thread handle is of no use
    // here and closed at once. If the start fails, no timer runs and the button stays disabled.
    if (CqemStartViewer(line, m_hDataCheck, thread)) {
      if (thread) static_cast<void>(CloseHandle(thread));
      m_checkTimer->start(m_nViewerPollMs);
    }
  }
  // A report the job did not ask for is offered when the installation has the report module.
  CqemString marker;
  // A job that already names an output mode has asked for its report, so the button would offer it
  // a second time.
  const bool asked =
      m_pJob && CqemSucceeded(m_pJob->GetString(kQemReportOutputMode, marker)) && !marker.IsEmpty();
  const bool offer = m_pJob && HasResult() && !asked && CqemVerifyReportModuleAvailable();
  m_report->setVisible(offer);
  m_report->setEnabled(offer);
  return true;
}

void CqemVerifyResultDialog::OnSelChangeTab(int index) {
  CqemCtlTextEnabler enabled;
  // Besides the summary tab this takes in -1, which the tab bar reports when no tab is current.
  // The certificate and the online mark are reset, so nothing of the signature shown before can be
  // opened from here.
  if (index <= 0) {
    m_pCurrent = nullptr;
    m_bOnline = false;
    m_details->setVisible(false);
    m_online->setVisible(false);
    m_text->SetText(m_strSummary);
    return;
  }
  // Two offsets meet here: tab 2 is signature 1, whose report has text index 2, since text 0 is
  // the summary.
  const DWORD signature = static_cast<DWORD>(index - 1);
  QString text;
  static_cast<void>(ResultText(m_pSigner, m_pXmlResult, signature + 1, text));
  m_pCurrent = SignerCertificate(index - 1);
  // The online status only when the front module says it can give one for this certificate.
  m_bOnline = false;
  // The module must be present and loaded, and the certificate must have at least one known
  // issuer, before a status request is tried.
  if (m_pCurrent && m_pOcspModule && m_pOcspModule->m_bLoaded && m_pCurrent->m_issuers.GetCount() > 0) {
    CqemOcspRequest request(m_pOcspModule, 0);
    m_bOnline = CqemSucceeded(request.RequestStatus(m_pCurrent->m_der));
  }
  // Without a certificate the page shows only the signature's report, with no certificate text and
  // no check points.
  if (m_pCurrent) {
    text += CertificateText(*m_pCurrent, 112) + QStringLiteral("\r\n");
    if (m_bOnline) text += QStringLiteral("\t") + CqemDialogText(4174) + QStringLiteral("\r\n");
    QString now, stamped;
    CheckPoints(m_pSigner, m_pXmlResult, signature, now, stamped);
    if (!now.isEmpty())
      text += PointList(5276, "Aktuelle Zeit als Prüfzeitpunkt (Sperrlistenprüfung):", now);
    if (!stamped.isEmpty())
      text += PointList(5274, "Prüfzeitpunkte aus Zeitstempeln (Sperrlistenprüfung):", stamped);
    text += QStringLiteral("\r\n");
  }
  m_online->setVisible(m_bOnline);
  // Details are offered even without a certificate, as the signature may still have time stamps or
  // other rows to list.
  m_details->setVisible(true);
  m_text->SetText(text);
}

void CqemVerifyResultDialog::OnShowData() {
  if (m_strDataFile.isEmpty()) return;
  // The file may have gone or been locked since the button was enabled, so it is opened once more
  // as a test; a failure takes the offer back.
  if (!HasResult() || !OpensForReading(m_strDataFile)) {
    m_showData->setEnabled(false);
    return;
  }
  const CqemString file = CqemFromQString(m_strDataFile);
  // The data verified must be the data the user was shown.
  CqemString shown;
  if (m_pJob && CqemSucceeded(m_pJob->GetString(QEMJOB_NP_DATADIGEST, shown)) && !shown.IsEmpty() &&
      CqemCheckShownFile(shown, file) != CqemShownDigest::Matches)
    CqemBroadcastViewerAlert();
  // The close button is among the disabled ones, so the dialog cannot be closed with it while the
  // viewer's process is being waited for.
  static_cast<void>(RunViewer(ViewerCommand(WindowHandle(), file), this, {m_showData, m_online, m_details, m_close}));
  m_details->setFocus();
}

void CqemVerifyResultDialog::OnDetails() {
  const int index = m_tabs->currentIndex();
  // Tab 0 is the summary and belongs to no signature; from tab 1 on, the signature's number is the
  // tab index less one.
  if (index < 1 || !HasResult()) return;
  CqemVerifyDetailDialog details(this, WindowHandle());
  // Set before DoModal, because the detail dialog builds its rows from these members while it
  // starts. It borrows the results, which outlive it here.
  details.m_pSigner = m_pSigner;
  details.m_pXmlResult = m_pXmlResult;
  details.m_pJob = m_pJob;
  details.m_dwSigner = static_cast<DWORD>(index - 1);
  static_cast<void>(details.DoModal());
}

void CqemVerifyResultDialog::OnOnlineStatus() {
  // m_bOnline belongs to the certificate in m_pCurrent; both are set together when a tab is
  // chosen.
  if (!m_pCurrent || !m_bOnline) return;
  static_cast<void>(CqemRunOcspQuery(this, WindowHandle(), m_pCurrent, m_pOcspModule, m_nOcspPollMs));
}

// ---------------------------------------------------------------- detail dialog

CqemVerifyDetailDialog::CqemVerifyDetailDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_list(new QTreeWidget(this)),
      m_text(new CqemTextEdit("243", this)),
      m_hint(new CqemStatic("582", "", this)),
      m_details(new CqemButton("3", "&Details ...", this)),
      m_close(new CqemButton("IDCANCEL", CqemDialogText(108, "Schließen"), this)) {
  m_list->setObjectName(QStringLiteral("242"));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addWidget(m_text, 1);
  layout->addWidget(m_hint);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_details);
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(520, 420);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
    // A double click goes by the button's state, so rows that cannot be opened do not react.
    if (m_details->isEnabled()) OnDetails();
  });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
}

CqemVerifyDetailDialog::~CqemVerifyDetailDialog() = default;

bool CqemVerifyDetailDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  // Nothing is selected yet; OnSelectionChanged enables the button once a row that can be opened
  // is chosen.
  m_details->setEnabled(false);
  CqemSetLanguageText(m_close, 108);
  CqemSetLanguageText(m_details, 111);
  SetWindowText(Title(m_pJob, 4150));
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({CqemDialogText(301, "Name"), CqemDialogText(302, "Wert")});
  m_list->setColumnWidth(0, 160);
  m_list->setColumnWidth(1, 160);
  if (m_pSigner)
    m_items = CqemVerifyDetailItems(*m_pSigner, m_dwSigner);
  else if (m_pXmlResult)
    m_items = CqemVerifyDetailItems(*m_pXmlResult, m_dwSigner);
  for (size_t i = 0; i < m_items.size(); ++i) {
    auto* row = new QTreeWidgetItem(m_list, {m_items[i].name, m_items[i].value});
    // Each row carries its position in m_items, which Selected uses to get back to the item. The
    // vector must therefore not be reordered or refilled while these rows exist. The picture's
    // number sits in the next role, where RowImage reads it.
    row->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    row->setData(0, Qt::UserRole + 1, CqemVerifyDetailImage(m_items[i].kind));
  }
  return true;
}

int CqemVerifyDetailDialog::RowImage(int row) const {
  const QTreeWidgetItem* item = m_list->topLevelItem(row);
  // A row that does not exist gives -1, which no item can have, as the pictures are numbered from
  // 0.
  return item ? item->data(0, Qt::UserRole + 1).toInt() : -1;
}

// Returns a pointer into m_items, valid only as long as that vector does not change; null when
// nothing is selected.
const CqemVerifyDetailItem* CqemVerifyDetailDialog::Selected() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const size_t index = static_cast<size_t>(selected.front()->data(0, Qt::UserRole).toULongLong());
  return index < m_items.size() ? &m_items[index] : nullptr;
}

void CqemVerifyDetailDialog::OnSelectionChanged() {
  CqemCtlTextEnabler enabled;
  const CqemVerifyDetailItem* item = Selected();
  // The failure mark is masked off, so a failed item opens just like a passed one. Without a
  // selection the kind is 0, which matches no branch: the text and hint are emptied and the button
  // is disabled.
  const LONG kind = item ? item->kind & ~CqemVerifyDetailItem::kFailed : 0;
  m_text->SetText(item ? item->text : QString());
  QString hint;
  bool opens = false;
  if ((kind >= 1 && kind <= 5) || kind == 16 || kind == 48) {
    opens = true;
  } else if (kind == 512 || kind == 1024) {
    hint = CqemDialogText(5496).replace(QStringLiteral("%1"), QStringLiteral("Varentek Quillbox Viewer"));
    opens = true;
  } else if (kind == 768) {
    // There is no data to show, so the hint appears but the button remains disabled.
    hint = CqemDialogText(5060).replace(QStringLiteral("%1"), QStringLiteral("Varentek Quillbox Viewer"));
  }
  m_hint->SetText(hint);
  m_details->setEnabled(opens);
}

// Rows hold an index and not the object, so each case fetches the object again from the list its
// row was built from. Each lookup has to use the same list and numbering as CqemVerifyDetailItems.
void CqemVerifyDetailDialog::OnDetails() {
  const CqemVerifyDetailItem* item = Selected();
  if (!item || (!m_pSigner && !m_pXmlResult)) return;
  CqemSignerInfo* signer = SignerAt(m_pSigner, m_dwSigner);
  CqemXmlSignature* record = m_pXmlResult ? m_pXmlResult->GetAt(m_dwSigner) : nullptr;
  CqemCertificate* own = SignatureCertificate(m_pSigner, m_pXmlResult, m_dwSigner);
  switch (item->kind & ~CqemVerifyDetailItem::kFailed) {
    case 3: {
      // The same lists the rows were made from: the certificates of the signed data for CMS, the
      // candidates for XML.
      CqemCertList* list = m_pSigner ? &m_pSigner->m_signedData.m_certificates : record ? &record->candidates : nullptr;
      if (CqemCertificate* certificate = list ? list->GetAt(item->index) : nullptr)
        static_cast<void>(CqemShowCertificate(*certificate, this));
      break;
    }
    case 4:
      if (own) static_cast<void>(CqemShowCertificate(*own, this));
      break;
    case 16: {
      CqemTimeStampToken* token = signer
                                      ? qem::signer::GetTimeStampTokens(*signer).GetAt(item->index)
                                  : record ? XmlToken(*record, item->index)
                                           : nullptr;
      if (token) {
        CqemTspSheet sheet(*token, this, WindowHandle());
        static_cast<void>(sheet.DoModal());
      }
      break;
    }
    case 48: {
      // For a CMS signer without a revocation record both pointers are null, and nothing opens.
      CqemRevocationValues* values = signer ? signer->GetRevocationRecord() : nullptr;
      CqemOcspResponse* answer = values ? values->m_ocspValues.GetAt(item->index)
                                        : record ? record->GetOcspResponses().GetAt(item->index) : nullptr;
      if (answer) {
        CqemOcspSheet sheet(*answer, this, WindowHandle());
        // The sheet gets the signature's certificate before it is shown; it is null when the
        // signature has none.
        sheet.m_pCertificate = own;
        static_cast<void>(sheet.DoModal());
      }
      break;
    }
    case 512:
    case 1024: {
      // The dialog stays open behind the viewer, so its controls are locked here: CqemShowInViewer
      // passes no widgets to RunViewer. This keeps the user from choosing another row or opening a
      // second viewer meanwhile.
      m_list->setEnabled(false);
      m_details->setEnabled(false);
      m_close->setEnabled(false);
      static_cast<void>(CqemShowInViewer(item->data, WindowHandle(), this));
      m_list->setEnabled(true);
      m_details->setEnabled(true);
      m_close->setEnabled(true);
      break;
    }
    default:  // objects this dialog does not open
      break;
  }
}

// Writes the bytes to a temporary file, shows it and returns once the viewer has ended. False
// means that the file could not be made or written, or the viewer did not start.
bool CqemShowInViewer(const CqemString& bytes, HWND window, CqemCaptionDialog* dialog) {
  char folder[MAX_PATH] = {};
  char name[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "qem", 0, name) == 0) return false;
  // The name is reserved by a file of its own; the data go under the name ending in "r".
  static_cast<void>(DeleteFileA(name));
  const size_t length = std::char_traits<char>::length(name);
  if (length == 0) return false;
  // Only the last character changes: a name ending in "qem1A2B.tmp" then ends in "qem1A2B.tmr".
  name[length - 1] = 'r';
  // Deletes the file on every return from here on. It is declared before the streams, so it is
  // destroyed after them and the file is closed when the deletion runs.
  struct Remove {
    const char* path;
    ~Remove() { std::remove(path); }
  } remove{name};
  {
    // The block ends the writer's life, so the data are flushed and the file is closed before it
    // is opened again for reading.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.GetData()), static_cast<std::streamsize>(bytes.GetLength()));
    if (!out) return false;
  }
  // Held open for reading while the viewer runs.
  std::ifstream held(name, std::ios::binary);
  if (!held.is_open()) return false;
  return RunViewer(ViewerCommand(window, CqemString(name)), dialog, {});
}

void CqemShowVerifyResult(DWORD parentWindow, const CqemString& dataFile, CqemSigner& verified) {
  // Widgets may be used only in the thread of the application object. Without an application, or
  // in any other thread, the call returns and shows nothing.
  if (!QApplication::instance() || QApplication::instance()->thread() != QThread::currentThread()) return;
  // The window handle arrives as 32 bits and is widened through UINT_PTR, as a direct cast to a
  // pointer would mix sizes on a 64-bit system.
  CqemVerifyResultDialog dialog(nullptr, reinterpret_cast<HWND>(static_cast<UINT_PTR>(parentWindow)));
  // The dialog only borrows the result, job, module and cache. That is enough, as it lives on the
  // stack and is gone before this function returns.
  dialog.m_pSigner = &verified;
  dialog.m_pJob = verified.m_pJob;
  dialog.m_strDataFile = CqemToQString(dataFile);
  dialog.m_pOcspModule = &CqemKernelFixedModules().OcspFront();
  dialog.m_pCheckCache = &CqemViewerCheckCache::Shared();
  static_cast<void>(dialog.DoModal());
}

void CqemShowXmlVerifyResult(DWORD parentWindow, const CqemString& dataFile, CqemXmlVerifyResult& verified,
                             CqemWrapIqemJob& job) {
  // The same thread rule as for a CMS result.
  if (!QApplication::instance() || QApplication::instance()->thread() != QThread::currentThread()) return;
  CqemVerifyResultDialog dialog(nullptr, reinterpret_cast<HWND>(static_cast<UINT_PTR>(parentWindow)));
  dialog.m_pXmlResult = &verified;
  // The job comes in as a parameter here, whereas the CMS variant takes it from the signer.
  dialog.m_pJob = &job;
  dialog.m_strDataFile = CqemToQString(dataFile);
  dialog.m_pOcspModule = &CqemKernelFixedModules().OcspFront();
  dialog.m_pCheckCache = &CqemViewerCheckCache::Shared();
  static_cast<void>(dialog.DoModal());
}
