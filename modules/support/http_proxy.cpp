// The user's proxy from the Internet settings, the CONNECT tunnel and Basic proxy authentication.
#include "modules/support/http_proxy.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/options_reg_key.h"
#include "modules/support/http_message.h"
#include "modules/support/internal/http_exchange.h"
#include "modules/support/internal/net_log.h"
#include "modules/support/socket_status.h"
#include "platform/os/win_errors.h"

namespace {

constexpr int kRootCurrentUser = 2;
constexpr char kInternetSettings[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The first word of a challenge header is the Basic scheme.
bool IsBasicChallenge(const CqemNetString& header) {
  const auto words = header.Split(' ', true);
  const CqemNetString* scheme = words.GetAt(0);
  return scheme && scheme->EqualsNoCase("basic");
}

}  // namespace

DWORD CqemHTTPProxy::handleConnection(const char* host, WORD port) {
  m_bTunnel = 0;
  CqemRegKey key;
  const DWORD opened = key.OpenRoot(kRootCurrentUser, kInternetSettings);
  bool useProxy = false;
  CqemNetString proxyServer;
  if (opened == QEM_S_OK) {
    const CqemRegValue server = key.QueryValue("ProxyServer");
    const CqemRegValue enable = key.QueryValue("ProxyEnable");
    proxyServer = CqemNetString(server.GetText().GetText());
    useProxy = server.IsRead() && server.GetKind() == CqemRegValue::kText &&
               !proxyServer.IsEmpty() && enable.IsRead() &&
               enable.GetKind() == CqemRegValue::kNumber && enable.GetNumber() != 0;
  } else if (opened != CqemWin32Status(ERROR_FILE_NOT_FOUND) &&
             opened != CqemWin32Status(ERROR_PATH_NOT_FOUND)) {
    // A missing key is a system without proxy settings; any other failure is reported.
    QEM_NET_LOG("CqemHTTPProxy::handleConnection reg key open Error");
    return QEM_SOCK_E_SETTINGS;
  }
  if (!useProxy) return m_socket.Connect(host, port);

  const auto parts = proxyServer.Split(':', true);
  m_proxyHost = *parts.GetAt(0);
  const CqemNetString* portPart = parts.GetAt(1);
  m_wProxyPort = portPart ? static_cast<WORD>(std::atoi(portPart->GetText())) : port;
  if (const DWORD rc = m_socket.Connect(m_proxyHost.GetText(), m_wProxyPort); rc != QEM_SOCK_OK)
    return rc;
  return virtualConnection(host, port);
}

DWORD CqemHTTPProxy::ReceiveAnswer(int pieceSize, std::string& answer) {
  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::seconds(m_tunnelTimeout.tv_sec) +
                     std::chrono::microseconds(m_tunnelTimeout.tv_usec);
  const auto deadline = Clock::now() + limit;
  answer.clear();
  std::vector<BYTE> piece(static_cast<std::size_t>(pieceSize));
  while (answer.find("\r\n\r\n") == std::string::npos) {
    if (answer.size() > kMaxTunnelAnswer) return QEM_SOCK_E_PROXY_SCHEME;
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return QEM_SOCK_E_FAILURE;
    const TIMEVAL wait{static_cast<LONG>(left / 1000000), static_cast<LONG>(left % 1000000)};
    int got = 0;
    if (const DWORD rc = m_socket.Receive(piece.data(), pieceSize, &wait, &got); rc != QEM_SOCK_OK)
      return rc;
    answer.append(reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(got));
  }
  return QEM_SOCK_OK;
}

DWORD CqemHTTPProxy::virtualConnection(const char* host, WORD port) {
  const std::string portText = std::to_string(port);
  const std::string request =
      std::string("CONNECT ") + (host ? host : "") + ":" + portText + " HTTP/1.0\r\n\r\n";
  if (const DWORD rc =
          m_socket.SendText(request.c_str(), static_cast<int>(request.size()), &m_tunnelTimeout);
      rc != QEM_SOCK_OK)
    return rc;
  std::string answer;
  if (const DWORD rc = ReceiveAnswer(128, answer); rc != QEM_SOCK_OK) return rc;
  CqemHTTPResponse response;
  response.Parse(reinterpret_cast<const BYTE*>(answer.data()), static_cast<DWORD>(answer.size()));
  if (response.GetStatusCode() == 200) return QEM_SOCK_OK;
  if (response.GetStatusCode() != 407) return QEM_SOCK_E_PROXY_STATUS;
  QEM_NET_LOG("CqemSocketBase::virtualConnection doing Proxy");
  if (!IsBasicChallenge(response.GetHeader("proxy-authenticate"))) return QEM_SOCK_E_PROXY_SCHEME;
  return proxyAuthetication(host, portText.c_str(), false);
}

DWORD CqemHTTPProxy::proxyAuthetication(const char* host, const char* portText, bool repeat) {
  for (int asked = 0;; ++asked, repeat = true) {
    if (!m_credentials.HasFunction()) return QEM_SOCK_E_FAILURE;
    if (m_credentials.IsBusy()) return QEM_SOCK_E_BUSY;
    if (asked >= kMaxCredentialRequests) return QEM_SOCK_E_PROXY_REFUSED;
    char user[kCredentialBufferSize];
    char password[kCredentialBufferSize];
    bool busy = false;
    const int answer = m_credentials.Ask(user, password,
                                         kCredentialProxy | (repeat ? kCredentialRepeat : 0), busy);
    if (busy) return QEM_SOCK_E_BUSY;
    if (answer != 0) {
      qem::net::Wipe(password, sizeof password);
      return static_cast<DWORD>(answer);
    }
    CqemNetString basic = qem::net::BasicCredentials(user, password);
    qem::net::Wipe(user, sizeof user);
    qem::net::Wipe(password, sizeof password);

    if (const DWORD rc = m_socket.Close(); rc != QEM_SOCK_OK && rc != QEM_SOCK_E_NOT_CONNECTED)
      return rc;
    if (const DWORD rc = m_socket.Connect(m_proxyHost.GetText(), m_wProxyPort); rc != QEM_SOCK_OK)
      return rc;

    const std::string requestLine = std::string("CONNECT ") + (host ? host : "") + ":" +
                                    (portText ? portText : "") + " HTTP/1.0";
    std::string request =
        requestLine + "\r\nProxy-Authorization: Basic " + basic.Str() + "\r\n\r\n";
    // The request line only: the credential line never reaches the log.
    QEM_NET_LOG(("CqemSocketBase::proxyAuthetication request: '" + requestLine + "'").c_str());
    const DWORD sent =
        m_socket.SendText(request.c_str(), static_cast<int>(request.size()), &m_tunnelTimeout);
    qem::net::Wipe(request.data(), request.size());
    if (sent != QEM_SOCK_OK) return sent;

    QEM_NET_LOG("CqemSocketBase::proxyAuthetication send auth Begin");
    std::string reply;
    if (ReceiveAnswer(512, reply) != QEM_SOCK_OK) {
      QEM_NET_LOG("CqemSocketBase::proxyAuthetication send auth Error");
      return QEM_SOCK_E_PROXY_AUTH_IO;
    }
    QEM_NET_LOG("CqemSocketBase::proxyAuthetication send auth End");
    CqemHTTPResponse response;
    response.Parse(reinterpret_cast<const BYTE*>(reply.data()), static_cast<DWORD>(reply.size()));
    QEM_NET_LOG("CqemSocketBase::proxyAuthetication auth response Begin");
    if (response.GetStatusCode() == 200) {
      QEM_NET_LOG("CqemSocketBase::proxyAuthetication auth response End");
      m_bTunnel = 1;
      return QEM_SOCK_OK;
    }
    QEM_NET_LOG_NUMBER("CqemSocketBase::proxyAuthetication auth response Error; HTTPCode == ",
                       response.GetStatusCode());
  }
}
