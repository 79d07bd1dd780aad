// The OCSP query dialog and its starter.
#include "kernel/dialogs/ocsp_query_dialog.h"

#include <algorithm>
#include <cstdint>

#include <QHBoxLayout>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_job_run.h"
#include "core/ocsp/ocsp_response.h"
#include "core/validation/ocsp_response_check.h"
#include "core/trust/trust_anchors.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/ocsp_sheet.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

// The front module's status job (type 1) and its items.
constexpr LONG kStatusJob = 1;
constexpr LONG kItemCertificate = 1;  // SetData: DER; GetData: HTTP status
constexpr LONG kItemIssuer = 2;       // SetData: DER; GetData: the response
constexpr LONG kItemFinished = 3;
constexpr LONG kItemTotal = 4;
constexpr LONG kItemDone = 5;  // GetData: progress; SetData: cancel
// Used while no counts are known and again once the done count has passed the total.
constexpr int kStep = 10;

bool Positive(DWORD status) { return CqemSucceeded(status); }

// GetData of an item converted to the type; false when the call or the conversion fails.
bool Read(CqemModule& module, LONG job, LONG item, VARTYPE type, VARIANT& out) {
  // out is emptied before anything can fail, so a caller may pass it to VariantClear even after a
  // false return, as Finish does with the response.
  VariantInit(&out);
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const DWORD status = module.GetData(job, platform::NumberVariant(item), 0, &value, &result);
  // Two results have to be good: the status of the call itself and the one the module writes
  // through the last argument.
  bool ok = Positive(status) && Positive(static_cast<DWORD>(result));
  // VT_EMPTY asks for a plain copy in whatever type the module delivered, which is how the
  // response bytes are fetched. Any other type is converted, so a count that arrives as VT_I4 is
  // read as VT_UI4. In both cases out holds its own copy and value can be cleared.
  if (ok && type != VT_EMPTY)
    ok = SUCCEEDED(VariantChangeType(&out, &value, 0, type));
  else if (ok)
    ok = SUCCEEDED(VariantCopy(&out, &value));
  VariantClear(&value);
  return ok;
}

QString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(kind, text));
  return CqemToQString(text);
}

}  // namespace

int CqemOcspProgress(int position, DWORD total, DWORD done) {
  // No counts yet: successive polls give 10, 20, 30, 40, and the bar then waits at 40, where the
  // counted range begins.
  if (total == 0 && done == 0) return position < 40 ? std::min(position + kStep, 40) : position;
  const DWORD base = total == 0 ? 2000 : total;
  // With a total of 200 and 100 done this is 40 + 100 * 50 / 200 = 65, and 200 done gives 90. With
  // a total of 0 and 500 done the base of 2000 gives 40 + 12 = 52.
  if (done <= base) return static_cast<int>(std::min<DWORD>(40 + done * 50 / base, 90));
  // Past the total a bar at 65 goes to 90 on this poll, to 100 on the next, and stays there.
  if (position < 90) return 90;
  return position < 100 ? std::min(position + kStep, 100) : position;
}

CqemOcspQueryDialog::CqemOcspQueryDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_timer(new QTimer(this)),
      m_response(std::make_unique<CqemOcspResponse>()),
      m_certificate(new CqemTextEdit("445", this)),
      m_progress(new QProgressBar(this)),
      m_status(new CqemTextEdit("447", this)),
      m_labels{new CqemStatic("473", CqemDialogText(303, "Zertifikat") + ':', this),
               new CqemStatic("474", "Aussteller:", this), new CqemStatic("475", "Status:", this)},
      m_details(new CqemButton("143", "&Details", this)),
      m_close(new CqemButton("446", CqemDialogText(102, "Abbrechen"), this)) {
  m_progress->setObjectName(QStringLiteral("448"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_labels[0]);
  layout->addWidget(m_certificate, 1);
  layout->addWidget(m_labels[1]);
  layout->addWidget(m_progress);
  layout->addWidget(m_labels[2]);
  layout->addWidget(m_status, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_details);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  // Single shot, because OnTimer starts it again only after its reads have returned. A slow module
  // therefore cannot make polls pile up.
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  connect(m_close, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
}

CqemOcspQueryDialog::~CqemOcspQueryDialog() = default;

// Reads the certificate, the job and the poll period, so the starter has to fill those fields
// before it calls DoModal.
bool CqemOcspQueryDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  m_bDone = false;
  CqemCtlTextEnabler enabled;
  QString text;
  if (CqemFindDialogText(102, text)) m_close->SetText(text);
  if (CqemFindDialogText(303, text)) m_labels[0]->SetText(text + ":");
  if (CqemFindDialogText(4887, text)) m_labels[1]->SetText(text + ":");
  if (CqemFindDialogText(424, text)) m_labels[2]->SetText(text + ":");
  SetWindowText(CqemDialogText(4149, "OCSP-Abfrage"));
  if (CqemFindDialogText(111, text)) m_details->SetText(text);
  // Finish enables it again only for a response status of 0, so the button opens the sheet on a
  // response that has been parsed.
  m_details->setEnabled(false);
  if (m_pCertificate) {
    m_certificate->SetText(CqemDialogText(409) + "\t\t" + CertText(*m_pCertificate, 102) + "\r\n" +
                           CqemDialogText(410) + "\t" + CertText(*m_pCertificate, 103) + "\r\n" +
                           CqemDialogText(411) + "\t" + CertText(*m_pCertificate, 109));
  }
  m_status->SetText(CqemDialogText(m_lJob ? 4131 : 4132));
  // Without a job nothing is polled: the dialog shows text 4132 and waits. Its button then ends it
  // as a cancel, because m_bDone stays false.
  if (m_lJob) m_timer->start(m_nPollMs);
  return true;
}

void CqemOcspQueryDialog::OnTimer() {
  m_timer->stop();
  if (!m_pModule) {
    m_timer->start(m_nPollMs);
    return;
  }
  // A module without GetData counts as finished, and so does any read below that fails. Polling
  // then ends and Finish works out what can be shown, rather than repeating a call that brings
  // nothing.
  bool finished = !m_pModule->GetData;
  DWORD total = 0;
  DWORD done = 0;
  if (!finished) {
    VARIANT flag;
    finished = !Read(*m_pModule, m_lJob, kItemFinished, VT_BOOL, flag) || flag.boolVal != 0;
    VARIANT count;
    if (!finished && Read(*m_pModule, m_lJob, kItemTotal, VT_UI4, count))
      total = count.ulVal;
    else
      finished = true;
    // count is used again without a VariantClear, since a VT_UI4 value owns no memory.
    if (!finished && Read(*m_pModule, m_lJob, kItemDone, VT_UI4, count))
      done = count.ulVal;
    else
      finished = true;
  }
  if (!finished) {
    // The bar's own value goes back in as the position, so the steps without counts continue from
    // where the last poll left it.
    m_progress->setValue(CqemOcspProgress(m_progress->value(), total, done));
    m_timer->start(m_nPollMs);
    return;
  }
  Finish();
}

// Describes the answer only when each stage succeeds in turn: HTTP status 200, the response bytes,
// their decoding and the parse. text stays empty when a stage before the bytes fails, and the
// general text 4147 takes its place at the end.
void CqemOcspQueryDialog::Finish() {
  m_progress->setValue(100);
  // From here on the close button and Escape end the dialog with OK instead of cancelling a job.
  m_bDone = true;
  CqemCtlTextEnabler enabled;
  QString close;
  if (CqemFindDialogText(108, close)) m_close->SetText(close);
  QString text;
  VARIANT http;
  if (m_pModule && m_pModule->GetData && Read(*m_pModule, m_lJob, kItemCertificate, VT_I4, http) &&
      http.lVal == 200) {
    VARIANT answer;
    CqemString der;
    if (Read(*m_pModule, m_lJob, kItemIssuer, VT_EMPTY, answer) &&
        CqemSucceeded(CqemVariantToBytes(answer, der)) &&
        CqemSucceeded(m_response->SetImage(der)) && CqemSucceeded(m_response->Parse())) {
      // These are OCSP's own response status values. Only 0, successful, comes with a signed
      // answer that can be checked; the others get a text and leave the details button off.
      switch (m_response->m_lResponseStatusValue) {
        case 0: {
          m_details->setEnabled(true);
          text = CqemDialogText(4134) + "\r\n";
          CqemCertList anchors;
          static_cast<void>(CqemInitTrustAnchors(anchors, 0, &m_response->m_certs));
          CqemCertList trusted;
          static_cast<void>(LoadTrustedCertificates(trusted, m_pOptions));
          CqemString report;
          qem::validation::CheckOcspResponse(*m_response, report, m_pCertificate, m_pIssuer,
                                             &trusted, &anchors, nullptr, 0);
          // Kept for OnDetails, which passes it to the sheet. A text that is not empty makes the
          // sheet skip a second check.
          m_strCheck = report;
          CqemString status;
          static_cast<void>(m_response->FormatStatus(status, -1));
          text += CqemToQString(report) + "\r\n" + CqemToQString(status);
          break;
        }
        case 1:
          text = CqemDialogText(4140);
          break;
        case 2:
          text = CqemDialogText(4141);
          break;
        case 3:
          text = CqemDialogText(4142) + "\r\n" + CqemDialogText(801);
          break;
        case 4:
          text = CqemDialogText(4143);
          break;
        case 5:
          text = CqemDialogText(4144);
          break;
        case 6:
          text = CqemDialogText(4145);
          break;
        default:
          text = CqemDialogText(4146);
          break;
      }
    } else if (!der.IsEmpty()) {
      // Bytes arrived but could not be decoded or parsed, which is told apart from getting no
      // bytes at all.
      text = CqemDialogText(4133);
    }
    VariantClear(&answer);
  }
  m_pModule = nullptr;  // detached: the starter closes the job
  if (text.isEmpty()) text = CqemDialogText(4147);
  m_status->SetText(text);
}

void CqemOcspQueryDialog::OnCancel() {
  if (m_bDone) {
    EndDialog(kDialogOk);
    return;
  }
  // Stopped before the cancel request, so that no poll can follow for a job that has been told to
  // end.
  m_timer->stop();
  if (m_pModule && m_pModule->SetData && m_lJob) {
    VARIANT empty;
    VariantInit(&empty);
    LONG result = 0;
    // The results are ignored because the dialog closes either way. The item alone carries the
    // request, so the value is left empty.
    static_cast<void>(
        m_pModule->SetData(m_lJob, platform::NumberVariant(kItemDone), empty, 0, &result));
    m_pModule = nullptr;
  }
  EndDialog(kDialogCancel);
}

// The sheet borrows the response and the pointers. That holds because DoModal returns before this
// function does and the dialog outlives the call.
void CqemOcspQueryDialog::OnDetails() {
  CqemOcspSheet sheet(*m_response, this, WindowHandle());
  sheet.m_pCertificate = m_pCertificate;
  sheet.m_pIssuer = m_pIssuer;
  sheet.m_strCheckText = m_strCheck;
  sheet.m_pOptions = m_pOptions;
  sheet.DoModal();
}

int CqemRunOcspQuery(QWidget* caller, HWND callerWindow, CqemCertificate* certificate,
                     CqemModule* module, int pollMs, CqemOptionsClient* options) {
  if (!certificate || !module || !module->m_bLoaded) return 0;
  // Declared outside the block below so that the list lives until the dialog has ended, as long as
  // the issuer found with it is in use.
  CqemCertList anchors;
  if (certificate->m_issuers.GetCount() == 0) {
    static_cast<void>(CqemInitTrustAnchors(anchors, 0));
    static_cast<void>(certificate->FindIssuers(&anchors));
  }
  CqemCertificate* issuer = certificate->m_issuers.GetAt(0);
  // The job takes the issuer's DER as well as the certificate's, so without an issuer no query is
  // opened and no dialog appears.
  if (!issuer) return 0;
  CqemOcspQueryDialog dialog(caller, callerWindow);
  dialog.m_pCertificate = certificate;
  dialog.m_pIssuer = issuer;
  dialog.m_nPollMs = pollMs;
  dialog.m_pOptions = options;
  // The module's own status and the result it stored both say success, in every call.
  CqemModuleJobRun run(*module, kStatusJob);
  const auto answered = [&run] {
    return Positive(run.LastStatus()) && Positive(static_cast<DWORD>(run.LastStored()));
  };
  // A handle of 0 means there is no job, the same meaning m_lJob has in the dialog.
  if (!Positive(run.LastStatus()) || !run.Handle()) return 0;
  const auto set = [&](DWORD item, VARIANT value) {
    static_cast<void>(run.Put(item, platform::OwnedVariant::Adopt(value)));
    return answered();
  };
  // Narrowing keeps the handle whole, because window handles on Windows have only 32 significant
  // bits.
  VARIANT window =
      platform::NumberVariant(static_cast<DWORD>(reinterpret_cast<uintptr_t>(callerWindow)));
  window.vt = VT_UI4;  // the front takes the window as an unsigned number
  bool started = set(QEMJOB_NP_WNDPARENT, window);
  // The certificate goes in first, then the issuer. The first failure ends the loop, and the job
  // is then not started.
  for (const auto& [item, der] :
       {std::pair{kItemCertificate, &certificate->m_der}, std::pair{kItemIssuer, &issuer->m_der}}) {
    if (!started) break;
    VARIANT bytes;
    if (!CqemSucceeded(CqemBytesToVariant(&bytes, *der))) {
      started = false;
      break;
    }
    started = set(static_cast<DWORD>(item), bytes);
  }
  if (started) {
    static_cast<void>(run.Do(-1));
    started = answered();
  }
  dialog.m_pModule = module;
  // If a step failed the dialog still opens, with job 0: it shows text 4132 instead of polling, so
  // the user sees that no query is running.
  dialog.m_lJob = started ? run.Handle() : 0;
  // run has to stay in scope across this call, since the dialog polls its handle until it ends.
  const int answer = dialog.DoModal();
  return answer;
}
