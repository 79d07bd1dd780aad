// The exports of the OCSP transport: entry checks, the job's items and its answers.
#include "modules/validation/qem4OCSP/ocsp_transport.h"

#include <cctype>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/ca_list_file.h"
#include "core/config/options_client.h"
#include "core/revocation/crl.h"
#include "core/trust/trust_anchors.h"
#include "platform/os/ascii_case.h"
#include "platform/os/library.h"
#include "core/config/module_jobs.h"
#include "modules/support/frame/module_frame.h"
#include "modules/validation/common/validation_ids.h"
#include "modules/validation/common/validation_module_state.h"
#include "modules/validation/qem4OCSP/ocsp_exchange.h"
#include "modules/validation/qem4OCSP/ocsp_job.h"
#include "platform/automation/variant.h"

namespace qem::ocsp {

namespace {

// Exposes OCSP jobs to a host through numeric handles and VARIANT items. A caller opens a job with
// SetJob, fills it with SetData, runs it with DoJob, reads it with GetData and ends it with
// CloseJob. Each export runs inside RunExport and passes its status to the caller through Store.
// The job object holds all state between calls, and the network work is left to DoGetOCSP and its
// worker. For a background job, reading the response also checks the responder's revocation list
// and may show a reminder.
constexpr const char* kPrefix = "OCSP";
constexpr const char* kModuleName = "qem4OCSP.dll";
constexpr LONG kHttpOk = 200;
constexpr unsigned kTextUpdateCrls = 16387;
constexpr DWORD kOptionLanguage = 2;

// The bytes go into the target before they are decoded. Decode reports success as 1, which is
// translated here into the module's own result code.
DWORD SetCertificate(CqemCertificate& target, VARIANT& value) {
  CqemString bytes;
  if (!qem::frame::Bytes(value, bytes)) return QEM_E_INVALID_PARAMETER;
  target.m_der.MoveFrom(bytes);
  return target.Decode() == 1 ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

// Timeout 2 is stored as 4 and 4 as 6: the first value is the caller's shortest, too short for
// a round trip with a proxy.
DWORD Widened(DWORD seconds) {
  // Just these two values change, and the steps do not chain: 2 becomes 4, not 6. A 3 stays 3, so
  // asking for 2 seconds waits longer than asking for 3.
  if (seconds == 2) return 4;
  if (seconds == 4) return 6;
  return seconds;
}

// Stores one item in the job; most items answer to two ids. The values take effect at the next
// DoJob, except for the stop, which acts at once.
DWORD SetItem(CqemOcspJob& job, DWORD id, VARIANT& value) {
  DWORD number = 0;
  CqemString text;
  switch (id) {
    case QEMJOB_NP_OCSP_CERTIFICATE:
    case QEMJOB_NP_CERTIFICATE:
      return SetCertificate(job.m_certificate, value);
    case QEMJOB_NP_OCSP_ISSUERCERT:
    case QEMJOB_NP_ISSUERCERT:
      return SetCertificate(job.m_issuer, value);
    case QEMJOB_NP_OCSP_URL:
    case QEMJOB_NP_URL:
      if (!qem::frame::Text(value, text)) return QEM_E_INVALID_PARAMETER;
      // An empty text is accepted and clears the URL, which makes DoGetOCSP fall back to the
      // address in the certificate.
      job.m_url.assign(text.GetText(), text.GetLength());
      return QEM_S_OK;
    case QEMJOB_NP_OCSP_STOP:
      // Meant to arrive while another thread waits in DoJob. The value is not looked at, and
      // without a running exchange there is nothing to abort.
      InterruptOCSP(job);
      return QEM_S_OK;
    case QEMJOB_NP_OCSP_TIMEOUT:
    case QEMJOB_NP_TIMEOUT:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwTimeoutSeconds = Widened(number);
      return QEM_S_OK;
    case QEMJOB_NP_WNDPARENT:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwParentWindow = number;
      return QEM_S_OK;
    case QEMJOB_NP_HOST_INTERFACE:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwHostInterface = number;
      return QEM_S_OK;
    default:
      // An unknown id is accepted without effect, so QEM_S_OK does not prove that an item was
      // used.
      return QEM_S_OK;
  }
}

// The revocation-list reminder of a background fetch (the user checks the response with the
// responder's issuer's list): text 16387, else the built-in text of the user's language.
std::string ReminderText() {
  CqemValidationModuleState& state = CqemValidationModule();
  // The built-in text serves both when the lookup fails and when it finds an empty text.
  const auto text = [&state](unsigned number, const char* builtIn) {
    CqemString found;
    if (CqemSucceeded(state.Languages().FindText(number, found)) && !found.IsEmpty())
      return std::string(found.GetText(), found.GetLength());
    return std::string(builtIn);
  };
  CqemString language;
  std::string code;
  if (CqemSucceeded(state.Options().GetString(kOptionLanguage, language)))
    code.assign(language.GetText(), language.GetLength());
  // Lower case makes "DEU" and "deu" equal. If the option cannot be read, code stays empty and the
  // English text is the fallback.
  code = platform::LowerAsciiText(code);
  if (code == "deu" || code == "dch")
    return text(kTextUpdateCrls,
                "Bitte aktualisieren Sie Ihre Sperrlisten, für die Prüfung der "
                "Online-Status Antwort.");
  if (code == "ita")
    return text(
        kTextUpdateCrls,
        "Per favore, attualizzi il Suo listes de r\xC3\xA9vocation (CRL) per la verifica del "
        "responso online status.");
  return text(kTextUpdateCrls,
              "Please, actualize your Certificate Revocation Lists for verification of the "
              "Online-Status response.");
}

// Whether the responder's issuer has a revocation list installed that is current at the
// response's producedAt. No issuer, no list, one that does not load or is outdated: false.
bool ResponderListCurrent(CqemOcspResponse& response) {
  // The first certificate carried in the response is taken as the responder's.
  const CqemCertificate* carried = response.m_certs.GetAt(0);
  if (!carried) return true;  // nothing to check
  CqemOptionsClient& options = CqemValidationModule().Options();
  CqemTrustAnchorFolders folders;
  // Frees the folder after a failed call, so no partly filled path goes into the anchor search.
  if (!CqemSucceeded(options.GetPkdFolder(folders.keyDataFolder))) folders.keyDataFolder.Free();
  if (!CqemSucceeded(options.GetTrustListFolder(folders.trustListFolder)))
    folders.trustListFolder.Free();
  CqemCertList installed;
  // The status is dropped because the search below decides: if the issuer is not among what was
  // loaded, the answer is false.
  static_cast<void>(CqemLoadLocalTrustAnchors(installed, folders, nullptr));
  // Works on a copy, because FindIssuers fills m_issuers while the response is to stay as parsed.
  CqemCertificate responder(*carried);
  if (!CqemSucceeded(responder.FindIssuers(&installed))) return false;
  const CqemCertificate* issuer = responder.m_issuers.GetAt(0);
  CqemString crlFolder, path;
  // The issuer is tested first, since its m_der is used later in the same condition.
  if (!issuer || !CqemSucceeded(options.GetCrlFolder(crlFolder)) ||
      !CqemSucceeded(CqemFindNewestCrlFileIn(crlFolder.GetText(), issuer->m_der, path)))
    return false;
  CqemCrl list;
  if (!CqemSucceeded(list.LoadFile(path.GetText()))) return false;
  return list.m_nextUpdate.GetKind() != 0 || response.GetProducedAt().IsEarlier(list.m_nextUpdate);
}

// The responder check after a background fetch: the reminder when the list is not current.
void CheckResponder(CqemOcspJob& job) {
  // A response that could not be parsed ends the check quietly, without a reminder.
  if (!job.m_parsed || !CqemSucceeded(job.m_dwParseResult)) return;
  if (ResponderListCurrent(*job.m_parsed)) return;
  const std::string text = ReminderText();
  qem::frame::Log("OCSP: the responder's revocation list is not current; reminder shown");
  using MessageBoxFn = int (*)(const char*, UINT, const char*);
  // Initialised once per process, so a failed load is remembered too and not tried again. The
  // library is not released, which keeps the function pointer valid.
  static const MessageBoxFn box = [] {
    const HMODULE library = LoadLibraryA("qemCtl.dll");
    return library ? reinterpret_cast<MessageBoxFn>(GetProcAddress(library, "qemMessageBox"))
                   : nullptr;
  }();
  if (box) static_cast<void>(box(text.c_str(), 0, nullptr));
}

// The response as GetData answers it: the whole body after a 200, or with bit 0 the basic
// response parsed out of it (the status of the response is not looked at here).
DWORD AnswerResponse(CqemOcspJob& job, LONG flags, VARIANT* out) {
  // A running exchange gives the same code as a failed one; the caller has to ask for
  // QEMJOB_NP_OCSP_DONE to tell them apart.
  if (!TakeWhenDone(job)) return QEM_E_INVALID_PARAMETER;
  if (job.m_lHttpStatus != kHttpOk || job.m_response.empty()) return QEM_E_INVALID_PARAMETER;
  CqemString bytes;
  if (!CqemSucceeded(bytes.SetBytes(job.m_response.data(),
                                    static_cast<DWORD>(job.m_response.size()))))
    return QEM_E_MEMORY;
  if ((flags & kQemOcspBasicResponse) == 0) return qem::frame::AnswerBytes(bytes, out);
  // Parsed once per body: the status is kept beside the object, so a failed parse is not repeated
  // either. TakeResults and DoGetOCSP drop the object when a new exchange begins or ends.
  if (!job.m_parsed) {
    job.m_parsed = std::make_unique<CqemOcspResponse>();
    job.m_dwParseResult = CqemSucceeded(job.m_parsed->SetImage(bytes))
                              ? job.m_parsed->Parse() : QEM_E_MEMORY;
  }
  if (!CqemSucceeded(job.m_dwParseResult) || job.m_parsed->m_basicResponse.IsEmpty())
    return QEM_E_INVALID_PARAMETER;
  // The answer is made from a copy, so the cached parse stays whole for CheckResponder.
  CqemString basic;
  if (!CqemSucceeded(basic.SetBytes(job.m_parsed->m_basicResponse.GetData(),
                                    job.m_parsed->m_basicResponse.GetLength())))
    return QEM_E_MEMORY;
  return qem::frame::AnswerBytes(basic, out);
}

// The answer, then for a background job the responder check, whose outcome changes nothing.
DWORD AnswerAndCheck(CqemOcspJob& job, LONG flags, VARIANT* out) {
  const DWORD answered = AnswerResponse(job, flags, out);
  // A job that was waited for gets no responder check, nor does a failed answer. For a background
  // job the check runs again on each successful read of the response.
  if (!CqemSucceeded(answered) || !job.Background()) return answered;
  // Needed when the caller asked for the whole body, as AnswerResponse parses only with bit 0 set.
  // The result goes into the same cache.
  if (!job.m_parsed) {
    job.m_parsed = std::make_unique<CqemOcspResponse>();
    CqemString bytes;
    static_cast<void>(bytes.SetBytes(job.m_response.data(), static_cast<DWORD>(job.m_response.size())));
    job.m_dwParseResult = CqemSucceeded(job.m_parsed->SetImage(bytes)) ? job.m_parsed->Parse()
                                                                        : QEM_E_MEMORY;
  }
  try {
    CheckResponder(job);
  } catch (const std::exception&) {
    qem::frame::Log("OCSP: exception in the responder check");
    // An exception is the one case in which the check alters the status; by then out has already
    // been filled.
    return QEM_E_EXCEPTION;
  }
  return answered;
}

// The live numbers of a running background job, else the taken ones.
struct Numbers {
  LONG status;
  DWORD length;
  DWORD received;
  bool done;
};
Numbers Current(CqemOcspJob& job) {
  // Must run before the lock is taken: TakeWhenDone locks m_lock itself, and a std::mutex must not
  // be locked twice by one thread.
  if (TakeWhenDone(job))
    return {job.m_lHttpStatus, job.m_dwContentLength, job.m_dwBytesReceived, true};
  const std::lock_guard guard(job.m_lock);
  // Without an exchange nothing is running, so a job that was never started also reads as done,
  // with status -1 and both counts 0.
  if (!job.m_exchange) return {job.m_lHttpStatus, job.m_dwContentLength, job.m_dwBytesReceived, true};
  // The atomics are read one after another while the worker writes, so the numbers may be from
  // slightly different moments. The status is -1 until the response header has arrived.
  return {job.m_exchange->httpStatus, job.m_exchange->contentLength,
          job.m_exchange->bytesReceived, false};
}

}  // namespace

DWORD Initialize(tagSqemModuleInfo* pInfo) {
  return qem::frame::RunExport(kPrefix, "initialize", [&] {
    CqemValidationModuleState& state = CqemValidationModule();
    return qem::frame::Initialize(pInfo, state.Module(), state.Languages(), state.Options());
  });
}

DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetJob", [&] {
    // The type must be exactly VT_I4, as no conversion is tried, and vt is tested before lVal is
    // read. On a refusal *phJob is left untouched.
    if (vJobType.vt != VT_I4 || lReserved != 0 || !phJob ||
        (static_cast<DWORD>(vJobType.lVal) != QEMJOB_JOB_OCSP_PLAIN &&
         static_cast<DWORD>(vJobType.lVal) != QEMJOB_JOB_GETOCSP))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    auto job = std::make_shared<CqemOcspJob>();
    job->m_dwJobId = static_cast<DWORD>(vJobType.lVal);
    *phJob = qem::OpenModuleJob(std::move(job));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD DoJob(LONG hJob, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "DoJob", [&] {
    if (hJob == 0) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemOcspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    // Stored before DoGetOCSP, which asks Background() whether to wait: -1, 1 and 3 return at
    // once, 0 and 2 wait. AnswerAndCheck reads the same flags later.
    job->m_lFlags = lFlags;
    CqemValidationModuleState& state = CqemValidationModule();
    return qem::frame::Store(plResult, DoGetOCSP(*job, state.Folder(), &state.Options()));
  });
}

DWORD CloseJob(LONG hJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "CloseJob", [&] {
    if (hJob != 0) {
      // The worker is stopped before the handle goes. Zero and unknown handles still answer
      // QEM_S_OK, so closing twice is no error.
      if (const auto job = qem::FindModuleJob<CqemOcspJob>(hJob)) OCSPKillThread(*job);
      static_cast<void>(qem::CloseModuleJob<CqemOcspJob>(hJob));
    }
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetData", [&] {
    DWORD id = 0;
    // Unlike GetData, where the flags choose the form of the response, this call accepts no flags
    // at all.
    if (lFlags != 0 || !qem::frame::DataId(vDataId, id) || hJob == 0)
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemOcspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    return qem::frame::Store(plResult, SetItem(*job, id, vValue));
  });
}

DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "GetData", [&] {
    DWORD id = 0;
    if (hJob == 0 || !pvValue || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemOcspJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    // Stands for an id not listed below: reading an unknown item is an error, while SetItem
    // accepts one.
    DWORD status = QEM_E_INVALID_PARAMETER;
    switch (id) {
      case QEMJOB_NP_OCSP_HTTP_STATUS:
        status = qem::frame::AnswerI4(Current(*job).status, pvValue);
        break;
      case QEMJOB_NP_OCSP_RESPONSE_SHORT:
      case QEMJOB_NP_OCSPRESPONSE:
        status = AnswerAndCheck(*job, lFlags, pvValue);
        break;
      case QEMJOB_NP_OCSP_DONE:
        status = qem::frame::AnswerBool(Current(*job).done, pvValue);
        break;
      case QEMJOB_NP_OCSP_CONTENT_LENGTH:
      case QEMJOB_NP_OCSP_BYTES_RECEIVED: {
        // Both ids share this branch; Current also collects the outcome if the worker has just
        // ended.
        const Numbers now = Current(*job);
        // Releases what the caller's VARIANT held before vt is overwritten, so it must come in
        // initialised; a string left inside would otherwise leak.
        VariantClear(pvValue);
        pvValue->vt = VT_UI4;
        pvValue->ulVal = id == QEMJOB_NP_OCSP_CONTENT_LENGTH ? now.length : now.received;
        status = QEM_S_OK;
        break;
      }
      case QEMJOB_NP_MODULE_NAME: status = qem::frame::AnswerText(kModuleName, pvValue); break;
      default: break;
    }
    return qem::frame::Store(plResult, status);
  });
}

}  // namespace qem::ocsp
