// The time stamp over a new signature and the OCSP answer of its signer certificate, fetched
// through the kernel's front modules with a growing time-out while the user asks for it.
#include "kernel/signer.h"

#include <cstdio>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/config/language_dlls.h"
#include "core/config/ocsp_request.h"
#include "core/config/tsp_request.h"
#include "core/ident/oid_text.h"
#include "core/ocsp/ocsp_response.h"
#include "core/timestamp/time_stamp_token.h"
#include "kernel/fixed_modules.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/kernel_texts.h"
#include "kernel/signing_ids.h"
#include "kernel/wrap_iqem_job.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

constexpr UINT kAbortRetryIgnore = 2;  // MB_ABORTRETRYIGNORE
constexpr UINT kSilent = 0x7FFFFFFFu;  // the control library's silent question: Ignore
constexpr int kRetry = 4;
constexpr int kIgnore = 5;
constexpr LONG kFirstTimeout = 4;  // doubled before every request: 8, 16, 32, ...

CqemString Text(UINT number, const char* builtIn) {
  CqemString text;
  if (!CqemSucceeded(CqemKernelLanguageDlls().FindText(number, text)) || text.IsEmpty())
    text.SetText(builtIn);
  return text;
}

CqemString Caption(CqemWrapIqemJob* job) {
  return job ? job->GetCaption() : CqemKernelProductCaption();
}

int Ask(CqemWrapIqemJob* job, const CqemString& text, UINT style) {
  return CqemKernelMessageBox(text.GetText(), style, Caption(job).GetText());
}

// SEQUENCE { type OID, SET { value } } appended to the unsigned attributes.
bool AppendUnsigned(CqemSignerInfo& signer, const char* oid, const CqemString& value) {
  CqemString type, set, attribute, joined;
  if (!CqemSucceeded(CqemOidFromText(oid, type, kQemOidElement))) return false;
  if (!CqemSucceeded(value.WrapTlv(0x31, set))) return false;
  joined = type;
  joined.AppendString(set);
  if (!CqemSucceeded(joined.WrapTlv(0x30, attribute))) return false;
  signer.m_unsignedAttributes.AppendString(attribute);
  return true;
}

// The final report: a text for any result but the silent ones, and the log line.
void Report(CqemWrapIqemJob* job, DWORD result, UINT text, const char* builtIn, UINT moduleText,
            const char* logPrefix) {
  if (result == kQemStatusNoAnswer || result == kQemStatusAborted || result == kQemStatusIgnored)
    return;
  const CqemString shown = result == kQemStatusNoModule ? Text(moduleText, builtIn) : Text(text, builtIn);
  static_cast<void>(Ask(job, shown, 0));
  char line[64];
  std::snprintf(line, sizeof line, "%s, rv == 0x%08X", logPrefix, result);
  CqemKernelLog().WriteLine(line);
}

}  // namespace

DWORD CqemSigner::AddTimeStamp(CqemSignerInfo& signer, CqemCertList* trustAnchors, DWORD format) {
  static constexpr const char* kBuiltIn = "Fehler beim Einholen eines Zeitstempels";
  DWORD result = QEM_S_OK;
  CqemModule& module = CqemKernelFixedModules().TimeStampFront();
  if (!module.m_bLoaded) {
    result = kQemStatusNoModule;
  } else {
    CqemTspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
    request.m_dwParentWindow = m_pJob ? m_pJob->GetParentWindow() : 0;
    request.m_pResultObject = m_pJob ? m_pJob->m_pJob : nullptr;
    CqemString signerDer;
    if (signer.EncodeDer(signerDer) != 1) return QEM_E_MEMORY;
    request.m_pInputData = &signer.m_signature;
    request.m_pTokenContainer = &m_strContainer;
    request.m_pSignatureData = &signerDer;
    request.m_pCertificate = &m_signerCertificate;
    if (!CqemSucceeded(request.Send())) return QEM_S_OK;  // the module offers no time stamp now
    LONG timeout = kFirstTimeout;
    for (;;) {
      timeout *= 2;
      request.m_lTimeout = timeout;
      CqemString token;
      DWORD status = request.Request(token, 0);
      if (CqemSucceeded(status)) {
        CqemTimeStampToken check;
        check.m_image = token;
        status = CqemSucceeded(check.Decode()) && CqemSucceeded(check.Check(trustAnchors)) &&
                         CqemSucceeded(check.CheckImprint(signer.m_signature, 1, trustAnchors))
                     ? QEM_S_OK
                     : QEM_E_EXCEPTION;
        if (status == QEM_S_OK && AppendUnsigned(signer, "1.2.840.113549.1.9.16.2.14", token)) {
          result = QEM_S_OK;
          break;
        }
      }
      const int answer = Ask(m_pJob, Text(kQemTextTspFailed, kBuiltIn),
                             (format & kQemFormatSilentTimeStamp) ? kSilent : kAbortRetryIgnore);
      if (answer == kRetry) continue;
      result = answer == kIgnore ? kQemStatusIgnored : kQemStatusAborted;
      break;
    }
  }
  if (!CqemSucceeded(result))
    Report(m_pJob, result, kQemTextTspFailed, kBuiltIn, kQemTextNoTspModule, "TSP error");
  return result == kQemStatusAborted ? kQemStatusAborted : QEM_S_OK;
}

DWORD CqemSigner::AddRevocationValues(CqemSignerInfo& signer, const CqemCertificate& certificate,
                                      DWORD format) {
  static constexpr const char* kBuiltIn = "Fehler beim Einholen einer OCSP Antwort";
  DWORD result = kQemStatusNoAnswer;
  CqemModule& module = CqemKernelFixedModules().OcspFront();
  const CqemCertificate* issuer = certificate.m_issuers.GetAt(0);
  if (!module.m_bLoaded) {
    result = kQemStatusNoModule;
  } else if (issuer) {
    CqemOcspRequest request(&module, CqemHostInterfaceToken(QEMJOB_NP_HOST_INTERFACE));
    request.m_dwParentWindow = m_pJob ? m_pJob->GetParentWindow() : 0;
    if (CqemSucceeded(request.RequestStatus(certificate.m_der))) {
      LONG timeout = kFirstTimeout;
      for (;;) {
        timeout *= 2;
        request.m_lTimeout = timeout;
        CqemString response;
        DWORD stored = 0;
        if (CqemSucceeded(request.Request(&stored, certificate.m_der, issuer->m_der, response, 1))) {
          CqemOcspResponse answer;
          if (CqemSucceeded(answer.SetImage(response)) && answer.IsGood() == QEM_S_OK &&
              answer.MatchesCertId(certificate, *issuer) == QEM_S_OK) {
            const LONG status = answer.m_lCertStatusTag & 0xF;
            if (status == 1) {
              // The responder says revoked: no signature may be made with this certificate.
              CqemKernelLog().WriteLine("AddRevocationValues: the signer certificate is revoked");
              result = kQemStatusRevoked;
              break;
            }
            if (status == 0) {
              CqemString inner, sequenceOf, tagged, values;
              if (CqemSucceeded(response.WrapTlv(0x30, sequenceOf)) &&
                  CqemSucceeded(sequenceOf.WrapTlv(0xA1, tagged)) &&
                  CqemSucceeded(tagged.WrapTlv(0x30, values)) &&
                  AppendUnsigned(signer, "1.2.840.113549.1.9.16.2.24", values)) {
                result = QEM_S_OK;
                break;
              }
            }
          }
        }
        const int answer = Ask(m_pJob, Text(kQemTextOcspFailed, kBuiltIn),
                               (format & kQemFormatSilentOcsp) ? kSilent : kAbortRetryIgnore);
        if (answer == kRetry) continue;
        result = answer == kIgnore ? kQemStatusIgnored : kQemStatusAborted;
        break;
      }
    }
  }
  if (result <= 0x3FFFFFFFu) return QEM_S_OK;
  Report(m_pJob, result, kQemTextOcspFailed, kBuiltIn, kQemTextNoOcspModule, "OCSP error");
  if (result == kQemStatusRevoked) return kQemStatusRevoked;
  return result == kQemStatusAborted ? kQemStatusAborted : QEM_S_OK;
}
