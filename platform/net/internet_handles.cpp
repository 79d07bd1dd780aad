// The WinINet handle calls: open, connect, open request, send, query, read, open URL, close.
#include "platform/net/internet.h"

#include "platform/net/internal/internet_objects.h"
#include "platform/net/internal/proxy_settings.h"
#include "platform/os/ascii_case.h"
#include "platform/os/guard.h"
#include "platform/os/last_error.h"

#include <cstring>
#include <new>

using platform::HandleErase;
using platform::HandleGet;
using platform::HandleInsert;
using platform::HandleToToken;
using platform::TokenToHandle;
using platform::net::Connection;
using platform::net::InternetObject;
using platform::net::ProxyConfig;
using platform::net::Request;
using platform::net::Session;

namespace {

template <class T>
T* Failed(DWORD error) {
  SetLastError(error);
  return nullptr;
}

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Runs a handle-making body; no exception leaves it.
template <class F>
HINTERNET GuardHandle(F&& body,
                      platform::CallSite where = platform::CallSite::current()) noexcept {
  return platform::Guarded<HINTERNET>(nullptr, std::forward<F>(body), where);
}

HINTERNET Publish(std::shared_ptr<platform::HandleObject> object) {
  const DWORD token = HandleInsert(std::move(object));
  if (token == 0) return Failed<void>(ERROR_INTERNET_OUT_OF_HANDLES);
  SetLastError(ERROR_SUCCESS);
  return TokenToHandle(token);
}

// The live object of a handle of the wanted kind; null with the last error set otherwise.
template <class T>
std::shared_ptr<T> Lookup(HINTERNET handle) {
  const auto object = HandleGet<InternetObject>(handle);
  if (!object || object->IsClosed()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  return typed;
}

std::shared_ptr<Request> NewRequest(const std::shared_ptr<Connection>& connection, LPCSTR verb,
                                    LPCSTR path, DWORD flags) {
  std::string object = path && *path ? path : "/";
  if (object.front() != '/') object.insert(object.begin(), '/');
  auto request =
      std::make_shared<Request>(connection, verb && *verb ? verb : "GET", std::move(object), flags);
  connection->GetSession().AddRequest(request);
  return request;
}

}  // namespace

DWORD InternetAttemptConnect(DWORD) noexcept { return ERROR_SUCCESS; }

HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                        LPCSTR lpszProxyBypass, DWORD dwFlags) noexcept {
  if (dwFlags != 0) return Failed<void>(ERROR_INVALID_PARAMETER);
  return GuardHandle([&]() -> HINTERNET {
    ProxyConfig proxy;
    switch (dwAccessType) {
      case INTERNET_OPEN_TYPE_PRECONFIG:
      case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY:
        proxy = platform::net::PreconfiguredProxy();
        break;
      case INTERNET_OPEN_TYPE_DIRECT:
        break;
      case INTERNET_OPEN_TYPE_PROXY:
        if (!lpszProxy || !*lpszProxy) return Failed<void>(ERROR_INVALID_PARAMETER);
        proxy = {INTERNET_OPEN_TYPE_PROXY, lpszProxy, lpszProxyBypass ? lpszProxyBypass : ""};
        break;
      default:
        return Failed<void>(ERROR_INVALID_PARAMETER);
    }
    return Publish(std::make_shared<Session>(lpszAgent ? lpszAgent : "", std::move(proxy)));
  });
}

HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCSTR lpszUserName, LPCSTR lpszPassword, DWORD dwService, DWORD,
                           DWORD_PTR) noexcept {
  return GuardHandle([&]() -> HINTERNET {
    const auto session = Lookup<Session>(hInternet);
    if (!session) return nullptr;
    if (!lpszServerName || !*lpszServerName || dwService != INTERNET_SERVICE_HTTP)
      return Failed<void>(ERROR_INVALID_PARAMETER);
    auto connection = std::make_shared<Connection>(session, lpszServerName, nServerPort);
    if (lpszUserName && *lpszUserName) {
      connection->SetOptions([&](platform::net::HandleOptions& o) {
        o.user = lpszUserName;
        o.password = lpszPassword ? lpszPassword : "";
      });
    }
    return Publish(std::move(connection));
  });
}

HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR,
                           LPCSTR, LPCSTR*, DWORD dwFlags, DWORD_PTR) noexcept {
  return GuardHandle([&]() -> HINTERNET {
    const auto connection = Lookup<Connection>(hConnect);
    if (!connection) return nullptr;
    return Publish(NewRequest(connection, lpszVerb, lpszObjectName, dwFlags));
  });
}

BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength,
                      LPVOID lpOptional, DWORD dwOptionalLength) noexcept {
  std::shared_ptr<Request> request;
  try {
    request = Lookup<Request>(hRequest);
  } catch (...) {
    return Refuse(platform::CaughtWin32Error(__func__));
  }
  if (!request) return FALSE;
  std::string_view headers;
  if (lpszHeaders)
    headers = dwHeadersLength == static_cast<DWORD>(-1)
                  ? std::string_view(lpszHeaders)
                  : std::string_view(lpszHeaders, dwHeadersLength);
  return request->Send(headers, lpOptional, lpOptional ? dwOptionalLength : 0);
}

BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                    LPDWORD lpdwBufferLength, LPDWORD lpdwIndex) noexcept {
  if (!lpdwBufferLength || (lpdwIndex && *lpdwIndex != 0)) return Refuse(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Request> request;
  try {
    request = Lookup<Request>(hRequest);
  } catch (...) {
    return Refuse(platform::CaughtWin32Error(__func__));
  }
  if (!request) return FALSE;
  return request->Query(dwInfoLevel, lpBuffer, lpdwBufferLength);
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead) noexcept {
  if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead > 0))
    return Refuse(ERROR_INVALID_PARAMETER);
  *lpdwNumberOfBytesRead = 0;
  std::shared_ptr<Request> request;
  try {
    request = Lookup<Request>(hFile);
  } catch (...) {
    return Refuse(platform::CaughtWin32Error(__func__));
  }
  if (!request) return FALSE;
  return request->Read(lpBuffer, dwNumberOfBytesToRead, lpdwNumberOfBytesRead);
}

HINTERNET InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl, LPCSTR lpszHeaders,
                           DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR) noexcept {
  return GuardHandle([&]() -> HINTERNET {
    const auto session = Lookup<Session>(hInternet);
    if (!session) return nullptr;
    if (!lpszUrl) return Failed<void>(ERROR_INVALID_PARAMETER);
    const std::string_view url(lpszUrl);
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
      return Failed<void>(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    std::string scheme(url.substr(0, schemeEnd));
    scheme = platform::LowerAsciiText(scheme);
    if (scheme != "http" && scheme != "https")
      return Failed<void>(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    const bool secure = scheme == "https";
    const std::string_view rest = url.substr(schemeEnd + 3);
    const auto pathStart = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, pathStart);
    std::string path(pathStart == std::string_view::npos ? "/" : rest.substr(pathStart));
    if (path.front() != '/') path.insert(path.begin(), '/');
    // User information in a URL would put credentials where logs and proxies see them.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
      return Failed<void>(ERROR_INTERNET_INVALID_URL);
    std::string host(authority);
    INTERNET_PORT port = 0;
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      unsigned value = 0;
      const std::string_view digits = authority.substr(colon + 1);
      for (char c : digits) {
        if (c < '0' || c > '9' || value > 65535) return Failed<void>(ERROR_INTERNET_INVALID_URL);
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      if (value > 65535) return Failed<void>(ERROR_INTERNET_INVALID_URL);
      port = static_cast<INTERNET_PORT>(value);
      host.resize(colon);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    if (host.empty()) return Failed<void>(ERROR_INTERNET_INVALID_URL);
    auto connection = std::make_shared<Connection>(session, std::move(host), port);
    auto request =
        NewRequest(connection, "GET", path.c_str(), dwFlags | (secure ? INTERNET_FLAG_SECURE : 0));
    std::string_view headers;
    if (lpszHeaders)
      headers = dwHeadersLength == static_cast<DWORD>(-1)
                    ? std::string_view(lpszHeaders)
                    : std::string_view(lpszHeaders, dwHeadersLength);
    if (!request->Send(headers, nullptr, 0)) return nullptr;
    return Publish(std::move(request));
  });
}

BOOL InternetCloseHandle(HINTERNET hInternet) noexcept {
  std::shared_ptr<InternetObject> object;
  try {
    object = HandleGet<InternetObject>(hInternet);
  } catch (...) {
    return Refuse(platform::CaughtWin32Error(__func__));
  }
  if (!object || !HandleErase(HandleToToken(hInternet))) return Refuse(ERROR_INVALID_HANDLE);
  object->Close();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD InternetErrorDlg(HWND, HINTERNET, DWORD, DWORD, LPVOID*) noexcept { return ERROR_CANCELLED; }
