// CqemServiceManager, CqemService and CqemCheckSmartCardService: the kernel's view of the
// service control manager, used once at start-up to make sure the smart-card service runs.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/service_control.h"
#include "platform/os/types.h"

class CqemService final {
 public:
  explicit CqemService(SC_HANDLE handle) noexcept : m_hService(handle) {}
  // The current state (1 stopped ... 7 paused), 0 when the query failed.
  DWORD QueryState() const noexcept;
  // true when the service was started or ran already.
  bool Start(DWORD count, LPCSTR* arguments) const noexcept;
  SC_HANDLE Handle() const noexcept { return m_hService; }

 private:
  BYTE m_bOwner = 1;
  SC_HANDLE m_hService;
};

class CqemServiceManager final {
 public:
  CqemServiceManager() = default;
  // Closes every service handed out, then the manager.
  ~CqemServiceManager();
  CqemServiceManager(const CqemServiceManager&) = delete;
  CqemServiceManager& operator=(const CqemServiceManager&) = delete;

  // The service, owned by the manager until CloseService; null on a system of version number
  // 4 or lower (CqemOsVersion), or when the manager or the service cannot be opened.
  CqemService* OpenService(const char* name, DWORD access);
  void CloseService(CqemService* service) noexcept;

 private:
  std::mutex m_lock;
  SC_HANDLE m_hManager = nullptr;
  std::vector<std::unique_ptr<CqemService>> m_services;
};

// The kernel library's manager, destroyed when the library is unloaded.
CqemServiceManager& CqemKernelServiceManager();

// Opens "SCardSvr", starts it when it is stopped and logs its state: true when it runs at the
// end. Lines: "OpenService SCardSvr with start failed with 0x<error>", "SCardSvr stopped, try
// to start the service", "ScardSvr: <STATE>".
bool CqemCheckSmartCardService();

// Whether the card service went away (stopped or restarted) since the last call. The kernel
// keeps a PC/SC context of its own for this, which lives only as long as the service that gave
// it: a call on it then fails (SCardIsValidContext would still pass, it asks only the client
// library). The context is renewed then, so each loss is told once; the first call only
// establishes it. A card session's start calls it, so a failure within the session that finds
// the service lost was caused by it.
bool CqemCardServiceLost() noexcept;
