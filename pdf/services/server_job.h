// qem::pdf::CqemServerJob: one job on a job object of the job server (Quillbox.Job1, created by
// class id in any context): SetJob, items, DoJob, items read back, CloseJob when it goes.
// COM must be initialised on the calling thread.
#pragma once

#include <string>

#include "core/base/byte_string.h"
#include "pdf/services/wrap_job.h"
#include "platform/automation/com_ptr.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/job_server_run.h"

namespace qem::pdf {

// DoJob flags of a job whose kernel dialogs the user is to see (the certificate choice, the PIN
// entry of a signing job).
inline constexpr LONG kServerJobDialogs = 0x20000000;

class CqemServerJob {
 public:
  CqemServerJob() = default;
  // Closes an open job.
  ~CqemServerJob();
  CqemServerJob(const CqemServerJob&) = delete;
  CqemServerJob& operator=(const CqemServerJob&) = delete;

  // The job object; false when the job server cannot make one.
  bool Create() noexcept;
  // SetJob with the id as VT_I4: the result it stored (0xE100FFFF for a failed call).
  DWORD Open(DWORD jobId) noexcept;
  // One item: the stored result (0xE100FFFF for a failed call).
  DWORD PutText(DWORD item, const std::string& text);
  DWORD PutNumber(DWORD item, LONG number) noexcept;
  // DoJob with an empty parameter: the stored result (0xE100FFFF for a failed call).
  DWORD Run(LONG flags) noexcept;
  // DoJob with the job id as the parameter, as the certificate choice and the hash signing
  // are run.
  DWORD RunWithJobId(DWORD jobId, LONG flags) noexcept;
  // The text item; false (out empty) when the job has none.
  bool GetText(DWORD item, CqemString& out);
  // The number item (VT_I4 or VT_UI4); false (out unchanged) when the job has none.
  bool GetNumber(DWORD item, LONG& out) noexcept;

 private:
  CqemWrapIqemJob& Wrapper();

  CqemJobServerRun m_run;  // the job-server road (closes an open job when it goes)
  CqemWrapIqemJob m_wrapper;
};

// COM on this thread for a scope; a thread already in an apartment keeps it.
class CqemApartmentScope {
 public:
  CqemApartmentScope() noexcept;
  ~CqemApartmentScope();
  CqemApartmentScope(const CqemApartmentScope&) = delete;
  CqemApartmentScope& operator=(const CqemApartmentScope&) = delete;

 private:
  bool m_entered;
};

}  // namespace qem::pdf
