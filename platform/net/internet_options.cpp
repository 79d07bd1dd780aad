// InternetSetOptionA and InternetQueryOptionA: time-outs, credentials, proxy records.
#include "platform/net/internet.h"

#include "platform/net/internal/internet_objects.h"
#include "platform/net/internal/proxy_settings.h"
#include "platform/os/guard.h"
#include "platform/os/last_error.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

using platform::HandleGet;
using platform::net::HandleOptions;
using platform::net::InternetObject;
using platform::net::ProxyConfig;

namespace {

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::optional<DWORD> HandleOptions::*TimeoutMember(DWORD option) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      return &HandleOptions::connectTimeout;
    case INTERNET_OPTION_SEND_TIMEOUT:
      return &HandleOptions::sendTimeout;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
      return &HandleOptions::receiveTimeout;
    default:
      return nullptr;
  }
}

DWORD DefaultTimeout(DWORD option) {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      return platform::net::kDefaultConnectTimeout;
    case INTERNET_OPTION_SEND_TIMEOUT:
      return platform::net::kDefaultSendTimeout;
    default:
      return platform::net::kDefaultReceiveTimeout;
  }
}

std::optional<std::string> HandleOptions::*TextMember(DWORD option) {
  switch (option) {
    case INTERNET_OPTION_USERNAME:
      return &HandleOptions::user;
    case INTERNET_OPTION_PASSWORD:
      return &HandleOptions::password;
    case INTERNET_OPTION_PROXY_USERNAME:
      return &HandleOptions::proxyUser;
    case INTERNET_OPTION_PROXY_PASSWORD:
      return &HandleOptions::proxyPassword;
    default:
      return nullptr;
  }
}

BOOL AnswerNumber(DWORD value, LPVOID buffer, LPDWORD length) {
  if (!buffer || *length < sizeof(DWORD)) {
    *length = sizeof(DWORD);
    return Refuse(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, &value, sizeof value);
  *length = sizeof value;
  return Succeed();
}

BOOL AnswerText(const std::string& text, LPVOID buffer, LPDWORD length) {
  if (!buffer || *length < text.size() + 1) {
    *length = static_cast<DWORD>(text.size() + 1);
    return Refuse(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = static_cast<DWORD>(text.size());
  return Succeed();
}

// The record and its two texts in one buffer, texts behind the record.
BOOL AnswerProxy(const ProxyConfig& proxy, LPVOID buffer, LPDWORD length) {
  const std::size_t need =
      sizeof(INTERNET_PROXY_INFO) + proxy.proxy.size() + 1 + proxy.bypass.size() + 1;
  if (!buffer || *length < need) {
    *length = static_cast<DWORD>(need);
    return Refuse(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* info = static_cast<INTERNET_PROXY_INFO*>(buffer);
  char* texts = static_cast<char*>(buffer) + sizeof(INTERNET_PROXY_INFO);
  std::memcpy(texts, proxy.proxy.c_str(), proxy.proxy.size() + 1);
  char* bypass = texts + proxy.proxy.size() + 1;
  std::memcpy(bypass, proxy.bypass.c_str(), proxy.bypass.size() + 1);
  info->dwAccessType = proxy.accessType;
  info->lpszProxy = texts;
  info->lpszProxyBypass = bypass;
  *length = static_cast<DWORD>(need);
  return Succeed();
}

char* CopyOrNull(const std::string& text) {
  if (text.empty()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

BOOL AnswerPerConnection(LPVOID buffer, LPDWORD length) {
  if (!buffer || *length < sizeof(INTERNET_PER_CONN_OPTION_LISTA))
    return Refuse(ERROR_INVALID_PARAMETER);
  auto* list = static_cast<INTERNET_PER_CONN_OPTION_LISTA*>(buffer);
  if (list->dwSize != sizeof(INTERNET_PER_CONN_OPTION_LISTA) || list->dwOptionCount == 0 ||
      !list->pOptions)
    return Refuse(ERROR_INVALID_PARAMETER);
  const platform::net::RegistryProxySettings settings = platform::net::ReadRegistryProxySettings();
  DWORD filled = 0;
  try {
    for (; filled < list->dwOptionCount; ++filled) {
      INTERNET_PER_CONN_OPTIONA& option = list->pOptions[filled];
      switch (option.dwOption) {
        case INTERNET_PER_CONN_FLAGS:
          // Automatic discovery (WPAD) is never reported: its answers can be planted by anyone on the network.
          option.Value.dwValue =
              PROXY_TYPE_DIRECT |
              (settings.enabled && !settings.server.empty() ? PROXY_TYPE_PROXY : 0u) |
              (settings.autoConfigUrl.empty() ? 0u : PROXY_TYPE_AUTO_PROXY_URL);
          break;
        case INTERNET_PER_CONN_PROXY_SERVER:
          option.Value.pszValue = CopyOrNull(settings.server);
          break;
        case INTERNET_PER_CONN_PROXY_BYPASS:
          option.Value.pszValue = CopyOrNull(settings.bypass);
          break;
        case INTERNET_PER_CONN_AUTOCONFIG_URL:
          option.Value.pszValue = CopyOrNull(settings.autoConfigUrl);
          break;
        case INTERNET_PER_CONN_AUTODISCOVERY_FLAGS:
          option.Value.dwValue = 0;
          break;
        default:
          throw std::invalid_argument("option");
      }
    }
  } catch (...) {
    for (DWORD i = 0; i < filled; ++i) {
      const DWORD kind = list->pOptions[i].dwOption;
      if (kind == INTERNET_PER_CONN_PROXY_SERVER || kind == INTERNET_PER_CONN_PROXY_BYPASS ||
          kind == INTERNET_PER_CONN_AUTOCONFIG_URL) {
        std::free(list->pOptions[i].Value.pszValue);
        list->pOptions[i].Value.pszValue = nullptr;
      }
    }
    list->dwOptionError = filled;
    throw;
  }
  *length = sizeof(INTERNET_PER_CONN_OPTION_LISTA);
  return Succeed();
}

// The Win32 guard; an option text that does not parse is a bad parameter, not a fault.
template <class F>
BOOL Guard(F&& body, platform::CallSite where = platform::CallSite::current()) noexcept {
  return platform::Guarded<BOOL>(
      FALSE,
      [&]() -> BOOL {
        try {
          return body();
        } catch (const std::invalid_argument&) {
          return Refuse(ERROR_INVALID_PARAMETER);
        }
      },
      where);
}

std::shared_ptr<InternetObject> Find(HINTERNET handle) {
  auto object = HandleGet<InternetObject>(handle);
  if (!object || object->IsClosed()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

}  // namespace

BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                        DWORD dwBufferLength) noexcept {
  return Guard([&]() -> BOOL {
    if (!hInternet) return Refuse(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    const auto object = Find(hInternet);
    if (!object) return FALSE;
    if (const auto member = TimeoutMember(dwOption)) {
      if (!lpBuffer || dwBufferLength != sizeof(DWORD))
        return Refuse(ERROR_INTERNET_BAD_OPTION_LENGTH);
      DWORD value = 0;
      std::memcpy(&value, lpBuffer, sizeof value);
      object->SetOptions([&](HandleOptions& o) { o.*member = value; });
      return Succeed();
    }
    if (const auto member = TextMember(dwOption)) {
      if (!lpBuffer && dwBufferLength > 0) return Refuse(ERROR_INVALID_PARAMETER);
      const char* text = static_cast<const char*>(lpBuffer);
      std::string value(text ? text : "", text ? ::strnlen(text, dwBufferLength) : 0);
      object->SetOptions([&](HandleOptions& o) { o.*member = std::move(value); });
      return Succeed();
    }
    if (dwOption == INTERNET_OPTION_PROXY) {
      if (object->GetKind() != InternetObject::Kind::Session)
        return Refuse(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      if (!lpBuffer || dwBufferLength < sizeof(INTERNET_PROXY_INFO))
        return Refuse(ERROR_INTERNET_BAD_OPTION_LENGTH);
      const auto* info = static_cast<const INTERNET_PROXY_INFO*>(lpBuffer);
      ProxyConfig proxy;
      switch (info->dwAccessType) {
        case INTERNET_OPEN_TYPE_PRECONFIG:
        case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY:
          proxy = platform::net::PreconfiguredProxy();
          break;
        case INTERNET_OPEN_TYPE_DIRECT:
          break;
        case INTERNET_OPEN_TYPE_PROXY:
          if (!info->lpszProxy || !*info->lpszProxy) return Refuse(ERROR_INVALID_PARAMETER);
          proxy = {INTERNET_OPEN_TYPE_PROXY, info->lpszProxy,
                   info->lpszProxyBypass ? info->lpszProxyBypass : ""};
          break;
        default:
          return Refuse(ERROR_INVALID_PARAMETER);
      }
      object->GetSession().SetProxy(std::move(proxy));
      return Succeed();
    }
    return Refuse(ERROR_INTERNET_INVALID_OPTION);
  });
}

BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                          LPDWORD lpdwBufferLength) noexcept {
  if (!lpdwBufferLength) return Refuse(ERROR_INVALID_PARAMETER);
  return Guard([&]() -> BOOL {
    if (!hInternet) {
      if (TimeoutMember(dwOption))
        return AnswerNumber(DefaultTimeout(dwOption), lpBuffer, lpdwBufferLength);
      if (dwOption == INTERNET_OPTION_PROXY)
        return AnswerProxy(platform::net::PreconfiguredProxy(), lpBuffer, lpdwBufferLength);
      if (dwOption == INTERNET_OPTION_PER_CONNECTION_OPTION)
        return AnswerPerConnection(lpBuffer, lpdwBufferLength);
      if (TextMember(dwOption)) return Refuse(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return Refuse(ERROR_INTERNET_INVALID_OPTION);
    }
    const auto object = Find(hInternet);
    if (!object) return FALSE;
    const HandleOptions options = object->Effective();
    if (const auto member = TimeoutMember(dwOption))
      return AnswerNumber((options.*member).value_or(DefaultTimeout(dwOption)), lpBuffer,
                          lpdwBufferLength);
    if (const auto member = TextMember(dwOption))
      return AnswerText((options.*member).value_or(std::string()), lpBuffer, lpdwBufferLength);
    if (dwOption == INTERNET_OPTION_PROXY)
      return AnswerProxy(object->GetSession().GetProxy(), lpBuffer, lpdwBufferLength);
    if (dwOption == INTERNET_OPTION_PER_CONNECTION_OPTION)
      return Refuse(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return Refuse(ERROR_INTERNET_INVALID_OPTION);
  });
}
