// CqemJobServerRun: one job on a job object of the job server, the one road of SetJob ...
// SetData ... DoJob ... GetData ... CloseJob for the components that reach the kernel through
// the job server (shaped like core/config/module_job_run.h):
//
//   CqemJobServerRun run(job);
//   if (run.Open(QEMJOB_JOB_SIGN_DIGEST).Succeeded()) { run.Put(...); run.Run(none, flags); }
//   // the job is closed when run goes
//
// Each step answers the call's own HRESULT and the result the job stored; the caller reads them
// by its own rule. A caller the job object checks attaches its challenge after Open
// (AttachCaller), before the first item.
#pragma once

#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"

struct CqemJobServerStep {
  HRESULT hr = E_POINTER;  // the call's own answer (E_POINTER without a job object)
  LONG result = 0;         // the result the job stored
  // The call went through and the job stored a success.
  bool Succeeded() const noexcept { return CqemHostAnswered(static_cast<DWORD>(hr), result); }
};

// A caller the job object checks: its module, whose GetData answers the challenge, and the
// function that draws the challenge and sets it with the module on the job (p11/challenge).
struct CqemJobServerCaller {
  HMODULE module = nullptr;
  DWORD (*attach)(IqemJob* job, HMODULE module) noexcept = nullptr;
};

class CqemJobServerRun {
 public:
  explicit CqemJobServerRun(IqemJob* job = nullptr) noexcept : m_job(job) {}
  ~CqemJobServerRun() { Close(); }
  CqemJobServerRun(const CqemJobServerRun&) = delete;
  CqemJobServerRun& operator=(const CqemJobServerRun&) = delete;

  // The job object the steps go to (made by the caller: the creation differs by component).
  platform::ComPtr<IqemJob>& Object() noexcept { return m_job; }
  IqemJob* Job() const noexcept { return m_job.Get(); }
  bool IsOpen() const noexcept { return m_open; }

  // SetJob with the job id as VT_I4; the job is open (and closed later) when the step succeeded.
  CqemJobServerStep Open(DWORD job) noexcept {
    CqemJobServerStep step;
    if (!m_job) return step;
    const platform::OwnedVariant id(static_cast<LONG>(job));
    step.hr = m_job->SetJob(id.Get(), 0, &step.result);
    m_open = step.Succeeded();
    return step;
  }
  // The caller check: QEM_E_INVALID_PARAMETER without a job or caller, else what attach answers.
  DWORD AttachCaller(const CqemJobServerCaller& caller) noexcept {
    if (!m_job || !caller.attach) return QEM_E_INVALID_PARAMETER;
    return caller.attach(m_job.Get(), caller.module);
  }
  CqemJobServerStep Put(DWORD item, const VARIANT& value) noexcept {
    CqemJobServerStep step;
    if (!m_job) return step;
    const platform::OwnedVariant id(static_cast<LONG>(item));
    step.hr = m_job->SetData(id.Get(), value, 0, &step.result);
    return step;
  }
  CqemJobServerStep Run(const VARIANT& parameter, LONG flags) noexcept {
    CqemJobServerStep step;
    if (!m_job) return step;
    step.hr = m_job->DoJob(parameter, flags, &step.result);
    return step;
  }
  // GetData of item into out (cleared first).
  CqemJobServerStep Get(DWORD item, platform::OwnedVariant& out) noexcept {
    out.Clear();
    CqemJobServerStep step;
    if (!m_job) return step;
    const platform::OwnedVariant id(static_cast<LONG>(item));
    step.hr = m_job->GetData(id.Get(), 0, out.Ptr(), &step.result);
    return step;
  }
  // CloseJob(0) of an open job; the job object stays for another Open.
  void Close() noexcept {
    if (m_open && m_job) {
      LONG ignored = 0;
      static_cast<void>(m_job->CloseJob(0, &ignored));
    }
    m_open = false;
  }

 private:
  platform::ComPtr<IqemJob> m_job;
  bool m_open = false;
};
