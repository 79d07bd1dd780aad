// CqemDownload's connection: proxy choice, one attempt, time-outs, proxy authentication.
#include "modules/support/download/download.h"

#include "core/base/exception.h"
#include "core/base/guard.h"
#include "core/ident/data_files.h"
#include "modules/support/download/internal/download_log.h"
#include "platform/os/last_error.h"
#include "platform/os/profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using qem::download::Hex8;
using qem::download::Log;
using qem::download::MaskCredentials;

namespace {

// The proxy list of a script is tried entry by entry; a list longer than this is cut, so that a
// script cannot keep a download waiting on one unreachable proxy after another.
constexpr int kMaxScriptEntries = 16;
// Shows of the system's credential dialog for one connection.
constexpr int kMaxCredentialDialogs = 3;
constexpr std::size_t kCredentialBuffer = 200;
constexpr std::size_t kCredentialMax = 127;

// The user name and password read from the settings file, for IniCredentialCallback.
struct IniCredentials {
  std::mutex lock;
  std::string user;
  std::string password;
};

IniCredentials& Credentials() {
  static IniCredentials credentials;
  return credentials;
}

void Wipe(char* buffer, std::size_t size) {
  volatile char* p = buffer;
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

// A value of the settings file; nullopt when the key is absent.
std::optional<std::string> ReadSetting(const std::string& file, const char* key) {
  static constexpr char kAbsent[] =
      "\x01"
      "absent"
      "\x01";
  std::vector<char> buffer(4096);
  const DWORD length = GetPrivateProfileStringA("ProxySettings", key, kAbsent, buffer.data(),
                                                static_cast<DWORD>(buffer.size()), file.c_str());
  std::string value(buffer.data(), length);
  Wipe(buffer.data(), buffer.size());
  if (value == kAbsent) return std::nullopt;
  return value;
}

std::string SettingsFile() {
  CqemString folder;
  if (CqemGetDataFiles().GetLibraryFolder(folder) != QEM_S_OK) return {};
  std::string path(folder.GetText(), folder.GetLength());
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + "Data/qemSOL.ini";
}

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The process proxy record (INTERNET_OPTION_PROXY of no handle), asked for its size first.
struct ProxyInfo {
  bool present = false;
  bool system = false;
  DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
  std::string proxy;
  std::string bypass;
};

ProxyInfo SystemProxyInfo() {
  ProxyInfo info;
  DWORD size = 0;
  InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
  if (size < sizeof(INTERNET_PROXY_INFO)) return info;
  std::vector<char> block(size);
  if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, block.data(), &size)) return info;
  const auto* record = reinterpret_cast<const INTERNET_PROXY_INFO*>(block.data());
  info.present = true;
  info.system = true;
  info.accessType = record->dwAccessType;
  info.proxy = record->lpszProxy ? record->lpszProxy : "";
  info.bypass = record->lpszProxyBypass ? record->lpszProxyBypass : "";
  return info;
}

}  // namespace

int CqemDownload::IniCredentialCallback(char* user, char* password, DWORD, int) {
  IniCredentials& credentials = Credentials();
  std::lock_guard guard(credentials.lock);
  const std::size_t userLength = std::min(credentials.user.size(), kCredentialMax);
  const std::size_t passwordLength = std::min(credentials.password.size(), kCredentialMax);
  std::memcpy(user, credentials.user.data(), userLength);
  user[userLength] = 0;
  std::memcpy(password, credentials.password.data(), passwordLength);
  password[passwordLength] = 0;
  return 0;
}

void CqemDownload::SetTimeouts(HINTERNET request, DWORD timeout) {
  struct Option {
    DWORD id;
    const char* name;
  };
  for (const Option option : {Option{INTERNET_OPTION_CONNECT_TIMEOUT, "connect"},
                              Option{INTERNET_OPTION_RECEIVE_TIMEOUT, "receive"},
                              Option{INTERNET_OPTION_SEND_TIMEOUT, "send"}}) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!InternetQueryOptionA(request, option.id, &value, &size)) {
      Log(std::string("CqemDownload: IE query ") + option.name + " timeout failed");
      continue;
    }
    Log(std::string("CqemDownload: IE ") + option.name + " timeout, dw=" + std::to_string(value));
    DWORD wanted = timeout <= 1000 ? value * timeout : timeout;
    if (!InternetSetOptionA(request, option.id, &wanted, sizeof wanted)) {
      Log(std::string("CqemDownload: IE set ") + option.name + " timeout failed");
      continue;
    }
    size = sizeof value;
    InternetQueryOptionA(request, option.id, &value, &size);
    Log(std::string("CqemDownload: IE ") + option.name +
        " timeout (new), dw=" + std::to_string(value));
  }
}

DWORD CqemDownload::QueryIeProxySettings(DWORD& flags, CqemString& autoConfigUrl) {
  INTERNET_PER_CONN_OPTIONA options[5] = {};
  options[0].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  options[1].dwOption = INTERNET_PER_CONN_AUTODISCOVERY_FLAGS;
  options[2].dwOption = INTERNET_PER_CONN_FLAGS;
  options[3].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[4].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  INTERNET_PER_CONN_OPTION_LISTA list{sizeof list, nullptr, 5, 0, options};
  DWORD size = sizeof list;
  if (InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
    flags = options[2].Value.dwValue;
    autoConfigUrl.SetText(options[0].Value.pszValue);
    // The texts come from the platform's allocator (GlobalFree on Windows).
    for (int i : {0, 3, 4}) std::free(options[i].Value.pszValue);
  }
  return QEM_S_OK;
}

int CqemDownload::TryConnect(InternetSlots& slots, DWORD accessType, const char* proxy,
                             const char* bypass, const CqemString& host, INTERNET_PORT port,
                             const CqemString& path, const char* headers, const void* body,
                             DWORD bodyLength, bool secure, DWORD timeout) {
  std::string line = "TryConnect, ";
  if (proxy) line += std::string("lpszProxy '") + proxy + "', ";
  if (bypass) line += std::string("lpszBypass '") + bypass + "', ";
  line += std::string("lpszHost '") + host.GetText() + "', ";
  line += std::string("lpszScript '") + path.GetText() + "', ";
  if (headers) line += "pszHeaders '" + MaskCredentials(headers) + "', ";
  Log(line);
  Log("dwPort " + std::to_string(port));

  bool ok = false;
  try {
    HINTERNET internet = InternetOpenA("QemHttpDownload", accessType, proxy, bypass, 0);
    slots.internet = internet;
    if (internet) {
      const INTERNET_PORT effective =
          port != 0 ? port : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
      HINTERNET connection = InternetConnectA(internet, host.GetText(), effective, nullptr, nullptr,
                                              INTERNET_SERVICE_HTTP, 0, 0);
      slots.connection = connection;
      if (connection) {
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT |
                            INTERNET_FLAG_NO_CACHE_WRITE | (secure ? INTERNET_FLAG_SECURE : 0u);
        HINTERNET request = HttpOpenRequestA(connection, body ? "POST" : "GET", path.GetText(),
                                             nullptr, nullptr, nullptr, flags, 0);
        slots.request = request;
        if (request) {
          SetTimeouts(request, timeout);
          const DWORD headersLength = headers ? static_cast<DWORD>(std::strlen(headers)) : 0;
          ok = HttpSendRequestA(request, headers, headersLength, const_cast<void*>(body),
                                bodyLength) != FALSE;
        }
      }
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    ok = false;
  }
  if (ok) return 1;
  const DWORD error = GetLastError();
  for (std::atomic<HINTERNET>* slot : {&slots.request, &slots.connection, &slots.internet})
    if (HINTERNET handle = slot->exchange(nullptr)) InternetCloseHandle(handle);
  SetLastError(error);
  return 0;
}

DWORD CqemDownload::ConnectInternet(const CqemString& host, INTERNET_PORT port,
                                    const CqemString& path, const char* headers, const void* body,
                                    DWORD bodyLength) {
  const bool secure = m_bSecure != 0;
  std::string fullUrl = secure ? "https://" : "http://";
  fullUrl += host.GetText();
  if (port != 0) fullUrl += ":" + std::to_string(port);
  fullUrl += path.GetText();
  CloseHandles(true);
  bool connected = false;
  m_dwConnectError = 0;
  InternetAttemptConnect(0);

  const std::string callerHeaders = headers ? headers : "";
  const std::string proxyHeaders = callerHeaders + "Proxy-Connection: Keep-Alive\r\n";
  std::string sentHeaders = callerHeaders;
  DWORD status = 0;
  ProxyInfo info;

  try {
    // The settings file, unless the owner named the proxy or keeps its own credentials.
    if (m_strProxy.IsEmpty() && m_bUseSettingsFile) {
      {
        IniCredentials& credentials = Credentials();
        std::lock_guard guard(credentials.lock);
        credentials.user.clear();
        credentials.password.clear();
      }
      m_pfnCredentials = nullptr;
      const std::string file = SettingsFile();
      if (const auto proxy = ReadSetting(file, "Proxy")) {
        m_strProxy.SetText(proxy->c_str());
        const auto user = ReadSetting(file, "User");
        const auto password = user ? ReadSetting(file, "Pass") : std::nullopt;
        IniCredentials& credentials = Credentials();
        std::lock_guard guard(credentials.lock);
        credentials.user = user.value_or("");
        credentials.password = password.value_or("");
        if (!credentials.user.empty()) {
          m_pfnCredentials = IniCredentialCallback;
          m_nCredentialsData = 0;
        }
      }
    }

    // Proxy information: the system's, none for "direct", or the named list.
    DWORD connectionFlags = 0;
    CqemString configuredScript;
    if (m_strProxy.IsEmpty()) {
      QueryIeProxySettings(connectionFlags, configuredScript);
      info = SystemProxyInfo();
    } else if (!m_strProxy.IsEqualText("direct")) {
      info.present = true;
      info.accessType = INTERNET_OPEN_TYPE_PROXY;
      info.proxy.assign(m_strProxy.GetText(), m_strProxy.GetLength());
    }

    // The auto-configuration script. Automatic discovery (flag 8) is never reported here.
    if ((connectionFlags & PROXY_TYPE_AUTO_PROXY_URL) && !configuredScript.IsEmpty()) {
      Log(std::string("ConnectInternet: Using Auto Proxy URL '") + configuredScript.GetText() +
          "'");
      CqemString list;
      const CqemString url(fullUrl.c_str());
      FindProxyForURL(list, configuredScript, url, host);
      Log(std::string("ConnectInternet: FindProxyForURL: Proxies '") + list.GetText() + "'");
      list.MakeLower();
      std::string rest(list.GetText(), list.GetLength());
      int tried = 0;
      while (!connected && !rest.empty() && tried < kMaxScriptEntries) {
        const auto cut = rest.find(';');
        std::string entry = Trim(rest.substr(0, cut));
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        if (entry.rfind("direct", 0) == 0) {
          ++tried;
          sentHeaders = callerHeaders;
          connected = TryConnect(m_handles, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, host, port,
                                 path, headers, body, bodyLength, secure, m_dwTimeout) != 0;
        } else if (entry.rfind("proxy ", 0) == 0) {
          ++tried;
          entry = Trim(entry.substr(6));
          const char* bypass = info.system && !info.bypass.empty() ? info.bypass.c_str() : nullptr;
          sentHeaders = proxyHeaders;
          connected =
              TryConnect(m_handles, INTERNET_OPEN_TYPE_PROXY, entry.c_str(), bypass, host, port,
                         path, sentHeaders.c_str(), body, bodyLength, secure, m_dwTimeout) != 0;
        }
      }
    }

    if (!connected && info.present && !info.proxy.empty()) {
      Log("ConnectInternet: Proxy '" + info.proxy + "'");
      sentHeaders = proxyHeaders;
      connected = TryConnect(m_handles, info.accessType, info.proxy.c_str(),
                             info.bypass.empty() ? nullptr : info.bypass.c_str(), host, port, path,
                             sentHeaders.c_str(), body, bodyLength, secure, m_dwTimeout) != 0;
    }
    if (!connected) {
      Log("ConnectInternet: direct");
      sentHeaders = callerHeaders;
      connected = TryConnect(m_handles, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, host, port,
                             path, headers, body, bodyLength, secure, m_dwTimeout) != 0;
      if (!connected) {
        m_dwConnectError = GetLastError();
        Log("Connect failed, status code=0x" + Hex8(0));
        return 0;
      }
    }

    // The answer; a proxy's 407 is met once with credentials (or a few times with the dialog).
    bool repeated = false;
    int dialogs = 0;
    const char* resendHeaders = sentHeaders.empty() ? nullptr : sentHeaders.c_str();
    const DWORD resendLength = static_cast<DWORD>(sentHeaders.size());
    for (;;) {
      status = 0;
      DWORD size = sizeof status;
      HttpQueryInfoA(m_handles.request.load(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                     &status, &size, nullptr);
      Log("HttpQueryInfo, status code=" + std::to_string(status));
      if (status != HTTP_STATUS_PROXY_AUTH_REQ || repeated) break;
      Log("HTTP_STATUS_PROXY_AUTH_REQ");
      if (m_pfnCredentials) {
        char user[kCredentialBuffer] = {};
        char password[kCredentialBuffer] = {};
        const int answer = m_pfnCredentials(user, password, 17, m_nCredentialsData);
        user[kCredentialMax] = 0;  // the contract: at most 127 characters
        password[kCredentialMax] = 0;
        if (answer != 0) {
          Wipe(password, sizeof password);
          throw CqemException("407: Proxy Auth Required");
        }
        Log(std::string("CqemDownload::ConnectInternet AUTH REQ, szUser '") + user + "'");
        HINTERNET connection = m_handles.connection.load();
        InternetSetOptionA(connection, INTERNET_OPTION_PROXY_USERNAME, user,
                           static_cast<DWORD>(std::strlen(user)));
        InternetSetOptionA(connection, INTERNET_OPTION_PROXY_PASSWORD, password,
                           static_cast<DWORD>(std::strlen(password)));
        Wipe(password, sizeof password);
        repeated = true;
        if (!HttpSendRequestA(m_handles.request.load(), resendHeaders, resendLength,
                              const_cast<void*>(body), bodyLength)) {
          Log("CqemDownload: AUTH REQ failed, dwError=0x" + Hex8(GetLastError()));
          status = HTTP_STATUS_PROXY_AUTH_REQ;
          break;
        }
      } else {
        Log("CqemDownload: AUTH REQ: Dialog");
        // Each show lets the user try again; a user who keeps failing still gets an end.
        if (dialogs >= kMaxCredentialDialogs) break;
        ++dialogs;
        HWND owner = m_hWndParent;
        const DWORD answer = InternetErrorDlg(
            owner, m_handles.request.load(), ERROR_INTERNET_INCORRECT_PASSWORD,
            FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
            nullptr);
        if (answer != static_cast<DWORD>(ERROR_INTERNET_FORCE_RETRY))
          throw CqemException("407: Proxy Auth Required");
        if (!HttpSendRequestA(m_handles.request.load(), resendHeaders, resendLength,
                              const_cast<void*>(body), bodyLength)) {
          Log("CqemDownload: AUTH REQ failed (IE Dialog), error=0x" + Hex8(GetLastError()));
          status = HTTP_STATUS_PROXY_AUTH_REQ;
          break;
        }
      }
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    Log("CqemDownload: Exception caught");
    status = HTTP_STATUS_PROXY_AUTH_REQ;
  }

  if (status == HTTP_STATUS_OK) {
    Log("CqemDownload::ConnectInternet OK");
    return status;
  }
  Log("CqemDownload: bad HTTP Status 0x" + Hex8(status));
  CloseHandles(true);
  Log("CqemDownload::ConnectInternet BAD");
  return status;
}

DWORD CqemDownload::ReadAnswer(std::size_t limit, std::string& response, bool& tooLong,
                               const std::function<void(DWORD)>& announced,
                               const std::function<void(std::size_t)>& received) {
  constexpr DWORD kBlock = 2048;
  response.clear();
  tooLong = false;
  DWORD length = 0;
  DWORD size = sizeof length;
  HINTERNET request = m_handles.request.load();
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                      nullptr))
    length = 0;
  announced(length);
  for (;;) {
    if (m_bCancel.load()) return QEM_E_CANCELLED;
    char block[kBlock];
    DWORD got = 0;
    if (!InternetReadFile(request, block, kBlock, &got))
      return length && response.size() == length ? QEM_S_OK : CqemLastErrorStatus();
    if (got == 0) return QEM_S_OK;
    response.append(block, got);
    received(response.size());
    if (response.size() > limit) {
      tooLong = true;
      return QEM_S_OK;
    }
    if (length && response.size() >= length) return QEM_S_OK;
  }
}
