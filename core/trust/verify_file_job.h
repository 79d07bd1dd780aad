// CqemVerifyFileJob: the kernel's verify-file job run on a signed file through a job interface.
#pragma once

#include "core/config/module_job.h"
#include "core/config/module_job_ids.h"
#include "platform/os/types.h"

class CqemModule;

// The kernel's verify-file job is QEMJOB_JOB_VERIFYFILE (platform/contract/job_ids.h); its data
// items are in core/config/module_job_ids.h.

// The result word's bit for a finding the report names: such a container is refused.
inline constexpr DWORD QEM_VERIFY_WORD_FINDING = 0x08000000u;

// The module object is the kernel's job interface; the parent window (m_dwParentWindow of the
// base) goes to the job for its dialogs.
class CqemVerifyFileJob final : public CqemModuleJob {
 public:
  // module is the job interface the jobs run on (may be null: every Run then answers
  // 0xE100FFFC); with ownsModule the object deletes it.
  explicit CqemVerifyFileJob(CqemModule* module, bool ownsModule = false) noexcept;
  CqemVerifyFileJob(const CqemVerifyFileJob&) = delete;
  CqemVerifyFileJob& operator=(const CqemVerifyFileJob&) = delete;
  // Deletes the module object when owned (the base) and zeroes the job state.
  ~CqemVerifyFileJob() override;

  // The verify-file job (0x2100) for fileName: parent window and file name (BSTR) set, DoJob
  // with 0x80000000 for flags bit 0, else 0x20000000. Returns the job's result code, the
  // failing call's status when SetJob, SetData or DoJob fails, 0xE100FFFC when the module is
  // null or not loaded (0xE100FFF0 when it is unloaded during the job). With resultWord the
  // job's result word (item 0x80002250) is stored there when the module answers it. The job
  // is closed on every path after SetJob.
  DWORD Run(const char* fileName, DWORD flags, DWORD* resultWord = nullptr) noexcept;
};
