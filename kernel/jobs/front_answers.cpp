// The time stamp and the OCSP answer of a new signature through the kernel's front modules.
#include "kernel/jobs/front_answers.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/ocsp_request.h"
#include "core/config/tsp_request.h"
#include "core/ocsp/ocsp_response.h"
#include "core/timestamp/time_stamp_token.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "platform/contract/verify_codes.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

// Two fetch loops talk to the front modules, one for a time stamp and one for an OCSP answer, and
// hand back only bytes that passed the checks made here. Both empty their output first, double the
// time-out before each request and let Question turn a failure into another round or an end code.
// Report then shows a failure the user has not yet decided on. At the end the result is narrowed,
// so that an ignored failure lets the caller go on with an empty output.
constexpr UINT kAbortRetryIgnore = 2;  // MB_ABORTRETRYIGNORE
constexpr UINT kSilent = 0x7FFFFFFFu;  // the control library's silent question: Ignore
constexpr int kRetry = 4;
constexpr int kIgnore = 5;
constexpr LONG kFirstTimeout = 4;  // doubled before every request: 8, 16, 32, ...

// A failure's text number and its built-in German.
struct FailureText {
  UINT number;
  const char* builtIn;
};

int Ask(CqemWrapIqemJob* job, const CqemString& text, UINT style) {
  const CqemString caption = job ? job->GetCaption() : CqemKernelProductCaption();
  return CqemKernelMessageBox(text.GetText(), style, caption.GetText());
}

// Retry, else the end of the loop: Ignore or Abort.
DWORD Question(CqemWrapIqemJob* job, const FailureText& text, bool silent, bool& retry) {
  // A silent run is answered with Ignore, so it ends after its first failed request instead of
  // asking again with nobody there to stop it.
  const int answer =
      Ask(job, CqemKernelTextOr(text.number, text.builtIn), silent ? kSilent : kAbortRetryIgnore);
  // Retry also returns kQemStatusAborted, but the caller's loop goes round again and overwrites
  // it. Only Ignore gives QEM_E_CANCELLED, which the fetchers later turn into QEM_S_OK.
  retry = answer == kRetry;
  return answer == kIgnore ? QEM_E_CANCELLED : kQemStatusAborted;
}

// The final report of a result that is no success: a text unless the user has decided, and the
// log line.
void Report(CqemWrapIqemJob* job, DWORD result, const FailureText& text, UINT moduleText,
            const char* logPrefix) {
  // These results get neither box nor log line: the user has already answered Question, or no OCSP
  // request could be put at all.
  if (result == kQemStatusNoAnswer || result == kQemStatusAborted || result == QEM_E_CANCELLED) return;
  // A missing module has its own text number, while the built-in fallback remains that of the
  // failed fetch.
  const UINT shown = result == QEM_E_MODULE_INCOMPLETE ? moduleText : text.number;
  static_cast<void>(Ask(job, CqemKernelTextOr(shown, text.builtIn), 0));
  char line[64];
  std::snprintf(line, sizeof line, "%s, rv == 0x%08X", logPrefix, static_cast<unsigned>(result));
  CqemKernelLog().WriteLine(line);
}

// The wrapper's copy of the job object's items goes when the front module had the object.
struct ForgetCopyOnExit {
  CqemWrapIqemJob* job;
  ~ForgetCopyOnExit() {
    // Runs on each way out of the block, the early return after Send included. Without it the
    // wrapper could go on answering from items that the module has since changed.
    if (job) job->ForgetItemCopy();
  }
};

}  // namespace

DWORD CqemFetchTimeStamp(CqemWrapIqemJob* job, const CqemTimeStampAsk& ask, CqemCertList* anchors, DWORD format,
                         CqemString& token) {
  static constexpr FailureText kFailed{kQemTextTspFailed,
                                       "Fehler beim Einholen eines Zeitstempels"};
  token.Free();
  DWORD result = QEM_S_OK;
  CqemModule& module = CqemKernelFixedModules().TimeStampFront();
  if (!module.m_bLoaded) {
    result = QEM_E_MODULE_INCOMPLETE;
  } else {
    CqemTspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
    request.m_dwParentWindow = job ? job->GetParentWindow() : 0;
    request.m_pResultObject = job ? job->m_pJob : nullptr;
    // The front module may write its results into the job object itself.
    const ForgetCopyOnExit forget{job};
    request.m_pInputData = ask.data;
    request.m_pTokenContainer = ask.container;
    request.m_pSignatureData = ask.signerInfo;
    request.m_pCertificate = ask.certificate;
    // Leaves without a box or a log line, and the token is still empty from the start.
    if (!CqemSucceeded(request.Send())) return QEM_S_OK;  // the module offers no time stamp now
    LONG timeout = kFirstTimeout;
    for (bool retry = true; retry;) {
      timeout *= 2;
      request.m_lTimeout = timeout;
      CqemString answer;
      if (CqemSucceeded(request.Request(answer, 0))) {
        CqemTimeStampToken check;
        check.m_image = answer;
        // The order matters: the image must decode before signer and imprint can be checked.
        // Without ask.data no token passes, so each round then ends in Question.
        if (CqemSucceeded(check.Decode()) && CqemSucceeded(check.Check(anchors)) &&
            ask.data && CqemSucceeded(check.CheckImprint(*ask.data, 1, anchors))) {
          token = answer;
          result = QEM_S_OK;
          break;
        }
      }
      result = Question(job, kFailed, (format & kQemFormatSilentTimeStamp) != 0, retry);
    }
  }
  if (!CqemSucceeded(result)) Report(job, result, kFailed, kQemTextNoTspModule, "TSP error");
  // Only Abort reaches the caller as a failure; a missing module or an ignored error comes back as
  // QEM_S_OK, so the caller must look at the token's length.
  return result == kQemStatusAborted ? kQemStatusAborted : QEM_S_OK;
}

DWORD CqemFetchOcspAnswer(CqemWrapIqemJob* job, const CqemCertificate& certificate, DWORD format, CqemString& answer) {
  static constexpr FailureText kFailed{kQemTextOcspFailed,
                                       "Fehler beim Einholen einer OCSP Antwort"};
  answer.Free();
  // Stands when there is no issuer or RequestStatus fails. Report keeps quiet about it and the
  // caller gets QEM_S_OK with an empty answer.
  DWORD result = kQemStatusNoAnswer;
  CqemModule& module = CqemKernelFixedModules().OcspFront();
  const CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
  if (!module.m_bLoaded) {
    result = QEM_E_MODULE_INCOMPLETE;
  } else if (issuer) {
    CqemOcspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
    request.m_dwParentWindow = job ? job->GetParentWindow() : 0;
    if (CqemSucceeded(request.RequestStatus(certificate.m_der))) {
      LONG timeout = kFirstTimeout;
      for (bool retry = true; retry;) {
        timeout *= 2;
        request.m_lTimeout = timeout;
        CqemString response;
        DWORD stored = 0;
        if (CqemSucceeded(request.Request(&stored, certificate.m_der, issuer->m_der, response, 1))) {
          CqemOcspResponse parsed;
          if (CqemSucceeded(parsed.SetImage(response)) && parsed.IsGood() == QEM_S_OK &&
              parsed.MatchesCertId(certificate, *issuer) == QEM_S_OK) {
            // The low four bits hold the choice number of the status: a tag byte 0xA1 gives 1
            // (revoked), 0x80 gives 0 (good). Any other number, such as 2 for unknown, falls
            // through to Question.
            const LONG status = parsed.m_lCertStatusTag & 0xF;
            if (status == 1) {
              // Revoked: no signature may be made with this certificate.
              CqemKernelLog().WriteLine("AddRevocationValues: the signer certificate is revoked");
              // The break passes Question by, so neither Ignore nor a silent run can turn a
              // revoked certificate into QEM_S_OK.
              result = QEM_E_VERIFY_CERTIFICATE_FAILED;
              break;
            }
            if (status == 0) {
              answer = response;
              result = QEM_S_OK;
              break;
            }
          }
        }
        result = Question(job, kFailed, (format & kQemFormatSilentOcsp) != 0, retry);
      }
    }
  }
  // Splits success from failure by the high bits: 0x21000001 returns here, 0xE1002004 goes on to
  // the report.
  if (result <= 0x3FFFFFFFu) return QEM_S_OK;
  Report(job, result, kFailed, kQemTextNoOcspModule, "OCSP error");
  if (result == QEM_E_VERIFY_CERTIFICATE_FAILED) return QEM_E_VERIFY_CERTIFICATE_FAILED;
  return result == kQemStatusAborted ? kQemStatusAborted : QEM_S_OK;
}
