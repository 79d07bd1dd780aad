// IqemHTTPSocket, the HTTP socket interface, and CqemHTTPSocket, its plain-TCP implementation.
#pragma once

#include "modules/support/auth_callback.h"
#include "modules/support/http_message.h"
#include "modules/support/http_proxy.h"
#include "modules/support/http_request.h"
#include "modules/support/net_string.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

// One connection, one HTTP/1.0 request and its response. Statuses: modules/support/socket_status.h.
class IqemHTTPSocket {
 public:
  // Bound on the header block of a response: a larger one fails with 0x10090000.
  static constexpr DWORD kMaxResponseHeader = 65536;
  // Bound on a response that readFull keeps whole: beyond it, 0x10090000.
  static constexpr DWORD kMaxFullResponse = 64u * 1024 * 1024;

  virtual ~IqemHTTPSocket() = default;
  // Opens the connection (through the user's proxy when one is set) and keeps host and port.
  virtual DWORD SetServer(const char* host, WORD port) = 0;
  virtual DWORD Close() = 0;
  virtual DWORD Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) = 0;
  // Keeps the request's path; opens the connection when it is not open; sends the request
  // text (and for POST the body in the same block). 0x10090000 for a request whose text
  // cannot be made (control characters in path or host).
  virtual DWORD SendRequest(const CqemHTTPRequest& request, const TIMEVAL* timeout) = 0;
  // SendRequest of a new request for the kept host and port.
  virtual DWORD Request(int method, const char* path, const TIMEVAL* timeout) = 0;
  // Receives until the connection ends and parses the whole response.
  virtual DWORD readFull(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) = 0;
  // Function and data for server credentials, and for the proxy part when it has none yet.
  // 0x10160000 while a credential function runs.
  virtual DWORD SetAuthCallback(CqemCredentialFunction function, int data) = 0;
  // Receives in pieces of 1024 bytes until the header block is complete and parses it; the
  // body that came with it stays in the response (CqemHTTPResponse::ReadBody hands it out).
  // 0 whatever the HTTP status (the caller reads it), except for a 401 with Basic: the server's
  // credentials are asked for (flags 2, or 18 on a repeat), the request is sent again with them
  // on a new connection and its answer read instead; at most kMaxCredentialRequests times, then
  // the last 401 stands. 0x10180000 for another scheme, 0x10090000 without a function,
  // 0x10160000 while it runs, the function's non-zero answer when it gives up.
  virtual DWORD getHTTPResponse(CqemHTTPResponse& response, const TIMEVAL* timeout,
                                bool repeat) = 0;
};

class CqemHTTPSocket final : public IqemHTTPSocket {
 public:
  CqemHTTPSocket() = default;
  ~CqemHTTPSocket() override = default;  // the connection closes with its socket

  DWORD SetServer(const char* host, WORD port) override;
  DWORD Close() override;
  DWORD Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) override;
  DWORD SendRequest(const CqemHTTPRequest& request, const TIMEVAL* timeout) override;
  DWORD Request(int method, const char* path, const TIMEVAL* timeout) override;
  DWORD readFull(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) override;
  DWORD SetAuthCallback(CqemCredentialFunction function, int data) override;
  DWORD getHTTPResponse(CqemHTTPResponse& response, const TIMEVAL* timeout, bool repeat) override;

  // Basic credentials travel in clear over plain HTTP, so a 401 is answered with them only when
  // this is set (off by default): otherwise the 401 is the result and nobody is asked.
  void SetAllowBasicOverHttp(bool allow) noexcept { m_bAllowBasicOverHttp = allow; }
  CqemHTTPProxy& GetProxy() noexcept { return m_proxy; }

 private:
  CqemHTTPProxy m_proxy;
  WORD m_wPort = 80;
  CqemNetString m_host;
  CqemNetString m_path;
  CqemAuthCallbackHolder m_credentials;
  bool m_bAllowBasicOverHttp = false;
};
