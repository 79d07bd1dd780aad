// The exports of the certificate-supply module: the job's items and the request.
#include "modules/validation/qem4CER0/cer_module.h"

#include "core/base/result_codes.h"
#include "core/config/module_jobs.h"
#include "core/trust/trust_anchors.h"
#include "modules/support/frame/module_frame.h"
#include "modules/validation/common/validation_ids.h"
#include "modules/validation/common/validation_module_state.h"
#include "modules/validation/qem4CER0/cert_supply.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"

namespace {

// Serves the certificate-supply exports, running each inside RunExport. A caller opens a job with
// SetJob, hands it tokens for a result list and a certificate with SetData, and starts the work
// with DoJob, where RunRequest turns the tokens into objects for the CqemCertSupply that Supply()
// holds. Jobs keep only their own items, while that supply object is shared by all of them.
// SetData has to come before DoJob, because a missing or unknown token is noticed only there.
constexpr const char* kPrefix = "CER0";
constexpr const char* kModuleName = "qem4CER0.dll";
constexpr const char* kSoIni = "Data/qemSO.ini";

// Holds tokens, not pointers, so the job owns neither list nor certificate, and both must still be
// live when DoJob runs.
class CqemCerJob final : public platform::HandleObject {
 public:
  DWORD m_dwJobId = QEMJOB_JOB_CER_SUPPLY;
  DWORD m_dwFlags = 0;
  DWORD m_dwHostInterface = 0;  // kept, not used
  DWORD m_dwParentWindow = 0;   // kept, not used
  DWORD m_dwResultList = 0;     // token of the caller's list
  DWORD m_dwCertificate = 0;    // token of the caller's certificate or certificate list
  DWORD m_dwTimeout = 0xFFFFFFFFu;  // kept, not used
  platform::ComPtr<IDispatch> m_jobObject;
};

DWORD& ModuleHostInterface() {
  static DWORD value = 0;
  return value;
}

// The 32 value bits as the callers pass them (VT_I4 tokens).
bool Token(const VARIANT& value, DWORD& token) {
  // The 32-bit types are taken bit for bit, so a VT_I4 of -2147483647 gives token 0x80000001 and
  // is not refused as negative.
  switch (value.vt) {
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      token = static_cast<DWORD>(value.lVal);
      return true;
    default:
      return qem::frame::Number(value, token);
  }
}

DWORD SetItem(CqemCerJob& job, DWORD id, VARIANT& value) {
  DWORD number = 0;
  switch (id) {
    case QEMJOB_NP_CER_RESULTLIST:
    case QEMJOB_NP_CER_CERTIFICATE:
      // The token is only recorded here, not looked up. Setting 0 takes the item back, as
      // RunRequest treats 0 as not given.
      if (!Token(value, number)) return QEM_E_INVALID_PARAMETER;
      (id == QEMJOB_NP_CER_RESULTLIST ? job.m_dwResultList : job.m_dwCertificate) = number;
      return QEM_S_OK;
    case QEMJOB_NP_TIMEOUT:
    case QEMJOB_NP_WNDPARENT:
    case QEMJOB_NP_HOST_INTERFACE:
      if (!qem::frame::Number(value, number)) return QEM_E_INVALID_PARAMETER;
      (id == QEMJOB_NP_TIMEOUT ? job.m_dwTimeout
                               : id == QEMJOB_NP_WNDPARENT ? job.m_dwParentWindow
                                                           : job.m_dwHostInterface) = number;
      return QEM_S_OK;
    case QEMJOB_NP_JOB_RESULT: {
      VARIANT object;
      VariantInit(&object);
      // VT_EMPTY skips the conversion and leaves object empty, so an earlier job object is dropped
      // and none replaces it.
      if (value.vt != VT_EMPTY && VariantChangeType(&object, &value, 0, VT_DISPATCH) != S_OK)
        return QEM_E_INVALID_PARAMETER;
      job.m_jobObject = platform::ComPtr<IDispatch>(object.vt == VT_DISPATCH ? object.pdispVal : nullptr);
      // The job needs a reference of its own, because VariantClear below releases the one the
      // variant holds.
      if (job.m_jobObject) job.m_jobObject->AddRef();
      VariantClear(&object);
      return QEM_S_OK;
    }
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

DWORD RunRequest(const CqemCerJob& job) {
  CqemCertList* result = nullptr;
  if (job.m_dwResultList) {
    result = CqemFindCertList(job.m_dwResultList);
    if (!result) return QEM_E_BAD_HANDLE;
  }
  CqemCertificate* certificate = nullptr;
  CqemCertList* extra = nullptr;
  if (job.m_dwCertificate) {
    // One item serves two types: the token is tried as a certificate first and as a list second,
    // so at most one of certificate and extra is set.
    certificate = CqemFindCertificate(job.m_dwCertificate);
    if (!certificate) extra = CqemFindCertList(job.m_dwCertificate);
    if (!certificate && !extra) return QEM_E_BAD_HANDLE;
  }
  // Without a certificate, or with either issuer kind, the answer goes into the result list, so
  // there must be one. A certificate with flags 0 needs none, as that request links the
  // certificate itself; with flags 0x80000001 and no list it ends in QEM_E_INVALID_PARAMETER.
  const bool fills = !certificate || job.m_dwFlags == QEMJOB_FLAG_CER_BY_ISSUERNAME ||
                     job.m_dwFlags == QEMJOB_FLAG_CER_BY_KEY;
  if (fills && !result) return QEM_E_INVALID_PARAMETER;
  return qem::cer::Supply().Request(result, certificate, extra, job.m_dwFlags);
}

}  // namespace

namespace qem::cer {

CqemCertSupply& Supply() {
  // The path is a plain join because Folder() ends in '/': "/opt/m/" gives
  // "/opt/m/Data/qemSO.ini". The module state is built while these arguments are evaluated, before
  // supply itself, so it is destroyed later and the options reference stays valid.
  static CqemCertSupply supply(CqemValidationModule().Folder() + kSoIni,
                               CqemValidationModule().Options());
  return supply;
}

DWORD Initialize(tagSqemModuleInfo* pInfo) {
  return qem::frame::RunExport(kPrefix, "initialize", [&] {
    if (!pInfo || pInfo->cbSize != sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
    static_cast<void>(Supply());
    return QEM_S_OK;
  });
}

DWORD SetJob(const VARIANT& vJobType, LONG lReserved, LONG* phJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetJob", [&] {
    if (vJobType.vt != VT_I4 || vJobType.lVal != static_cast<LONG>(QEMJOB_JOB_CER_SUPPLY) ||
        lReserved != 0 || !phJob)
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    *phJob = qem::OpenModuleJob(std::make_shared<CqemCerJob>());
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD DoJob(LONG hJob, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "DoJob", [&] {
    if (hJob == 0 || !plResult) return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    const auto job = qem::FindModuleJob<CqemCerJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    job->m_dwFlags = static_cast<DWORD>(lFlags);
    if (job->m_dwJobId != QEMJOB_JOB_CER_SUPPLY)
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    return qem::frame::Store(plResult, RunRequest(*job));
  });
}

DWORD CloseJob(LONG hJob, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "CloseJob", [&] {
    // A handle that is 0 or names no job is no error here, so a second close also answers
    // QEM_S_OK.
    if (hJob != 0) static_cast<void>(qem::CloseModuleJob<CqemCerJob>(hJob));
    return qem::frame::Store(plResult, QEM_S_OK);
  });
}

DWORD SetData(LONG hJob, VARIANT& vDataId, VARIANT& vValue, LONG lFlags, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "SetData", [&] {
    DWORD id = 0;
    if (!plResult || lFlags != 0 || !qem::frame::DataId(vDataId, id))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    if (hJob == 0) {
      DWORD number = 0;
      if (id != QEMJOB_NP_HOST_INTERFACE || !qem::frame::Number(vValue, number))
        return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
      ModuleHostInterface() = number;
      return qem::frame::Store(plResult, QEM_S_OK);
    }
    const auto job = qem::FindModuleJob<CqemCerJob>(hJob);
    if (!job) return qem::frame::Store(plResult, QEM_E_BAD_HANDLE);
    return qem::frame::Store(plResult, SetItem(*job, id, vValue));
  });
}

DWORD GetData(LONG hJob, VARIANT& vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  return qem::frame::RunExport(kPrefix, "GetData", [&] {
    DWORD id = 0;
    // A handle without a live job gives QEM_E_INVALID_PARAMETER here, unlike in SetData and DoJob,
    // which answer QEM_E_BAD_HANDLE.
    if (hJob == 0 || !pvValue || !plResult || lFlags != 0 || !qem::frame::DataId(vDataId, id) ||
        id != QEMJOB_NP_MODULE_NAME || !qem::FindModuleJob<CqemCerJob>(hJob))
      return qem::frame::Store(plResult, QEM_E_INVALID_PARAMETER);
    return qem::frame::Store(plResult, qem::frame::AnswerText(kModuleName, pvValue));
  });
}

}  // namespace qem::cer
