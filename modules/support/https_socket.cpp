// The HTTP socket over TLS: the same requests and exchanges as over plain TCP.
#include "modules/support/https_socket.h"

#include <vector>

#include "modules/support/internal/http_exchange.h"
#include "modules/support/socket_status.h"

DWORD CqemHTTPSSocket::SetServer(const char* host, WORD port) {
  return CqemTLSSocket::Connect(host, port);
}

DWORD CqemHTTPSSocket::Close() { return CqemTLSSocket::Close(); }

DWORD CqemHTTPSSocket::Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) {
  return CqemTLSSocket::Receive(bytes, size, timeout, count);
}

DWORD CqemHTTPSSocket::SendRequest(const CqemHTTPRequest& request, const TIMEVAL* timeout) {
  m_path = request.m_path;
  CqemNetString text;
  if (!request.ToText(text)) return QEM_SOCK_E_FAILURE;
  if (!IsConnected()) {
    const CqemNetString host = GetHost();
    if (const DWORD rc = SetServer(host.GetText(), GetPort()); rc != QEM_SOCK_OK) return rc;
  }
  if (request.m_nMethod == CqemHTTPRequest::kPost && request.m_pBody &&
      request.m_dwBodyLength > 0) {
    std::vector<char> block(text.Str().begin(), text.Str().end());
    block.insert(block.end(), request.m_pBody, request.m_pBody + request.m_dwBodyLength);
    return SendText(block.data(), static_cast<int>(block.size()), timeout);
  }
  return Send(text, -1, timeout);
}

DWORD CqemHTTPSSocket::Request(int method, const char* path, const TIMEVAL* timeout) {
  CqemHTTPRequest request;
  request.m_host = GetHost();
  request.m_wPort = GetPort();
  request.m_nMethod = method;
  request.m_path = CqemNetString(path);
  m_path = request.m_path;
  return SendRequest(request, timeout);
}

DWORD CqemHTTPSSocket::SetAuthCallback(CqemCredentialFunction function, int data) {
  if (!m_credentials.Set(function, data)) return QEM_SOCK_E_BUSY;
  CqemAuthCallbackHolder& proxy = GetProxy().Credentials();
  if (!proxy.HasFunction() && !proxy.Set(function, data)) return QEM_SOCK_E_BUSY;
  return QEM_SOCK_OK;
}

DWORD CqemHTTPSSocket::getHTTPResponse(CqemHTTPResponse& response, const TIMEVAL* timeout,
                                       bool repeat) {
  const CqemNetString host = GetHost();
  qem::net::ExchangeSide side{*this, m_credentials, host, GetPort(), m_path, true, nullptr};
  return qem::net::ReadResponse(side, response, timeout, repeat, false);
}

DWORD CqemHTTPSSocket::readFull(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) {
  const CqemNetString host = GetHost();
  qem::net::ExchangeSide side{*this, m_credentials, host, GetPort(), m_path, true, nullptr};
  return qem::net::ReadResponse(side, response, timeout, repeat, true);
}
