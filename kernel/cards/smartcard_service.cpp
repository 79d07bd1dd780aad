// The smart-card service check of the start-up, on the platform's service control calls.
#include "kernel/cards/smartcard_service.h"

#include <cstdio>

#include "core/base/exception.h"
#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/base/os_version.h"
#include "core/config/winscard_binding.h"
#include "kernel/base/kernel_statics.h"
#include "platform/os/last_error.h"
#include "platform/os/thread.h"

namespace {

// Checks the Windows smart-card service in two independent ways. At start-up
// CqemCheckSmartCardService opens it through the service control manager, starts it when stopped,
// logs its state and reports whether it runs. Later, CqemCardServiceLost keeps a PC/SC context and
// takes a failing call on it as the sign that the service went away. CqemServiceManager owns the
// service handles and lends out CqemService pointers, which end with CloseService or with the
// manager.
constexpr DWORD kPendingWait = 1000;   // milliseconds after a start and in a pending state
constexpr DWORD kLastNonNtNumber = 4;  // CqemOsVersion: 0 Win32s ... 4 Windows ME
constexpr DWORD kNoReaders = 0x8010002Eu;  // SCARD_E_NO_READERS_AVAILABLE: the service answered

}  // namespace

DWORD CqemService::QueryState() const noexcept {
  SERVICE_STATUS status{};
  return QueryServiceStatus(m_hService, &status) ? status.dwCurrentState : 0;
}

bool CqemService::Start(DWORD count, LPCSTR* arguments) const noexcept {
  // Another process may start the service between the state query and this call, so that error
  // counts as success. True does not yet mean running: the service can still be in its pending
  // state.
  return StartServiceA(m_hService, count, arguments) ||
         GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
}

CqemServiceManager::~CqemServiceManager() {
  // CqemService does not close its handle itself, so the handles must be closed before the vector
  // is cleared.
  for (const auto& service : m_services) CloseServiceHandle(service->Handle());
  m_services.clear();
  if (m_hManager) CloseServiceHandle(m_hManager);
}

CqemService* CqemServiceManager::OpenService(const char* name, DWORD access) {
  // Every call asks the system anew.
  CqemOsVersion& version = CqemOsVersion::Instance();
  if (version.m_dwNumber <= kLastNonNtNumber) return nullptr;
  std::lock_guard lock(m_lock);
  // Connected on first use and then kept; after a failure the handle is still null, so the next
  // call tries again.
  if (!m_hManager) m_hManager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!m_hManager) return nullptr;
  const SC_HANDLE handle = OpenServiceA(m_hManager, name, access);
  if (!handle) return nullptr;
  try {
    m_services.push_back(std::make_unique<CqemService>(handle));
  } catch (const std::bad_alloc&) {
    // Until the vector holds the entry nobody owns the handle, so it is closed here before the
    // exception leaves.
    CloseServiceHandle(handle);
    throw CqemException("Not enough memory available");
  }
  return m_services.back().get();
}

void CqemServiceManager::CloseService(CqemService* service) noexcept {
  std::lock_guard lock(m_lock);
  for (auto it = m_services.begin(); it != m_services.end(); ++it) {
    // Matched by address; a pointer that is not in the list, null included, is ignored. Erasing
    // destroys the object, so the caller must drop its pointer.
    if (it->get() != service) continue;
    CloseServiceHandle(service->Handle());
    m_services.erase(it);
    return;
  }
}

bool CqemCheckSmartCardService() {
  CqemLog& log = CqemKernelLog();
  CqemServiceManager& manager = CqemKernelServiceManager();
  CqemService* service = manager.OpenService("SCardSvr", SERVICE_QUERY_STATUS | SERVICE_START);
  if (!service) {
    char line[80];
    std::snprintf(line, sizeof line, "OpenService SCardSvr with start failed with 0x%08X",
                  static_cast<unsigned>(GetLastError()));
    log.WriteLine(line);
    return false;
  }
  if (service->QueryState() == SERVICE_STOPPED) {
    log.WriteLine("SCardSvr stopped, try to start the service");
    // The result is not needed, because the state queried after the wait decides.
    static_cast<void>(service->Start(0, nullptr));
    Sleep(kPendingWait);
  }
  struct StateLine {
    DWORD state;
    const char* text;
    bool wait;
  };
  static constexpr StateLine kLines[] = {
      {SERVICE_STOPPED, "ScardSvr: STOPPED", false},
      {SERVICE_START_PENDING, "ScardSvr: START_PENDING", true},
      {SERVICE_STOP_PENDING, "ScardSvr: STOP_PENDING", true},
      {SERVICE_RUNNING, "ScardSvr: RUNNING", false},
      {SERVICE_CONTINUE_PENDING, "ScardSvr: CONTINUE_PENDING", true},
      {SERVICE_PAUSE_PENDING, "ScardSvr: PAUSE_PENDING", true},
      {SERVICE_PAUSED, "ScardSvr: PAUSED", false},
  };
  // A state without a line in the table, such as 0 from a failed query, is neither logged nor
  // waited for.
  const DWORD state = service->QueryState();
  for (const auto& line : kLines) {
    if (line.state != state) continue;
    log.WriteLine(line.text);
    if (line.wait) Sleep(kPendingWait);
  }
  // Asked again after the wait: START_PENDING above and RUNNING now gives true. There is no
  // further retry.
  const bool running = service->QueryState() == SERVICE_RUNNING;
  manager.CloseService(service);
  return running;
}

bool CqemCardServiceLost() noexcept {
  try {
    // Context and flag live across calls and are shared by the sessions of all readers, so probing
    // and renewing must happen as one step under this lock.
    static std::mutex lock;
    static QemScardContext context = 0;
    static bool held = false;
    std::lock_guard guard(lock);
    CqemWinscard& pcsc = CqemKernelWinscard();
    bool lost = false;
    if (context) {
      char buffer[1024];
      DWORD length = sizeof buffer;
      const DWORD rv = pcsc.ListReaders(context, "SCard$DefaultReaders\0", buffer, &length);
      // An empty reader list is still an answer from a living service. Any other error counts as a
      // loss, and the dead context is released and replaced below.
      if (rv == 0 || rv == kNoReaders) return false;
      static_cast<void>(pcsc.ReleaseContext(context));
      context = 0;
      lost = true;
    } else {
      // Not held: never established, or the service did not answer the last time.
      lost = held;
    }
    // Stays true from the first call on. That call finds it false and reports no loss; later, a
    // zero context with this flag set means that establishing one had failed.
    held = true;
    // Zeroed on failure, so the next call does not probe with an unusable context.
    if (pcsc.EstablishContext(QEM_SCARD_SCOPE_USER, &context) != 0) context = 0;
    if (lost) CqemKernelLog().WriteLine("card service lost");
    return lost;
  } catch (...) {
    qem::NoteCaught(__func__);
    return false;
  }
}

CqemServiceManager& CqemKernelServiceManager() {
  static CqemServiceManager manager;
  return manager;
}
