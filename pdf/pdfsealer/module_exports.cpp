// The seven exports of pdfsealer as a plug-in module: job records in the handle table, their
// named variables and data ids, and the prepare and embed steps run by DoJob. One guard each.
#include <memory>
#include <new>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_jobs.h"
#include "pdf/pdfsealer/creation_mode.h"
#include "pdf/pdfsealer/kit_binding.h"
#include "pdf/pdfsealer/pdf_job.h"
#include "pdf/pdfsealer/pdfsealer_ids.h"
#include "pdf/pdfsealer/variant_text.h"

namespace {

using qem::pdfsealer::AnswerText;
using qem::pdfsealer::NumberOf;
using qem::pdfsealer::VariantText;

DWORD Store(LONG* plResult, DWORD status) noexcept {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

bool IsModuleJobType(DWORD type) {
  return type == QEMJOB_JOB_PDFSIGNATURE || type == QEMJOB_JOB_PREPAREPDF || type == QEMJOB_JOB_ENCODEPDF;
}

DWORD RunStep(CqemPdfJob& job, const VARIANT& parameter) {
  DWORD step = job.jobType;
  if (job.jobType == QEMJOB_JOB_PDFSIGNATURE) {
    if (parameter.vt == VT_EMPTY) return QEM_S_OK;
    step = static_cast<DWORD>(parameter.lVal);
  }
  if (step == QEMJOB_JOB_PREPAREPDF) return job.Prepare();
  if (step == QEMJOB_JOB_ENCODEPDF) return job.Embed();
  return QEM_E_INVALID_PARAMETER;
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  if (pInfo->cbSize >= sizeof(tagSqemModuleInfo)) pInfo->dwOrder = 0;
  return QEM_S_OK;
}

DWORD finalize() {
  static_cast<void>(ReleaseKit());
  return QEM_S_OK;
}

DWORD SetJob(VARIANT vJob, LONG lFlags, LONG* plJob, LONG* plResult) {
  static_cast<void>(lFlags);
  if (!plJob || !plResult) return QEM_E_NULL_POINTER;
  try {
    if (vJob.vt == VT_BSTR) return Store(plResult, 0);  // a job named by text makes no job
    const DWORD type = static_cast<DWORD>(vJob.lVal);
    if (!IsModuleJobType(type)) return Store(plResult, QEM_E_NOT_SUPPORTED);
    *plJob = qem::OpenModuleJob(std::make_shared<CqemPdfJob>(type));
    return Store(plResult, QEM_S_OK);
  } catch (const std::bad_alloc&) {
    return Store(plResult, qem::Caught(__func__, QEM_E_MEMORY));
  } catch (...) {
    return Store(plResult, qem::Caught(__func__, DWORD{0}));
  }
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) {
  static_cast<void>(lFlags);
  try {
    if (lJob == 0) {
      DWORD id = 0;
      if (!NumberOf(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
      return Store(plResult, id == QEMJOB_NP_WNDNOTIFY ? QEM_S_OK : QEM_E_NOT_SUPPORTED);
    }
    const auto job = qem::FindModuleJob<CqemPdfJob>(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    if (vKey.vt == VT_BSTR) return Store(plResult, job->SetNamed(VariantText(vKey), vValue));
    DWORD id = 0;
    if (!NumberOf(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    return Store(plResult, job->SetNumeric(id, vValue));
  } catch (...) {
    return Store(plResult, qem::Caught(__func__, DWORD{0}));
  }
}

DWORD DoJob(LONG lJob, VARIANT vParams, LONG lFlags, LONG* plResult) {
  try {
    if (lFlags & kQemHostCallFlag) {
      const bool known = lJob == kPdfThreadStartNotice || lJob == kPdfThreadStopNotice;
      return Store(plResult, known ? QEM_S_OK : QEM_E_INVALID_PARAMETER);
    }
    const auto job = qem::FindModuleJob<CqemPdfJob>(lJob);
    if (!job) return Store(plResult, QEM_E_INVALID_PARAMETER);
    return Store(plResult, RunStep(*job, vParams));
  } catch (...) {
    return Store(plResult, qem::Caught(__func__, QEM_E_EXCEPTION));
  }
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {
  static_cast<void>(lFlags);
  try {
    if (lJob == 0) {
      DWORD id = 0;
      if (!NumberOf(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
      const char* text = id == QEMJOB_NP_MODULE_NAME ? kPdfModuleFileName
                         : id == QEMJOB_NP_MODULE_INFO ? kPdfModuleInfoText
                                                       : nullptr;
      if (!text) return Store(plResult, QEM_E_NOT_SUPPORTED);
      return Store(plResult, pvValue ? AnswerText(text, pvValue) : QEM_S_OK);
    }
    const auto job = qem::FindModuleJob<CqemPdfJob>(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    if (vKey.vt == VT_BSTR) {
      if (job->jobType != QEMJOB_JOB_PDFSIGNATURE || VariantText(vKey) != "SIG_CREATION_MODE" || !pvValue)
        return Store(plResult, QEM_E_INVALID_PARAMETER);
      return Store(plResult, AnswerText(ProposeCreationMode(job->inputFileName), pvValue));
    }
    DWORD id = 0;
    if (!NumberOf(vKey, id)) return Store(plResult, QEM_E_INVALID_PARAMETER);
    return Store(plResult, job->GetNumeric(id, pvValue));
  } catch (...) {
    return Store(plResult, qem::Caught(__func__, QEM_E_EXCEPTION));
  }
}

DWORD CloseJob(LONG lJob, LONG lFlags, LONG* plResult) {
  static_cast<void>(lFlags);
  try {
    const auto job = qem::FindModuleJob<CqemPdfJob>(lJob);
    if (!job) return Store(plResult, QEM_E_BAD_HANDLE);
    job->DeleteOwnTempFolder();
    return Store(plResult, qem::CloseModuleJob<CqemPdfJob>(lJob));
  } catch (...) {
    return Store(plResult, qem::Caught(__func__, QEM_E_EXCEPTION));
  }
}

}  // extern "C"
