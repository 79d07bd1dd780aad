// CqemVerifyFileJob: the kernel's verify-file job run on a signed file through a job interface.
#include "core/trust/verify_file_job.h"

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/base/wide_string.h"
#include "core/config/module.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"

namespace {

using platform::OwnedVariant;

// The module's answer: the status it stored, else the one it returned.
DWORD Answer(DWORD returned, LONG stored, bool storedSet) noexcept {
  return storedSet ? static_cast<DWORD>(stored) : returned;
}

}  // namespace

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
    LONG job = 0;
    LONG stored = 0;
    constexpr LONG kUnset = static_cast<LONG>(0x7FFFFFFF);
    stored = kUnset;
    DWORD rc = module->SetJob(platform::NumberVariant(QEMJOB_JOB_VERIFYFILE), 0, &job, &stored);
    rc = Answer(rc, stored, stored != kUnset);
    if (!CqemSucceeded(rc)) return rc;
    if (job == 0) return QEM_E_EXCEPTION;

    auto call = [&](auto&& body) -> DWORD {
      if (!module->m_bLoaded) return QEM_E_NOT_SUPPORTED;
      stored = kUnset;
      const DWORD returned = body();
      return Answer(returned, stored, stored != kUnset);
    };
    const LONG window = static_cast<LONG>(m_dwParentWindow);
    rc = call([&] {
      return module->SetData(job, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_WNDPARENT)),
                             platform::NumberVariant(window), 0, &stored);
    });
    if (CqemSucceeded(rc)) {
      OwnedVariant name;
      const CqemWString wide(fileName ? fileName : "");
      name->vt = VT_BSTR;
      name->bstrVal = SysAllocString(wide.GetText());
      if (!name->bstrVal) {
        name->vt = VT_ERROR;
        name->scode = E_OUTOFMEMORY;
      }
      rc = call([&] {
        return module->SetData(job, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_INPUTFILENAME)),
                               name.Get(), 0, &stored);
      });
    }
    if (CqemSucceeded(rc)) {
      OwnedVariant params;
      const LONG doFlags = (flags & 1) ? kQemDoJobNoDialogs : kQemDoJobClosingMessage;
      // The job's verdict may be a warning or an error code: it is the caller's to judge.
      rc = call([&] { return module->DoJob(job, params.Get(), doFlags, &stored); });
      if (resultWord && module->m_bLoaded && module->GetData) {
        OwnedVariant word;
        LONG wordResult = 0;
        const DWORD got =
            module->GetData(job, platform::NumberVariant(static_cast<LONG>(QEMJOB_NP_VERIFY_RESULT_WORD)), 0,
                            word.Ptr(), &wordResult);
        if (CqemSucceeded(got) && (word->vt == VT_I4 || word->vt == VT_UI4))
          *resultWord = static_cast<DWORD>(word->lVal);
      }
    }
    if (module->m_bLoaded) {
      LONG closed = 0;
      (void)module->CloseJob(job, 0, &closed);
    } else if (CqemSucceeded(rc)) {
      rc = QEM_E_NOT_SUPPORTED;
    }
    return rc;
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}
