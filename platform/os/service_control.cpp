// Service control on the suite's service table: pcscd as "SCardSvr", judged by its socket.
#include "platform/os/service_control.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/ascii_case.h"
#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/win_errors.h"

namespace {

class ServiceObject final : public platform::HandleObject {
 public:
  ServiceObject(bool manager, DWORD access) : m_bManager(manager), m_dwAccess(access) {}
  const bool m_bManager;
  const DWORD m_dwAccess;
};

std::string PcscSocketPath() {
  const char* named = std::getenv("PCSCLITE_CSOCK_NAME");
  return named && *named ? named : "/run/pcscd/pcscd.comm";
}

// Whether the socket accepts a connection now (the connection is closed again at once).
bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

SC_HANDLE Open(bool manager, DWORD access) {
  try {
    const DWORD token = platform::HandleInsert(
        std::shared_ptr<ServiceObject>(std::make_unique<ServiceObject>(manager, access)));
    return platform::TokenToHandle(token);
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

std::shared_ptr<ServiceObject> Find(SC_HANDLE handle, bool manager) {
  auto object = platform::HandleGet<ServiceObject>(
      static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle)));
  return object && object->m_bManager == manager ? object : nullptr;
}

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName,
                         DWORD dwDesiredAccess) noexcept {
  if ((lpMachineName && *lpMachineName) || (lpDatabaseName && *lpDatabaseName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Open(true, dwDesiredAccess);
}

SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) noexcept {
  if (!Find(hSCManager, true)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!lpServiceName || !platform::EqualsNoCase(lpServiceName, "SCardSvr")) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return Open(false, dwDesiredAccess);
}

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) noexcept {
  const auto service = Find(hService, false);
  if (!service || !lpServiceStatus) {
    SetLastError(service ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(service->m_dwAccess & SERVICE_QUERY_STATUS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *lpServiceStatus = SERVICE_STATUS{};
  lpServiceStatus->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  lpServiceStatus->dwCurrentState =
      SocketAnswers(PcscSocketPath()) ? SERVICE_RUNNING : SERVICE_STOPPED;
  return TRUE;
}

BOOL StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) noexcept {
  const auto service = Find(hService, false);
  if (!service) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(service->m_dwAccess & SERVICE_START)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::string path = PcscSocketPath();
  if (SocketAnswers(path)) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  // One more knock: a socket-activated pcscd is started by its socket unit now.
  if (SocketAnswers(path)) return TRUE;
  SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
  return FALSE;
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) noexcept {
  const DWORD token = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(hSCObject));
  if (!platform::HandleGet<ServiceObject>(token) || !platform::HandleErase(token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
