// The exports of the OCSP front: items, the resolution, the transport's job and the answers.
#include "modules/validation/qem4OCSP0/ocsp_front.h"

#include <cstring>

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "core/config/ocsp_request.h"
#include "core/ocsp/ocsp_response.h"
#include "modules/support/frame/module_frame.h"
#include "modules/validation/common/ocsp_settings.h"
#include "modules/validation/common/validation_ids.h"
#include "modules/validation/common/validation_module_state.h"
#include "modules/validation/qem4OCSP0/ocsp_front_job.h"
#include "modules/validation/qem4OCSP0/ocsp_resolver.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"

namespace {

// Runs jobs that fetch an OCSP answer for one certificate through a second module loaded at run
// time. A caller opens a job, stores certificate, issuer and URL as items, runs it and reads the
// answer; the items must be set before DoJob, which works on what the job holds then. RunJob picks
// the responder, loads the transport and either finishes the exchange and unloads it, or leaves
// the transport's job open for GetData to poll. Everything kept between calls sits in the
// CqemOcspFrontJob found by its handle.
constexpr const char* kPrefix = "OCSP0";
constexpr const char* kModuleName = "qem4OCSP0.dll";
constexpr LONG kStatusSuccessful = 0;
constexpr LONG kStatusBare = -1;  // a BasicOCSPResponse without the OCSPResponse around it
// id-pkix-ocsp-basic (1.3.6.1.5.5.7.48.1.1) as its OID element.
constexpr BYTE kBasicType[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x30, 0x01, 0x01};

// Module-wide values given on handle 0 (kept; the front uses them no further).
struct ModuleValues {
  DWORD hostInterface = 0;
  DWORD certificateModule = 0;
};
// Created on the first call and shared by the whole module, independent of any job.
ModuleValues& Values() {
  static ModuleValues values;
  return values;
}

// Each value is converted first and stored only on success, so a value of the wrong type leaves
// the earlier item as it was.
DWORD SetItem(CqemOcspFrontJob& job, DWORD id, VARIANT& value) {
  DWORD number = 0;
  CqemString bytes;
  switch (id) {
    case QEMJOB_NP_OCSP_CERTIFICATE:
    case QEMJOB_NP_CERTIFICATE:
      if (!qem::frame::Bytes(value, bytes)) return QEM_E_INVALID_PARAMETER;
      job.m_certificate.MoveFrom(bytes);
      return QEM_S_OK;
    case QEMJOB_NP_OCSP_ISSUERCERT:
    case QEMJOB_NP_ISSUERCERT:
      if (!qem::frame::Bytes(value, bytes)) return QEM_E_INVALID_PARAMETER;
      job.m_issuer.MoveFrom(bytes);
      return QEM_S_OK;
    // A non-empty URL makes ResolveOcspResponder skip the certificate's own responder and the
    // settings, so the default transport module is used.
    case QEMJOB_NP_OCSP_URL:
    case QEMJOB_NP_URL:
      if (!qem::frame::Text(value, bytes)) return QEM_E_INVALID_PARAMETER;
      job.m_url.MoveFrom(bytes);
      return QEM_S_OK;
    case QEMJOB_NP_OCSP_STOP: {
      // Only a background exchange has m_transportJob set. Without one there is nothing to stop,
      // and the request counts as done.
      if (!job.m_transportJob || !job.m_transport || !job.m_transport->m_bLoaded) return QEM_S_OK;
      VARIANT key = platform::NumberVariant(QEMJOB_NP_OCSP_STOP);
      LONG stored = 0;
      const DWORD status = job.m_transport->SetData(job.m_transportJob->Handle(), key, value, 0,
                                                    &stored);
      // Two results come back: that of the call itself and the one the module stored through its
      // last argument. The stored one counts only when the call succeeded.
      return CqemSucceeded(status) ? static_cast<DWORD>(stored) : status;
    }
    case QEMJOB_NP_OCSP_TIMEOUT:
    case QEMJOB_NP_TIMEOUT:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwTimeoutSeconds = number;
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
      return QEM_S_OK;
  }
}

// The background exchange: the transport's job opened, its items, DoJob 0x80000001, kept open.
DWORD StartBackground(CqemOcspFrontJob& job) {
  // The run belongs to the job, not to this function, because it must outlive DoJob. After a
  // failure it also stays there until ReleaseTransport, which the next DoJob or the destructor
  // calls.
  job.m_transportJob = std::make_unique<CqemModuleJobRun>(*job.m_transport, QEMJOB_JOB_GETOCSP);
  CqemModuleJobRun& run = *job.m_transportJob;
  if (!run.Succeeded())
    return run.Result();
  if (job.m_dwParentWindow) run.SetUi4(QEMJOB_NP_WNDPARENT, job.m_dwParentWindow);
  // 0xFFFFFFFF sends no timeout item at all; the synchronous path in RunJob hands the same value
  // on as -1.
  if (job.m_dwTimeoutSeconds != 0xFFFFFFFFu)
    run.SetI4(QEMJOB_NP_TIMEOUT, static_cast<LONG>(job.m_dwTimeoutSeconds));
  if (!job.m_url.IsEmpty()) run.SetText(QEMJOB_NP_URL, job.m_url);
  run.SetBase64(QEMJOB_NP_CERTIFICATE, job.m_certificate);
  run.SetBase64(QEMJOB_NP_ISSUERCERT, job.m_issuer);
  // The flags are fixed here: the caller's lFlags only chose the background and are not passed on,
  // unlike in the synchronous request.
  run.Run(static_cast<LONG>(kQemDoJobNoDialogs | kQemOcspAsync));
  return run.Result();
}

// Resolves, binds, then exchanges; the first step that fails supplies the result. The transport
// stays in a local pointer until it is bound, so the early returns leave the job without one.
DWORD RunJob(CqemOcspFrontJob& job) {
  // A repeated DoJob may find a background exchange still open from the last run. It is closed and
  // its module unloaded before a new one is loaded.
  job.ReleaseTransport();
  job.m_asked.Free();
  const std::string& folder = CqemValidationModule().Folder();
  const CqemOcspSettings settings(folder);
  std::string moduleName;
  const DWORD resolved = ResolveOcspResponder(job, settings, moduleName);
  if (!CqemSucceeded(resolved)) return resolved;
  auto transport = std::make_unique<CqemModule>();
  const DWORD bound = BindOcspModule(folder, moduleName, *transport);
  if (!CqemSucceeded(bound)) {
    // The status alone does not tell whether the library is still bound, so m_bLoaded decides
    // about the unload.
    if (transport->m_bLoaded) static_cast<void>(transport->Unload());
    return bound;
  }
  if (job.m_dwJobId == QEMJOB_JOB_GETOCSPSTATUS) {
    // The check job only asks whether a responder is known and its transport loads.
    static_cast<void>(transport->Unload());
    return bound;
  }
  // Cleared only at this point: a run that fails to resolve or bind, and the check job, leave an
  // earlier response readable.
  job.m_response.Free();
  job.m_transport = std::move(transport);
  // Set only once the transport is bound, and emptied at the start of each run, so GetData never
  // names a responder from an earlier run.
  job.m_asked = job.m_url;
  if (job.Background()) return StartBackground(job);

  DWORD result = 0;
  {
    // The inner block ends the request, which holds a plain pointer to the transport, before
    // ReleaseTransport unloads and deletes that module. The outcome is taken from result, so the
    // return value is dropped.
    CqemOcspRequest request(job.m_transport.get(), 0);
    request.m_pUrl = &job.m_url;
    request.m_lGetDataFlags = 0;
    request.m_lTimeout = static_cast<LONG>(job.m_dwTimeoutSeconds);
    request.m_dwParentWindow = job.m_dwParentWindow;
    static_cast<void>(request.Request(&result, job.m_certificate, job.m_issuer, job.m_response,
                                      static_cast<DWORD>(job.m_lFlags)));
  }
  job.ReleaseTransport();
  return result;
}

// The response, or with bit 0 the basic response after the status and type checks.
DWORD AnswerResponse(const CqemOcspFrontJob& job, LONG flags, VARIANT* out) {
  // Without the flag the stored bytes go out as they are, with no parsing, so even an error answer
  // of the responder can be read.
  if ((flags & kQemOcspBasicResponse) == 0) return qem::frame::AnswerBytes(job.m_response, out);
  CqemOcspResponse response;
  if (!CqemSucceeded(response.SetImage(job.m_response)) || !CqemSucceeded(response.Parse()))
    return QEM_E_EXCEPTION;
  // Status 0 must also carry the basic type. Status -1 has no outer layer and so no type to
  // compare. Other values, such as tryLater (3), come without a basic response and fail.
  if (response.m_lResponseStatusValue == kStatusSuccessful) {
    // The type is compared with its tag and length, 11 bytes in all. The length test comes first,
    // so memcmp never reads past a shorter value.
    if (response.m_responseType.GetLength() != sizeof kBasicType ||
        std::memcmp(response.m_responseType.GetData(), kBasicType, sizeof kBasicType) != 0)
      return QEM_E_EXCEPTION;
  } else if (response.m_lResponseStatusValue != kStatusBare) {
    return QEM_E_EXCEPTION;
  }
  if (response.m_basicResponse.IsEmpty()) return QEM_E_EXCEPTION;
  CqemString basic;
  if (!CqemSucceeded(basic.SetBytes(response.m_basicResponse.GetData(),
                                    response.m_basicResponse.GetLength())))
    return QEM_E_MEMORY;
  return qem::frame::AnswerBytes(basic, out);
}

// A value of the background transport job, converted to type.
DWORD Forward(CqemOcspFrontJob& job, DWORD id, VARTYPE type, VARIANT* out) {
  // Frees what the caller's variant held, so out must be an initialized VARIANT.
  VariantClear(out);
  if (!job.m_transportJob || !job.m_transport || !job.m_transport->m_bLoaded) {
    out->vt = type;
    // A synchronous job has no transport left to ask. Answering true for the done item lets a
    // polling loop end, though the status is a failure.
    if (type == VT_BOOL) out->boolVal = VARIANT_TRUE;
    return QEM_E_EXCEPTION;
  }
  VARIANT key = platform::NumberVariant(id);
  VARIANT value;
  VariantInit(&value);
  LONG stored = 0;
  const DWORD status =
      job.m_transport->GetData(job.m_transportJob->Handle(), key, 0, &value, &stored);
  const DWORD result = CqemSucceeded(status) ? static_cast<DWORD>(stored) : status;
  // A failed conversion still leaves out with the requested type, and the status returned remains
  // the transport's, not the conversion's.
  if (VariantChangeType(out, &value, 0, type) != S_OK) {
    VariantClear(out);
    out->vt = type;
  }
  // The transport may have answered with a string or array, which this releases once it is
  // converted.
  VariantClear(&value);
  return result;
}

}  // namespace

CqemOcspFrontJob::~CqemOcspFrontJob() { ReleaseTransport(); }

// Can be called repeatedly: with both pointers empty it does nothing. The order is fixed, because
// closing the job calls into the module that the next line unloads.
void CqemOcspFrontJob::ReleaseTransport() noexcept {
  m_transportJob.reset();  // closes the transport's job while its module is loaded
  if (m_transport && m_transport->m_bLoaded) static_cast<void>(m_transport->Unload());
  m_transport.reset();
}

namespace qem::ocspfront {

DWORD Initialize(tagSqemModuleInfo* pInfo) {
  return qem::frame::RunExport(kPrefix, "initialize", [&] {
    CqemValidationModuleState& state = CqemValidationModule();
    return qem::frame::Initialize(pInfo, state.Module(), state.Languages(), state.Options());
  });
}

DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetJob", [&] {
    // Read before the type is known, but compared only after vt has proved to be VT_I4, since the
    // condition below stops at its first true part.
    const DWORD id = static_cast<DWORD>(vJobType.lVal);
    if (vJobType.vt != VT_I4 || lReserved != 0 || !phJob ||
        (id != QEMJOB_JOB_OCSP_PLAIN && id != QEMJOB_JOB_GETOCSP && id != QEMJOB_JOB_GETOCSPSTATUS))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    auto job = std::make_shared<CqemOcspFrontJob>();
    job->m_dwJobId = id;
    *phJob = qem::OpenModuleJob(std::move(job));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD DoJob(LONG hJob, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "DoJob", [&] {
    // Handle 0 is an invalid parameter, while a non-zero handle without a job is a bad handle;
    // SetData and GetData tell the two apart as well.
    if (hJob == 0) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemOcspFrontJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    // Must be stored before RunJob, which reads it through Background() and passes it to the
    // synchronous request.
    job->m_lFlags = lFlags;
    job->m_dwResult = 0;
    if (job->m_dwJobId == QEMJOB_JOB_OCSP_PLAIN || job->m_dwJobId == QEMJOB_JOB_GETOCSP ||
        job->m_dwJobId == QEMJOB_JOB_GETOCSPSTATUS)
      job->m_dwResult = RunJob(*job);
    return qem::frame::Store(plResult, job->m_dwResult);
  });
}

DWORD CloseJob(LONG hJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "CloseJob", [&] {
    // The outcome is dropped, so closing handle 0 or the same handle twice also answers success.
    if (hJob != 0) static_cast<void>(qem::CloseModuleJob<CqemOcspFrontJob>(hJob));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetData", [&] {
    DWORD id = 0;
    if (lFlags != 0 || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    // Handle 0 addresses the module itself. Just two ids are accepted there, and others are
    // refused, whereas SetItem accepts unknown ids on a job.
    if (hJob == 0) {
      DWORD number = 0;
      if ((id != QEMJOB_NP_HOST_INTERFACE && id != QEMJOB_NP_HOST_CERTMODULE) ||
          !qem::frame::Number(vValue, number))
        return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
      (id == QEMJOB_NP_HOST_INTERFACE ? Values().hostInterface : Values().certificateModule) =
          number;
      return qem::frame::Store(plResult, QEM_S_OK);
    }
    const auto job = qem::FindModuleJob<CqemOcspFrontJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    return qem::frame::Store(plResult, SetItem(*job, id, vValue));
  });
}

DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "GetData", [&] {
    DWORD id = 0;
    if (hJob == 0 || !pvValue || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemOcspFrontJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    // Stays in force for an id the switch does not know, so reading an unknown item fails although
    // setting one succeeds.
    DWORD status = QEM_E_INVALID_PARAMETER;
    switch (id) {
      case QEMJOB_NP_OCSP_HTTP_STATUS: status = Forward(*job, id, VT_I4, pvValue); break;
      case QEMJOB_NP_OCSP_DONE: status = Forward(*job, id, VT_BOOL, pvValue); break;
      case QEMJOB_NP_OCSP_CONTENT_LENGTH:
      case QEMJOB_NP_OCSP_BYTES_RECEIVED: status = Forward(*job, id, VT_UI4, pvValue); break;
      case QEMJOB_NP_OCSP_RESPONSE_SHORT:
      case QEMJOB_NP_OCSPRESPONSE:
        status = QEM_S_OK;
        // A background answer is fetched from the transport at each read and replaces m_response
        // only on success. The basic-response bit is masked out because AnswerResponse needs the
        // whole response for its own checks and extraction.
        if (job->m_transportJob) {
          CqemString fetched;
          status = job->m_transportJob->Read(QEMJOB_NP_OCSPRESPONSE,
                                             lFlags & ~kQemOcspBasicResponse, fetched);
          if (CqemSucceeded(status)) job->m_response.MoveFrom(fetched);
        }
        if (CqemSucceeded(status)) status = AnswerResponse(*job, lFlags, pvValue);
        break;
      case QEMJOB_NP_MODULE_NAME: status = qem::frame::AnswerText(kModuleName, pvValue); break;
      case QEMJOB_NP_URL:
        // The responder this job asked: a caller that got no answer can name it.
        status = job->m_asked.IsEmpty() ? QEM_E_EXCEPTION
                                        : qem::frame::AnswerText(job->m_asked.GetText(), pvValue);
        break;
      default: break;
    }
    return qem::frame::Store(plResult, status);
  });
}

}  // namespace qem::ocspfront
