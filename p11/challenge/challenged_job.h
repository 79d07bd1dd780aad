// CqemChallengedJob: one kernel job on a job object of the job server (CqemJobServerRun),
// opened with the caller challenge of the module that opens it.
//
// Every module of the suite that reaches the kernel through the job server (the PKCS#11 module,
// the CryptoAPI provider) opens its jobs this way: SetJob, then the challenge with the module's
// own handle, then its items, DoJob, its answers; the job is closed when the object goes.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/suite/jobserver/job_server_run.h"

// Creates a job object: Quillbox.Job, else Quillbox.Job1 (in-process, handler or local server).
HRESULT CqemCreateJobObject(platform::ComPtr<IqemJob>& out) noexcept;

// VARIANT helpers for job items: a text as BSTR (UTF-8 in, UTF-16 out), and back (a VT_I4 as its
// decimal form, any other type empty).
platform::OwnedVariant CqemTextVariant(std::string_view text);
std::string CqemVariantText(const VARIANT& value);

class CqemChallengedJob {
 public:
  // caller: the handle of the module whose GetData answers the challenge.
  explicit CqemChallengedJob(HMODULE caller, IqemJob* job = nullptr) : m_caller(caller), m_run(job) {}
  ~CqemChallengedJob();
  CqemChallengedJob(const CqemChallengedJob&) = delete;
  CqemChallengedJob& operator=(const CqemChallengedJob&) = delete;

  // Creates the job object when there is none yet (CoInitialize first); false when none can be
  // made.
  bool Create() noexcept;
  // SetJob, then the caller challenge; without attachChallenge the caller attaches it itself
  // (the authentication signature sets its session item first). 0 when no job object can be
  // made, the step's status or a failed HRESULT otherwise, 0x21000001 on success.
  DWORD Open(DWORD job, bool attachChallenge = true) noexcept;
  DWORD Challenge() noexcept;
  DWORD Put(DWORD id, const VARIANT& value) noexcept;
  DWORD PutNumber(DWORD id, LONG number) noexcept;
  DWORD PutText(DWORD id, std::string_view text) noexcept;
  DWORD Run(LONG flags) noexcept;
  DWORD Get(DWORD id, platform::OwnedVariant& out) noexcept;
  // The item as text (a number as its decimal form); empty on failure.
  DWORD GetText(DWORD id, std::string& out) noexcept;
  // CloseJob of an open job; the job object stays for another Open.
  void Close() noexcept;

  IqemJob* Job() const noexcept { return m_run.Job(); }

 private:
  HMODULE m_caller = nullptr;
  CqemJobServerRun m_run;  // the job-server road; this class adds the challenge and its rules
};
