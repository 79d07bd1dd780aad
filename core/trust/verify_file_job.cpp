// CqemVerifyFileJob: the kernel's verify-file job run on a signed file through a job interface.
#include "core/trust/verify_file_job.h"

#include <utility>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/wide_string.h"
#include "core/config/module.h"
#include "core/config/module_job_run.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"

using platform::OwnedVariant;

CqemVerifyFileJob::CqemVerifyFileJob(CqemModule* module, bool ownsModule) noexcept
    : CqemModuleJob(module, 0) {
  m_bOwnsModule = ownsModule ? 1 : 0;
}

CqemVerifyFileJob::~CqemVerifyFileJob() {
  m_dwParentWindow = 0;
  m_dwHostInterface = 0;
  m_bBound = 0;
}

DWORD CqemVerifyFileJob::Run(const char* fileName, DWORD flags, DWORD* resultWord) noexcept {
  CqemModule* module = m_pModule;
  if (!module || !module->m_bLoaded) return QEM_E_INVALID_PARAMETER;
  try {
    CqemModuleJobRun run(*module, QEMJOB_JOB_VERIFYFILE);
    run.SetI4(QEMJOB_NP_WNDPARENT, static_cast<LONG>(m_dwParentWindow));
    if (run.Succeeded()) {
      OwnedVariant name;
      const CqemWString wide(fileName ? fileName : "");
      name->vt = VT_BSTR;
      name->bstrVal = SysAllocString(wide.GetText());
      if (!name->bstrVal) {
        name->vt = VT_ERROR;
        name->scode = E_OUTOFMEMORY;
      }
      run.Set(QEMJOB_NP_INPUTFILENAME, std::move(name));
    }
    if (run.Succeeded()) {
      // The job's verdict may be a warning or an error code: it is the caller's to judge.
      run.Run((flags & 1) ? kQemDoJobNoDialogs : kQemDoJobClosingMessage);
      if (resultWord && module->m_bLoaded && module->GetData) {
        OwnedVariant word;
        if (CqemSucceeded(run.Get(QEMJOB_NP_VERIFY_RESULT_WORD, 0, word)) &&
            (word->vt == VT_I4 || word->vt == VT_UI4))
          *resultWord = static_cast<DWORD>(word->lVal);
      }
    }
    // A module unloaded during the job leaves it unclosed and its answer unknown.
    if (!module->m_bLoaded && run.Succeeded()) run.SetResult(QEM_E_NOT_SUPPORTED);
    return run.Result();
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}
