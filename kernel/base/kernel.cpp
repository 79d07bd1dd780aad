// The kernel object: kernel job objects live in the handle table; the kernel keeps their tokens.
#include "kernel/base/kernel.h"

#include <utility>

#include "kernel/base/kernel_statics.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/handles.h"
#include "platform/ui/message.h"

namespace {

// The record behind a job handle; file-local, so no other library's record passes for it.
class KernelJobRecord final : public platform::HandleObject {
 public:
  explicit KernelJobRecord(std::shared_ptr<CqemWrapIqemJob> job) noexcept : m_job(std::move(job)) {}
  std::shared_ptr<CqemWrapIqemJob> m_job;
};

}  // namespace

CqemSEM::CqemSEM(CqemWorkerRunner runWorker)
    : m_strProductCaption("Varentek Quillbox"), m_runWorker(std::move(runWorker)) {}

CqemSEM::~CqemSEM() {
  CloseAllJobs();
  CqemKernelLog().WriteLine("~CqemSEM ====================");
}

void CqemSEM::SetStopping() noexcept {
  if (!m_bStopping.exchange(true)) CqemKernelLog().WriteLine("Kernel stopping");
}

void CqemSEM::SetStoppingWithAlert() noexcept {
  SetStopping();
  static_cast<void>(PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(kQemAlertMessageName), 0, 0));
}

LONG CqemSEM::OpenJob(std::unique_ptr<CqemWrapIqemJob> job) {
  // No make_shared in the kernel: its type tag is a unique symbol, which makes a library
  // impossible to unload.
  std::shared_ptr<KernelJobRecord> record(
      std::make_unique<KernelJobRecord>(std::shared_ptr<CqemWrapIqemJob>(std::move(job))));
  std::lock_guard lock(m_jobsLock);
  const DWORD token = platform::HandleInsert(std::move(record));
  try {
    m_jobs.insert(token);
  } catch (...) {
    platform::HandleErase(token);
    throw;
  }
  return static_cast<LONG>(token);
}

std::shared_ptr<CqemWrapIqemJob> CqemSEM::FindJob(LONG hJob) const {
  const DWORD token = static_cast<DWORD>(hJob);
  {
    std::lock_guard lock(m_jobsLock);
    if (!m_jobs.count(token)) return nullptr;  // another kernel's job, or none
  }
  const auto record = platform::HandleGet<KernelJobRecord>(token);
  return record ? record->m_job : nullptr;
}

bool CqemSEM::CloseJob(LONG hJob) noexcept {
  const DWORD token = static_cast<DWORD>(hJob);
  std::shared_ptr<platform::HandleObject>
      doomed;  // freed after the lock: a job may unload a module
  {
    std::lock_guard lock(m_jobsLock);
    if (!m_jobs.erase(token)) return false;
    doomed = platform::HandleFind(token);
    platform::HandleErase(token);
  }
  return true;
}

void CqemSEM::CloseAllJobs() noexcept {
  std::set<DWORD> tokens;
  {
    std::lock_guard lock(m_jobsLock);
    tokens.swap(m_jobs);
  }
  for (DWORD token : tokens) platform::HandleErase(token);
}

DWORD CqemSEM::RunWorker(CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job, LONG flags) {
  return m_runWorker(*this, workerClass, kind, job, flags);
}

CqemString CqemKernelProductCaption() { return CqemKernel().m_strProductCaption; }
