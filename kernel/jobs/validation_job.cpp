// The time-stamp and OCSP jobs of the kernel: the front modules asked for a digest's time stamp
// and a certificate's OCSP response, each answer checked before it is handed out.
#include "kernel/jobs/validation_job.h"

#include <cstdio>

#include "core/base/der_cursor.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/module_job_ids.h"
#include "core/config/ocsp_request.h"
#include "core/config/tsp_request.h"
#include "core/der/der_tags.h"
#include "core/ocsp/ocsp_response.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/trust/trust_anchors.h"
#include "kernel/base/busy_guard.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/tray_client.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/ocsp_answer_verdict.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "report/report_ids.h"

namespace {

constexpr DWORD kWriteBase64 = 1;

constexpr DWORD kFlagNoBusyDisplay = 0x80000000u;
constexpr DWORD kFlagInteractive = 0x20000000u;
constexpr DWORD kRequestNoDialogs = 1;  // bit 0 of CqemOcspRequest::Request: DoJob 0x80000000

constexpr LONG kDefaultWait = 30;
constexpr LONG kDefaultWaitAsked = 2;  // the user is there to ask for a longer one

constexpr LONG kTextTspBusy = 5402;
constexpr LONG kTextOcspBusy = 5403;
constexpr UINT kTextOcspFailed = 5171;
constexpr UINT kTextOcspDone = 5285;
constexpr UINT kAbortRetryIgnore = 2;
constexpr UINT kStyleInformation = 0x40;
constexpr int kRetry = 4;

// An item of Base64 text decoded into out: 0x21000001; 0xE100FFFC when missing, not text or
// no Base64.
DWORD ReadBase64(CqemWrapIqemJob& job, DWORD id, CqemString& out) {
  CqemString text;
  out.Free();
  if (!CqemSucceeded(job.GetString(id, text)) || text.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  if (!CqemSucceeded(out.Base64Decode(text)) || out.IsEmpty()) return QEM_E_INVALID_PARAMETER;
  return QEM_S_OK;
}

LONG ReadWait(CqemWrapIqemJob& job, LONG fallback) {
  LONG wait = 0;
  if (!CqemSucceeded(job.GetNumber(QEMJOB_NP_TIMEOUT, wait)) || wait <= 1) wait = fallback;
  return wait;
}

CqemString OcspFailedText() {
  return CqemKernelTextOr(kTextOcspFailed, "Fehler beim Einholen einer OCSP-Antwort.");
}

// The issuer of the certificate among the trust anchors: its DER, or empty.
CqemString FindIssuer(const CqemString& der) {
  CqemCertificate certificate;
  certificate.m_der = der;
  if (certificate.Decode() != 1 || certificate.m_issuerName.IsEqual(certificate.m_subjectName)) return {};
  CqemCertList anchors;
  static_cast<void>(CqemInitTrustAnchors(anchors, 0));
  if (!CqemSucceeded(certificate.FindIssuers(&anchors))) return {};
  const CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
  return issuer ? issuer->m_der : CqemString();
}

// The findings of a refused answer in the job's items: the check's words and, for a revoked
// certificate, its revocation time and reason and the answer itself as the evidence.
void WriteRefusal(CqemWrapIqemJob& job, const CqemOcspAnswerVerdict& verdict,
                  const CqemString& answer) {
  static_cast<void>(job.SetNumber(kQemSigOcspFlags, static_cast<LONG>(verdict.statusWord)));
  static_cast<void>(
      job.SetNumber(kQemSigOcspResponderFlags, static_cast<LONG>(verdict.responderFlags)));
  if (verdict.code != QEM_E_VERIFY_CERTIFICATE_FAILED) return;
  CqemString when;
  if (CqemSucceeded(verdict.revocationTime.Format(when, "")) && !when.IsEmpty())
    static_cast<void>(job.SetString(kQemSigRevocationTime, when, 0));
  if (verdict.reason >= 0)
    static_cast<void>(job.SetNumber(kQemSigRevocationReason, verdict.reason));
  static_cast<void>(job.SetString(QEMJOB_NP_OCSP_REVOKED, answer, kWriteBase64));
}

}  // namespace

DWORD CqemValidationJob::Run(CqemWrapIqemJob* job) {
  if (m_kernel.IsStopping()) return QEM_E_FAILURE;
  if (!job) return QEM_E_INVALID_PARAMETER;
  CqemBusyGuard busy(m_kernel);
  static_cast<void>(busy.Enter());
  m_dwState |= 1;
  DWORD result = QEM_E_NOT_SUPPORTED;
  try {
    if (m_dwKind == kTimeStamp || m_dwKind == kOcsp) {
      const bool display = (job->GetFlags() & kFlagNoBusyDisplay) == 0;
      CqemTrayClient* tray = display ? CqemKernelTray() : nullptr;
      if (tray) static_cast<void>(tray->ShowInformation(m_dwKind == kTimeStamp ? kTextTspBusy
                                                                                : kTextOcspBusy));
      result = m_dwKind == kTimeStamp ? GetTsp(*job) : GetOcsp(*job);
      if (tray) static_cast<void>(tray->HideInformation());
    }
  } catch (const std::exception&) {
    CqemKernelLog().WriteLine("validation job: exception in the worker");
    result = QEM_E_EXCEPTION;
  }
  static_cast<void>(busy.Leave());
  m_dwState &= ~1u;
  return result;
}

DWORD CqemValidationJob::GetTsp(CqemWrapIqemJob& job) {
  CqemString digest;
  if (!CqemSucceeded(ReadBase64(job, QEMJOB_NP_INPUTDATA, digest))) return QEM_E_INVALID_PARAMETER;
  CqemString extra;
  static_cast<void>(ReadBase64(job, QEMJOB_NP_CERTIFICATE, extra));
  const LONG wait = ReadWait(job, kDefaultWait);

  CqemModule& module = CqemKernelFixedModules().TimeStampFront();
  if (!module.m_bLoaded) return 0;  // no time stamp, and no error either
  CqemTspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
  request.m_lJobType = static_cast<LONG>(QEMJOB_JOB_GETTSP);
  request.m_dwParentWindow = job.GetParentWindow();
  request.m_pInputData = &digest;
  if (!extra.IsEmpty()) request.m_pCertificate = &extra;
  request.m_lTimeout = wait;
  CqemString answer;
  const DWORD status = request.Request(answer, 0);
  if (!CqemSucceeded(status) || answer.IsEmpty()) return QEM_E_EXCEPTION;

  CqemTimeStampToken token;
  token.m_image = answer;
  if (!CqemSucceeded(token.Decode()) || token.m_bKind != 0 || !CqemSucceeded(token.Check(nullptr)))
    return QEM_E_EXCEPTION;
  // The imprint must be the digest, byte for byte.
  CqemString hashed;
  CqemDerCursor octets;
  const CqemString& imprint = token.m_tokenInfo.hashedMessage;
  if (octets.ReadNext(imprint) != kTagOctetString || imprint.GetTlvContent(hashed, octets) != 1 ||
      hashed.IsEqual(digest) == 0)
    return QEM_E_EXCEPTION;
  return CqemSucceeded(job.SetString(QEMJOB_NP_TIMESTAMP, answer, kWriteBase64)) ? QEM_S_OK
                                                                            : QEM_E_EXCEPTION;
}

DWORD CqemValidationJob::GetOcsp(CqemWrapIqemJob& job) {
  CqemKernelLog().WriteLine("> getOCSP");
  const bool interactive = (m_dwDoJobFlags & kFlagInteractive) != 0;
  DWORD result = QEM_S_OK;
  try {
    CqemModule& module = CqemKernelFixedModules().OcspFront();
    CqemString certificate, issuer;
    if (!module.m_bLoaded) {
      result = QEM_E_MODULE_INCOMPLETE;
    } else if (!CqemSucceeded(ReadBase64(job, QEMJOB_NP_CERTIFICATE, certificate))) {
      result = QEM_E_INVALID_PARAMETER;
    } else if (!CqemSucceeded(ReadBase64(job, QEMJOB_NP_ISSUERCERT, issuer))) {
      issuer = FindIssuer(certificate);
      if (issuer.IsEmpty()) result = kQemStatusNoAnswer;
    }
    const LONG wait = ReadWait(job, interactive ? kDefaultWaitAsked : kDefaultWait);
    if (result == QEM_S_OK) {
      CqemOcspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
      request.m_dwParentWindow = job.GetParentWindow();
      request.m_lGetDataFlags = 0;  // the whole OCSPResponse, as an application stores it
      CqemString asked;
      request.m_pAskedUrl = &asked;
      // What the responder did in the last round; an answer handed out or saying revoked names
      // nothing (a Retry that got one leaves no earlier round's status behind).
      LONG responder = kQemOcspNoAnswer;
      for (LONG t = (wait / 2) * 2;; t *= 2) {
        request.m_lTimeout = t;
        CqemString answer;
        DWORD outcome = 0;
        static_cast<void>(request.Request(&outcome, certificate, issuer, answer, kRequestNoDialogs));
        // The responder is named whatever it did: a caller without an answer can say which
        // one gave none.
        if (!asked.IsEmpty()) static_cast<void>(job.SetString(QEMJOB_NP_URL, asked, 0));
        // Only an answer the suite's own check accepts is handed out; any other leaves the
        // check's code and findings, and no answer.
        result = QEM_E_EXCEPTION;
        responder = kQemOcspNoAnswer;
        if (!answer.IsEmpty()) {
          const CqemOcspAnswerVerdict verdict = CqemJudgeOcspAnswerFor(answer, certificate, issuer);
          if (verdict.code == QEM_S_OK) {
            result = CqemSucceeded(job.SetString(QEMJOB_NP_OCSPRESPONSE, answer, kWriteBase64))
                         ? QEM_S_OK
                         : QEM_E_EXCEPTION;
            break;
          }
          result = verdict.code;
          WriteRefusal(job, verdict, answer);
          // A revoked certificate stays revoked: asking again changes nothing.
          if (result == QEM_E_VERIFY_CERTIFICATE_FAILED) break;
          // Bytes that are no OCSP response count as no answer.
          if (result != QEM_E_EXCEPTION)
            responder = verdict.responseStatus < 0 ? 0 : verdict.responseStatus;
        }
        if (!interactive || outcome == QEM_E_CANCELLED) break;
        // Abort and Ignore both end the job as cancelled; Retry doubles the wait.
        if (CqemKernelMessageBox(OcspFailedText().GetText(), kAbortRetryIgnore, "") == kRetry)
          continue;
        result = QEM_E_CANCELLED;
        break;
      }
      if (!asked.IsEmpty() && result != QEM_S_OK && result != QEM_E_VERIFY_CERTIFICATE_FAILED)
        static_cast<void>(job.SetNumber(QEMJOB_NP_OCSP_RESPONDER_STATUS, responder));
    }
  } catch (const std::exception&) {
    CqemKernelLog().WriteLine("getOCSP: exception");
    result = QEM_E_EXCEPTION;
  }
  if (interactive && result != QEM_E_CANCELLED) {
    const CqemString text =
        CqemSucceeded(result) ? CqemKernelText(kTextOcspDone) : OcspFailedText();
    static_cast<void>(
        CqemKernelMessageBox(text.GetText(), kStyleInformation, job.GetCaption().GetText()));
  }
  char line[48];
  std::snprintf(line, sizeof line, "< getOCSP, rv == 0x%08X", static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
  return result;
}
