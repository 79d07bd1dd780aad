// The seven exports of qem4CRL0: argument checks, the job records and their data items.
#include <memory>
#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_jobs.h"
#include "modules/crl_module/crl_job.h"
#include "modules/crl_module/plugin_app.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "platform/contract/verify_codes.h"
#include "platform/os/text.h"

namespace {

constexpr const char* kModuleName = "qem4CRL0.dll";

// Hands the status back both ways, as the return value and through plResult. plResult may be null
// here, so an entry point that accepts a null one can still report through its return value.
DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// The value converted to the type; false when it does not convert.
bool Convert(const VARIANT& value, VARTYPE type, VARIANT& out) {
  // VariantChangeType clears its destination before writing, so the destination must be
  // initialised first.
  VariantInit(&out);
  return VariantChangeType(&out, &value, 0, type) == S_OK;
}

// Ids with the top bit set fit only as a negative VT_I4: 0x80000400 arrives as -2147482624 and the
// cast restores the bits. The same id passed as VT_UI4 overflows the conversion and is refused.
bool DataId(const VARIANT& key, DWORD& id) {
  VARIANT converted;
  if (!Convert(key, VT_I4, converted)) return false;
  id = static_cast<DWORD>(converted.lVal);
  return true;
}

// The target is unsigned, so a negative number does not convert and counts as an invalid value.
bool Number(const VARIANT& value, DWORD& number) {
  VARIANT converted;
  if (!Convert(value, VT_UI4, converted)) return false;
  number = converted.ulVal;
  return true;
}

// A certificate value: text (to ANSI) or a byte array.
bool CertificateValue(const VARIANT& value, CqemString& out) {
  if (value.vt == VT_BSTR) {
    // The length comes from SysStringLen, not from a terminator, so embedded zero characters are
    // kept. A null BSTR counts as empty text.
    const std::string text =
        value.bstrVal
            ? platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)))
            : std::string();
    return out.SetBytes(text.data(), static_cast<DWORD>(text.size())) == 1;
  }
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return false;
  LONG low = 0, high = -1;
  if (SafeArrayGetLBound(value.parray, 1, &low) != S_OK ||
      SafeArrayGetUBound(value.parray, 1, &high) != S_OK)
    return false;
  void* data = nullptr;
  if (SafeArrayAccessData(value.parray, &data) != S_OK) return false;
  // Both bounds are inclusive: 0 and 9 give 10 bytes. An empty array has its upper bound one below
  // the lower one and gives 0.
  const DWORD count = high >= low ? static_cast<DWORD>(high - low + 1) : 0;
  const DWORD rc = out.SetBytes(data, count);
  // The data pointer holds only while the array is locked, so the bytes are taken first. The
  // result is checked after the unlock, so that a failed SetBytes does not leave the caller's
  // array locked.
  SafeArrayUnaccessData(value.parray);
  return rc == 1;
}

// The DER image of a certificate value handed in as DER, PEM or Base64 text (the core sends
// Base64), decoded once here so every road of the job compares and sends DER. Bytes that do
// not decode as a certificate stay as they came: the job then has no such certificate.
void ToCertificateImage(CqemString& bytes) {
  CqemCertificate certificate;
  certificate.m_der = bytes;
  if (certificate.Decode() == 1) bytes = certificate.m_der;
}

// Serves SetData calls with job 0. Only the two host tokens exist at module level; other ids are
// refused, even those a job accepts.
DWORD SetModuleData(DWORD id, const VARIANT& value) {
  CqemPluginApp& app = CqemGetPluginApp();
  DWORD number = 0;
  if (id == QEMJOB_NP_HOST_INTERFACE || id == QEMJOB_NP_HOST_CERTMODULE) {
    if (!Number(value, number)) return QEM_E_INVALID_PARAMETER;
    (id == QEMJOB_NP_HOST_INTERFACE ? app.m_dwHostInterface : app.m_dwCertModule) = number;
    return QEM_S_OK;
  }
  return QEM_E_INVALID_PARAMETER;
}

// Each case converts the value before it touches the job, so a refused value leaves the earlier
// setting in place.
DWORD SetJobData(CqemCrlJob& job, DWORD id, const VARIANT& value) {
  DWORD number = 0;
  switch (id) {
    case QEMJOB_NP_HOST_INTERFACE:
      if (!Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwHostInterface = number;
      return QEM_S_OK;
    case QEMJOB_NP_CRLFLAGS:
      // The type must match exactly, with no conversion: the flags are a 64-bit mask, which the
      // 32-bit Number could not carry.
      if (value.vt != VT_I8) return QEM_E_INVALID_PARAMETER;
      job.m_qwCheckFlags = static_cast<ULONGLONG>(value.llVal);
      return QEM_S_OK;
    case QEMJOB_NP_CRL_TIMEOUT:
    // Both ids write the same field, so the later call decides.
    case QEMJOB_NP_TIMEOUT:
      if (!Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwTimeout = number;
      return QEM_S_OK;
    case QEMJOB_NP_CERTIFICATE:
    case QEMJOB_NP_ISSUERCERT: {
      CqemString bytes;
      if (!CertificateValue(value, bytes)) return QEM_E_INVALID_PARAMETER;
      ToCertificateImage(bytes);
      (id == QEMJOB_NP_CERTIFICATE ? job.m_certificate : job.m_issuerCertificate).MoveFrom(bytes);
      return QEM_S_OK;
    }
    case QEMJOB_NP_CHECKTIME: {
      if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
      CqemString text;
      // A null BSTR skips the conversion and leaves the text empty, so it is accepted as an empty
      // check time.
      if (value.bstrVal && !CertificateValue(value, text)) return QEM_E_INVALID_PARAMETER;
      job.m_checkTime.MoveFrom(text);
      return QEM_S_OK;
    }
    case QEMJOB_NP_WNDPARENT:
      if (!Number(value, number)) return QEM_E_INVALID_PARAMETER;
      job.m_dwParentWindow = number;
      return QEM_S_OK;
    case QEMJOB_NP_JOB_RESULT: {
      VARIANT converted;
      if (!Convert(value, VT_DISPATCH, converted)) return QEM_E_INVALID_PARAMETER;
      // The conversion returned a reference that this code owns. Adopt takes it over, which is why
      // converted is not cleared; clearing it as well would release the object twice.
      job.m_jobObject = platform::ComPtr<IDispatch>::Adopt(converted.pdispVal);
      return QEM_S_OK;
    }
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

// Clears the output and moves the ANSI text into it as a BSTR: the clearing's result.
DWORD AnswerText(const CqemString& text, VARIANT* out, LONG* plResult) {
  // The caller must pass an initialised VARIANT, because clearing releases whatever its type field
  // claims it holds.
  const HRESULT cleared = VariantClear(out);
  if (cleared != S_OK) {
    *plResult = 0;
    return static_cast<DWORD>(cleared);
  }
  const std::u16string wide =
      platform::Utf8ToUtf16(std::string_view(text.GetText(), text.GetLength()));
  // Empty text still yields a non-null, zero-length BSTR, so null here means only that memory ran
  // out.
  BSTR bstr = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!bstr) {
    out->vt = VT_ERROR;
    out->scode = E_OUTOFMEMORY;
    *plResult = 0;
    // The call itself returns 0; the failure shows in the VT_ERROR value and in *plResult staying
    // 0.
    return 0;
  }
  out->vt = VT_BSTR;
  out->bstrVal = bstr;
  *plResult = static_cast<LONG>(QEM_S_OK);
  return 0;
}

// Whether the job found that the certificate needs no revocation-list check: a response from
// a verified responder, or no response and an issuer that is a self-signed trust-list anchor.
bool NoListNeeded(const CqemCrlJob& job) {
  // A response that is present decides alone: if its signer was not verified, a self-signed
  // trusted issuer no longer counts.
  if (!job.m_ocspResponse.IsEmpty()) return job.m_lOcspSignerStatus == static_cast<LONG>(QEM_S_OK);
  return job.m_bIssuerSelfSigned && job.m_bIssuerInTrustList;
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  if (pInfo->cbSize != sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
  return qem::Guard(__func__, [&] { return CqemGetPluginApp().Initialize(); });
}

DWORD finalize() { return QEM_S_OK; }

DWORD SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) {
  // The job type must come as VT_I4 exactly, unlike the data keys, which are converted. On refusal
  // *plJob is not written.
  if (vJob.vt != VT_I4 || vJob.lVal != QEMJOB_JOB_CRLCHECK || lFlags != 0 || !plJob)
    return Store(plResult, QEM_E_INVALID_PARAMETER);
  return Store(plResult, qem::Guard(__func__, [&]() -> DWORD {
                 auto job = std::shared_ptr<CqemCrlJob>(new CqemCrlJob());
                 // The module-wide token is copied when the job opens. Setting it later with job 0
                 // affects only jobs opened afterwards, while SetData on this job replaces its own
                 // copy.
                 job->m_dwHostInterface = CqemGetPluginApp().m_dwHostInterface;
                 *plJob = qem::OpenModuleJob(std::move(job));
                 return QEM_S_OK;
               }));
}

DWORD DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) {
  if (!plResult) return QEM_E_INVALID_PARAMETER;
  const auto job = qem::FindModuleJob<CqemCrlJob>(lJob);
  // Handle 0 is reported as a bad argument, any other handle without a job as a bad handle.
  if (!job) return Store(plResult, lJob == 0 ? QEM_E_INVALID_PARAMETER : QEM_E_BAD_HANDLE);
  return Store(plResult,
               qem::Guard(__func__, [&] { return CqemGetPluginApp().DoJob(*job, lFlags); }));
}

// Closing reports success for handle 0 and for unknown handles too, so a repeated close does no
// harm.
DWORD CloseJob(LONG lJob, LONG lFlags, LONG* plResult) {
  if (lJob != 0) (void)qem::CloseModuleJob<CqemCrlJob>(lJob);
  return Store(plResult, QEM_S_OK);
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) {
  if (!plResult) return QEM_E_INVALID_PARAMETER;
  DWORD id = 0;
  if (lFlags != 0 || !DataId(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
  return Store(plResult, qem::Guard(__func__, [&]() -> DWORD {
                 // Job 0 addresses the module itself, so no handle is looked up.
                 if (lJob == 0) return SetModuleData(id, vValue);
                 const auto job = qem::FindModuleJob<CqemCrlJob>(lJob);
                 if (!job) return QEM_E_BAD_HANDLE;
                 return SetJobData(*job, id, vValue);
               }));
}

// Answers in two parts: the return value tells whether the call worked, *plResult whether there is
// a value. Both 0 means the job has no such item, and pvValue is then left alone. Job 0 is
// refused, so even the module name needs an open job.
DWORD GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  DWORD id = 0;
  if (lJob == 0 || !plResult || lFlags != 0 || !pvValue || !DataId(vKey, id))
    return Store(plResult, QEM_E_INVALID_PARAMETER);
  *plResult = 0;
  return qem::Guard(__func__, [&]() -> DWORD {
    const auto job = qem::FindModuleJob<CqemCrlJob>(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    switch (id) {
      case QEMJOB_NP_MODULE_NAME:
        return AnswerText(CqemString(kModuleName), pvValue, plResult);
      case QEMJOB_NP_INPUTFILENAME: {
        if (job->m_crlFile.IsEmpty()) return 0;
        const DWORD rc = AnswerText(job->m_crlFile, pvValue, plResult);
        // The caller must not take an older list for a current one when nothing was asked.
        if (job->m_bLocalOnly && *plResult == static_cast<LONG>(QEM_S_OK))
          *plResult = static_cast<LONG>(QEM_S_CRL_LOCAL_ONLY);
        return rc;
      }
      case QEMJOB_NP_OCSPRESPONSE: {
        const bool notNeeded = NoListNeeded(*job);
        // An empty response is still answered when no list is needed: with a self-signed
        // trust-list issuer the caller gets an empty string and QEM_S_VERIFY_VALID. A response
        // from an unverified signer is returned with plain QEM_S_OK.
        if (job->m_ocspResponse.IsEmpty() && !notNeeded) return 0;
        const DWORD rc = AnswerText(job->m_ocspResponse, pvValue, plResult);
        // Without a list to check the certificate's status is the OCSP answer's: valid.
        if (notNeeded && *plResult == static_cast<LONG>(QEM_S_OK))
          *plResult = static_cast<LONG>(QEM_S_VERIFY_VALID);
        return rc;
      }
      case QEMJOB_NP_URL:
        if (job->m_ocspResponder.IsEmpty()) return 0;
        return AnswerText(job->m_ocspResponder, pvValue, plResult);
      case QEMJOB_NP_OCSP_RESPONDER_STATUS: {
        // Only while the responder's answer was not taken: what it did instead.
        if (job->m_ocspResponder.IsEmpty() || !job->m_ocspResponse.IsEmpty()) return 0;
        // Clearing comes before the type and number are written; otherwise a string or object
        // already in the caller's VARIANT would leak.
        const HRESULT cleared = VariantClear(pvValue);
        if (cleared != S_OK) return static_cast<DWORD>(cleared);
        pvValue->vt = VT_I4;
        pvValue->lVal = job->m_lOcspResponderStatus;
        *plResult = static_cast<LONG>(QEM_S_OK);
        return 0;
      }
      default:
        return QEM_E_INVALID_PARAMETER;
    }
  });
}

}  // extern "C"
