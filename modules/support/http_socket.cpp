// The HTTP socket over plain TCP.
#include "modules/support/http_socket.h"

#include <vector>

#include "modules/support/internal/http_exchange.h"
#include "modules/support/socket_status.h"

DWORD CqemHTTPSocket::SetServer(const char* host, WORD port) {
  const DWORD rc = m_proxy.handleConnection(host, port);
  if (rc == QEM_SOCK_OK) {
    m_wPort = port;
    m_host = CqemNetString(host);
  }
  return rc;
}

DWORD CqemHTTPSocket::Close() { return m_proxy.Socket().Close(); }

DWORD CqemHTTPSocket::Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) {
  return m_proxy.Socket().Receive(bytes, size, timeout, count);
}

DWORD CqemHTTPSocket::SendRequest(const CqemHTTPRequest& request, const TIMEVAL* timeout) {
  m_path = request.m_path;
  CqemNetString text;
  if (!request.ToText(text)) return QEM_SOCK_E_FAILURE;
  if (!m_proxy.Socket().IsConnected()) {
    const CqemNetString host = m_host;
    if (const DWORD rc = SetServer(host.GetText(), m_wPort); rc != QEM_SOCK_OK) return rc;
  }
  if (request.m_nMethod == CqemHTTPRequest::kPost && request.m_pBody &&
      request.m_dwBodyLength > 0) {
    std::vector<char> block(text.Str().begin(), text.Str().end());
    block.insert(block.end(), request.m_pBody, request.m_pBody + request.m_dwBodyLength);
    return m_proxy.Socket().SendText(block.data(), static_cast<int>(block.size()), timeout);
  }
  return m_proxy.Socket().Send(text, -1, timeout);
}

DWORD CqemHTTPSocket::Request(int method, const char* path, const TIMEVAL* timeout) {
  CqemHTTPRequest request;
  request.m_host = m_host;
  request.m_wPort = m_wPort;
  request.m_nMethod = method;
  request.m_path = CqemNetString(path);
  m_path = request.m_path;
  return SendRequest(request, timeout);
}

DWORD CqemHTTPSocket::SetAuthCallback(CqemCredentialFunction function, int data) {
  if (!m_credentials.Set(function, data)) return QEM_SOCK_E_BUSY;
  CqemAuthCallbackHolder& proxy = m_proxy.Credentials();
  if (!proxy.HasFunction() && !proxy.Set(function, data)) return QEM_SOCK_E_BUSY;
  return QEM_SOCK_OK;
}

DWORD CqemHTTPSocket::getHTTPResponse(CqemHTTPResponse& response, const TIMEVAL* timeout,
                                      bool repeat) {
  qem::net::ExchangeSide side{*this,  m_credentials,         m_host,          m_wPort,
                              m_path, m_bAllowBasicOverHttp, "CqemHTTPSocket"};
  return qem::net::ReadResponse(side, response, timeout, repeat, false);
}

DWORD CqemHTTPSocket::readFull(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) {
  qem::net::ExchangeSide side{*this,  m_credentials,         m_host,          m_wPort,
                              m_path, m_bAllowBasicOverHttp, "CqemHTTPSocket"};
  return qem::net::ReadResponse(side, response, timeout, repeat, true);
}
