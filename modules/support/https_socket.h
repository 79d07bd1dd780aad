// CqemHTTPSSocket: the HTTP socket over a TLS connection.
#pragma once

#include "modules/support/auth_callback.h"
#include "modules/support/http_socket.h"
#include "modules/support/net_string.h"
#include "modules/support/tls_socket.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

// As CqemHTTPSocket, with SetServer running the TLS handshake (CqemTLSSocket::Connect) and a
// server's Basic challenge answered over the encrypted connection.
class CqemHTTPSSocket final : public CqemTLSSocket, public IqemHTTPSocket {
 public:
  CqemHTTPSSocket() = default;
  ~CqemHTTPSSocket() override = default;  // the TLS part closes an open connection

  DWORD SetServer(const char* host, WORD port) override;
  DWORD Close() override;
  DWORD Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) override;
  DWORD SendRequest(const CqemHTTPRequest& request, const TIMEVAL* timeout) override;
  DWORD Request(int method, const char* path, const TIMEVAL* timeout) override;
  DWORD readFull(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) override;
  DWORD SetAuthCallback(CqemCredentialFunction function, int data) override;
  DWORD getHTTPResponse(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) override;

 private:
  CqemAuthCallbackHolder m_credentials;
  CqemNetString m_path;
};
