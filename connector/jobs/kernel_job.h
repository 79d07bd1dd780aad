// One kernel job on the job server's road (CqemJobServerRun) over the connection's job object:
// opened on construction under the connection's rules (a job the connector offers, one at a
// time, the caller's challenge), closed on destruction with the connection. A step counts when
// the call returned no failure and stored a success.
#pragma once

#include "core/base/byte_string.h"
#include "platform/automation/ole_types.h"
#include "platform/automation/owned_variant.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_server_run.h"

class CqemKernelJob {
 public:
  explicit CqemKernelJob(DWORD job);
  ~CqemKernelJob();
  CqemKernelJob(const CqemKernelJob&) = delete;
  CqemKernelJob& operator=(const CqemKernelJob&) = delete;

  bool IsOpen() const noexcept { return m_bOpen; }
  bool Put(DWORD id, const VARIANT& value);
  bool Put(DWORD id, const CqemString& text);
  bool Put(DWORD id, LONG number);
  // DoJob with an empty parameter (or an empty text one); the stored result into *stored.
  bool Run(LONG flags, LONG* stored = nullptr, bool textParameter = false);
  // The item's answer as received, or false.
  bool Read(DWORD id, platform::OwnedVariant& out);
  bool ReadText(DWORD id, CqemString& out);

 private:
  // Closes the job and lets the connection go, as the connector's CloseJob does.
  void End() noexcept;

  CqemJobServerRun m_run;
  DWORD m_job = 0;
  bool m_bOpen = false;
};
