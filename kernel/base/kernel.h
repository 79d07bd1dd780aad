// CqemSEM: the kernel object: stopping state, kernel job objects, module events and host facts.
//
// One static instance serves the library (kernel_statics.h); tests build their own with a
// worker runner of their choice. Job handles are handle-table tokens of kernel job objects:
// a closed, foreign or made-up handle is answered 0xE100FFFE, never dereferenced.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "core/base/byte_string.h"
#include "kernel/base/event_ring.h"
#include "kernel/base/job_worker.h"
#include "kernel/base/wrap_iqem_job.h"

class CqemSEM {
 public:
  explicit CqemSEM(CqemWorkerRunner runWorker = CqemRunFrameWorker);
  // Closes the kernel job objects still open.
  ~CqemSEM();
  CqemSEM(const CqemSEM&) = delete;
  CqemSEM& operator=(const CqemSEM&) = delete;

  // The stopping state: set once (a job object without IqemJob, a failed start-up), never
  // cleared; every job call but CloseJob answers 0xE100F000 while it holds.
  bool IsStopping() const noexcept { return m_bStopping.load(); }
  void SetStopping() noexcept;
  // SetStopping for an integrity failure (shown data that is not the file, a card signature
  // that does not verify): also posts qemSEM_MMv_Alert (both parameters 0) to HWND_BROADCAST.
  void SetStoppingWithAlert() noexcept;

  // Keeps the kernel job object and answers its handle (non-zero).
  LONG OpenJob(std::unique_ptr<CqemWrapIqemJob> job);
  // The job behind the handle, or null for 0 and unknown handles. The job lives on while the
  // caller holds it, also when it is closed meanwhile (a worker's modal loop may close it).
  std::shared_ptr<CqemWrapIqemJob> FindJob(LONG hJob) const;
  // false when the handle is not an open job of this kernel.
  bool CloseJob(LONG hJob) noexcept;
  void CloseAllJobs() noexcept;

  // The worker of the class and kind on the job, through the runner.
  DWORD RunWorker(CqemWorkerClass workerClass, int kind, CqemWrapIqemJob& job, LONG flags);

  CqemEventRing m_events;  // module events, one taken per tick of the kernel window
  CqemString m_strUserName;
  CqemString m_strComputerName;
  BYTE m_bXmlSigning = 0;  // 1 while job 0x2008 runs
  LONG m_lDocumentsToSign = 0;
  CqemString m_strProductCaption;  // from the design object; "Varentek Quillbox" until then
  DWORD m_dwOsVersion = 0;         // operating-system class 100 to 500
  CqemString m_strOsName;
  CqemString m_strProductSuite;
  DWORD m_dwHostProcess = 0;  // kernel data 0xFFFFFFFF, kept and not read
  DWORD m_dwHostNotify = 0;   // kernel data 0xC0000001: the host's notification callback
  BYTE m_bInProcessTray = 0;  // bit 31 of the start argument

  // The data folder of identified cards (its "SmartCards" holds their certificate files).
  CqemString m_strCertBasePath;
  CqemString m_strCrlRequestPath;  // option 62 or the temporary folder + "qemCRLRequest/"

 private:
  std::atomic<bool> m_bStopping{false};
  CqemWorkerRunner m_runWorker;
  mutable std::mutex m_jobsLock;
  std::set<DWORD> m_jobs;  // tokens of the open kernel job objects
};

// The product caption of the kernel's static object (the job wrapper's last caption).
CqemString CqemKernelProductCaption();
