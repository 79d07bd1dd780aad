// The seven exports of qemVReport: the module's state checks, the job records and their data
// items, each export behind one guard (qem::Guard: a CqemException its own code, memory
// 0xE100FFFA, anything else 0xE100FFFF).
#include <memory>
#include <new>
#include <string>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_jobs.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "report/kernel_lookups.h"
#include "report/protocol_builder.h"
#include "report/report_ids.h"
#include "report/report_job.h"
#include "report/report_save_dialog.h"
#include "report/report_save_file_dialog.h"
#include "report/vreport_app.h"

namespace {

// Passes the status through, so an export can return it and report it in one expression; the
// result pointer is optional.
DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// On success out belongs to the caller, who has to clear it. The source value is left as it was.
bool Converted(const VARIANT& value, VARTYPE type, VARIANT& out) {
  VariantInit(&out);
  return VariantChangeType(&out, &value, 0, type) == S_OK;
}

// Accepts whatever automation can convert to 32 bits. Ids with the top bit set may arrive as
// negative VT_I4, for example -2147450878 for 0x80008002; these fail as VT_UI4, pass as VT_I4, and
// ulVal then returns the original bits.
bool Number(const VARIANT& value, DWORD& number) {
  VARIANT converted;
  if (!Converted(value, VT_UI4, converted)) {
    if (!Converted(value, VT_I4, converted)) return false;
  }
  number = converted.ulVal;
  VariantClear(&converted);
  return true;
}

// Reads bstrVal without looking at vt, so callers check for VT_BSTR first. The bytes are UTF-8,
// and a null BSTR gives an empty string.
CqemString Ansi(const VARIANT& value) {
  CqemString out;
  if (value.bstrVal) {
    const std::string text = platform::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    if (out.SetBytes(text.data(), static_cast<DWORD>(text.size())) != 1 && !text.empty()) throw std::bad_alloc();
  }
  return out;
}

// A token of the kernel's report call as the VT_I4 it is handed in.
bool Token(const VARIANT& value, LONG& token) {
  DWORD number = 0;
  if (!Number(value, number)) return false;
  token = static_cast<LONG>(number);
  return true;
}

DWORD QueryJobInterface(IUnknown* object, CqemReportJob& job) {
  IqemJob* found = nullptr;
  const HRESULT hr = object->QueryInterface(IID_IqemJob, reinterpret_cast<void**>(&found));
  // A success code with a null pointer still counts as failure and is answered with E_NOINTERFACE.
  // The job's earlier interface stays in place on any failure.
  if (hr < 0 || !found) return static_cast<DWORD>(hr < 0 ? hr : E_NOINTERFACE);
  // QueryInterface has already counted a reference for its caller, so the pointer is adopted
  // rather than counted again.
  job.m_job.m_interface = platform::ComPtr<IqemJob>::Adopt(found);
  return QEM_S_OK;
}

// An automation object is asked for its job interface; any other value has to convert to a kernel
// token. A null object or a zero token answers 0 and leaves the record unchanged.
DWORD SetJobObject(CqemReportJob& job, const VARIANT& value) {
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    if (!value.punkVal) return 0;
    return QueryJobInterface(value.punkVal, job);
  }
  LONG token = 0;
  if (!Token(value, token)) return QEM_E_INVALID_PARAMETER;
  if (token == 0) return 0;
  const auto lookup = CqemGetKernelLookups().job;
  CqemReportJobSource wrapper;
  // The lookup fills a local wrapper, and the record is touched only after all checks pass, so a
  // bad token cannot leave it half set. The items pointer is required because the job object uses
  // it to tell whether a wrapper is present.
  if (!lookup || !lookup(token, &wrapper) || !wrapper.items) return QEM_E_BAD_HANDLE;
  job.m_lJobObjectToken = token;
  job.m_job.m_kernelJob = wrapper;
  return QEM_S_OK;
}

DWORD SetModuleData(DWORD id, const VARIANT& value) {
  DWORD number = 0;
  if (id == kQemReportIgnoredModuleItem) return QEM_S_OK;
  // The number is checked for convertibility but not kept.
  if (id == QEMJOB_NP_HOST_INTERFACE) return Number(value, number) ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
  return QEM_E_NOT_SUPPORTED;
}

DWORD SetJobData(CqemReportJob& job, DWORD id, const VARIANT& value) {
  // The nine text items are tried before the switch, so an id found in their table never reaches
  // the cases below.
  if (CqemString* item = job.Item(id)) {
    if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
    *item = Ansi(value);
    return QEM_S_OK;
  }
  switch (id) {
    case QEMJOB_NP_REPORT_JOBOBJECT:
      return SetJobObject(job, value);
    case QEMJOB_NP_REPORT_SIGNATURERESULT: {
      if (value.vt != VT_I4) return 0;
      // Zero withdraws a signer set earlier, while a value of another type is ignored and keeps
      // it.
      if (value.lVal == 0) {
        job.m_signatureResult.reset();
        return 0;
      }
      const auto lookup = CqemGetKernelLookups().signer;
      CqemReportSignerSource signer;
      // A signer without signed data is refused like an unknown token, and a signer set before
      // then remains in the record.
      if (!lookup || !lookup(value.lVal, &signer) || !signer.signedData) return QEM_E_BAD_HANDLE;
      job.m_signatureResult = signer;
      return 0;
    }
    case QEMJOB_NP_REPORT_XMLRESULT: {
      // Zero or another type changes nothing, so once the flag is set it stays set for the life of
      // the record.
      if (value.vt != VT_I4 || value.lVal == 0) return 0;
      const auto lookup = CqemGetKernelLookups().xmlResult;
      if (!lookup || !lookup(value.lVal)) return QEM_E_BAD_HANDLE;
      job.m_bXmlResult = true;
      return 0;
    }
    case QEMJOB_NP_REPORT_XML:
      if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;  // "0x8000800F parameter datatype error"
      job.m_protocolXml = Ansi(value);
      // The mark goes on after the assignment has replaced the old text, so setting the XML again
      // leaves one appended mark, not two.
      job.m_protocolXml.Append(kQemProtocolEndMark);
      return QEM_S_OK;
    case QEMJOB_NP_REPORT_FILE:
      if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
      job.m_reportFile = Ansi(value);
      return QEM_S_OK;
    case QEMJOB_NP_JOBINTERFACE:
      if (value.vt != VT_DISPATCH || !value.pdispVal) return QEM_E_INVALID_PARAMETER;
      return QueryJobInterface(value.pdispVal, job);
    default:
      return QEM_E_NOT_SUPPORTED;
  }
}

// The report location as a BSTR; VT_ERROR with E_OUTOFMEMORY when it cannot be allocated.
DWORD AnswerLocation(VARIANT* out) {
  if (!out) return 0;
  // The path is the application's last report, not something kept per job, so GetData gives the
  // same answer for each valid handle.
  const CqemString& path = CqemVReportApp::Instance().GetLastReportPath();
  const std::u16string wide = platform::Utf8ToUtf16(std::string_view(path.GetText(), path.GetLength()));
  BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!text) {
    out->vt = VT_ERROR;
    out->scode = E_OUTOFMEMORY;
    return QEM_S_OK;
  }
  out->vt = VT_BSTR;
  // The caller owns the BSTR from here on. The old content of out is overwritten, not freed.
  out->bstrVal = text;
  return QEM_S_OK;
}

DWORD RunJob(LONG hJob, LONG lFlags) {
  // With this flag hJob carries a job type instead of a handle, so it must not be looked up as a
  // record.
  if (lFlags & kQemReportTypeFlag) {
    if (static_cast<DWORD>(hJob) != QEMJOB_JOB_VERIFYFILE) return QEM_S_OK;
    // The builder without a job record: the report data is cleared, nothing else happens.
    CqemVReportApp::Instance().Data().Clear();
    return QEM_E_EXCEPTION;
  }
  const auto job = qem::FindModuleJob<CqemReportJob>(hJob);
  if (!job) return QEM_E_INVALID_PARAMETER;
  switch (job->m_dwJobType) {
    case kQemReportJobDefault:
    case QEMJOB_JOB_VERIFYFILE:
      return BuildVerificationProtocol(job.get());
    case QEMJOB_JOB_REPORT_XMLTOPDF: {
      CqemVReportApp& app = CqemVReportApp::Instance();
      // The order is fixed: the report is begun for its file, filled from the protocol XML, and
      // only then written. Success answers 0 here, not QEM_S_OK.
      app.BeginPdfReport(job->m_reportFile);
      app.BuildPdfReport(job->m_protocolXml);
      return app.WritePdfReport(job->m_reportFile) ? 0u : QEM_E_MEMORY;
    }
    // SetJob opens records of the three types above only, so its handles do not lead here.
    default:
      return QEM_S_OK;
  }
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo) return QEM_E_NULL_POINTER;
  return qem::Guard(__func__, [&] {
    // The order key is written only into a structure of at least the known size; with a smaller
    // one the write could land beyond the caller's memory.
    if (pInfo->cbSize >= sizeof(tagSqemModuleInfo)) pInfo->dwOrder = kQemReportOrderKey;
    CqemReportSetSaveQuestion(&CqemReportQtSaveQuestion);
    return CqemVReportApp::Instance().Initialize();
  });
}

DWORD finalize() {
  return qem::Guard(__func__, [] {
    CqemVReportApp::Instance().Finalize();
    return QEM_S_OK;
  });
}

// Before initialization the exports with a result pointer return early and leave it unwritten;
// afterwards the status goes to both the return value and plResult.
DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  if (!CqemVReportApp::Instance().IsInitialized()) return QEM_E_NOT_INITIALIZED;
  return Store(plResult, qem::Guard(__func__, [&]() -> DWORD {
                 DWORD type = 0;
                 if (!Number(vJob, type)) return QEM_E_INVALID_PARAMETER;
                 if (type != kQemReportJobDefault && type != QEMJOB_JOB_VERIFYFILE && type != QEMJOB_JOB_REPORT_XMLTOPDF)
                   return QEM_E_INVALID_PARAMETER;
                 // A record nobody could name would stay until the process ends.
                 if (!plJob) return QEM_E_NULL_POINTER;
                 auto job = std::make_shared<CqemReportJob>();
                 // The type is set before the record gets its handle, so nobody can find a record
                 // without one.
                 job->m_dwJobType = type;
                 *plJob = qem::OpenModuleJob(std::move(job));
                 return QEM_S_OK;
               }));
}

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG lFlags, LONG* plResult) {
  if (!CqemVReportApp::Instance().IsInitialized()) return QEM_E_NOT_INITIALIZED;
  return Store(plResult, qem::Guard(__func__, [&]() -> DWORD {
                 DWORD id = 0;
                 if (!Number(vKey, id)) return QEM_E_INVALID_PARAMETER;
                 // Handle 0 addresses the module itself and is sorted out before the flag test and
                 // the record lookup.
                 if (lJob == 0) return SetModuleData(id, vValue);
                 // With the type flag lJob is not a handle, so the value is dropped and 0
                 // returned.
                 if (lFlags & kQemReportTypeFlag) return 0;
                 const auto job = qem::FindModuleJob<CqemReportJob>(lJob);
                 if (!job) return QEM_E_BAD_HANDLE;
                 return SetJobData(*job, id, vValue);
               }));
}

DWORD DoJob(LONG lJob, VARIANT, LONG lFlags, LONG* plResult) {
  CqemVReportApp& app = CqemVReportApp::Instance();
  if (!app.IsInitialized()) return QEM_E_NOT_INITIALIZED;
  // A call that arrives while another job holds the busy state is turned away with
  // QEM_E_INVALID_PARAMETER.
  if (!app.EnterBusy()) return QEM_E_INVALID_PARAMETER;
  // The guard turns exceptions into a status, so LeaveBusy below is reached even when the job
  // throws. Without that, later calls would find the module busy.
  const DWORD status = qem::Guard(__func__, [&] { return RunJob(lJob, lFlags); });
  app.LeaveBusy();
  return Store(plResult, status);
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  if (!CqemVReportApp::Instance().IsInitialized()) return QEM_E_NOT_INITIALIZED;
  if (plResult) *plResult = 0;
  const DWORD status = qem::Guard(__func__, [&]() -> DWORD {
    DWORD id = 0;
    if (!Number(vKey, id)) return QEM_E_INVALID_PARAMETER;
    // The handle is checked before the id, so a bad handle is reported even for an unsupported id.
    if (lJob != 0 && !qem::FindModuleJob<CqemReportJob>(lJob)) return QEM_E_BAD_HANDLE;
    if (id == QEMJOB_NP_REPORT_FILE) return AnswerLocation(pvValue);
    if (lJob == 0 && (id == QEMJOB_NP_MODULE_NAME || id == QEMJOB_NP_MODULE_INFO)) return QEM_S_OK;
    return QEM_E_NOT_SUPPORTED;
  });
  if (plResult && *plResult == 0) *plResult = static_cast<LONG>(status);
  return status;
}

DWORD CloseJob(LONG lJob, LONG, LONG*) {
  if (!CqemVReportApp::Instance().IsInitialized()) return QEM_E_NOT_INITIALIZED;
  return qem::Guard(__func__, [&]() -> DWORD {
    // HandleErase takes a plain handle number, so the lookup first makes sure that it names a
    // report job. Success is 1, failure 0xFFFFFFFF, and the result pointer is not written.
    if (!qem::FindModuleJob<CqemReportJob>(lJob)) return 0xFFFFFFFFu;
    return platform::HandleErase(static_cast<DWORD>(lJob)) ? 1u : 0xFFFFFFFFu;
  });
}

}  // extern "C"
