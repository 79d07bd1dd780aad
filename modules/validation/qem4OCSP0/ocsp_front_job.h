// CqemOcspFrontJob: one job of the OCSP front, kept in the handle table.
#pragma once

#include <memory>

#include "core/base/byte_string.h"
#include "core/config/module_job_run.h"
#include "core/config/module.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

class CqemOcspFrontJob final : public platform::HandleObject {
 public:
  // Closes a background transport job, then releases the transport module.
  ~CqemOcspFrontJob() override;

  DWORD m_dwJobId = 0;          // 1, 0x2021 or 0x2022
  LONG m_lFlags = 0;            // DoJob's lFlags: -1 or bit 0 run in the background
  DWORD m_dwHostInterface = 0;  // item 0xF0010001 on the job; kept, not passed on
  CqemString m_certificate;     // DER
  CqemString m_issuer;          // DER
  CqemString m_url;             // the caller's, or what the resolution found
  CqemString m_asked;           // the responder the transport was sent to, once it was
  DWORD m_dwTimeoutSeconds = 30;
  CqemString m_response;        // the answer of the last exchange or fetch
  DWORD m_dwResult = 0;
  DWORD m_dwParentWindow = 0;   // item 0x80001020; passed on

  // A background job's transport: the module and its open job (closed before the module goes).
  std::unique_ptr<CqemModule> m_transport;
  std::unique_ptr<CqemModuleJobRun> m_transportJob;

  bool Background() const noexcept { return m_lFlags == -1 || (m_lFlags & 1) != 0; }
  // Closes the background transport job and releases its module (finalize, library freed).
  void ReleaseTransport() noexcept;
};
