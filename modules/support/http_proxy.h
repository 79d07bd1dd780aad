// CqemHTTPProxy: opens the TCP connection of an HTTP socket, directly or through a CONNECT tunnel
// of the user's proxy with Basic proxy authentication.
#pragma once

#include <string>

#include "modules/support/auth_callback.h"
#include "modules/support/net_string.h"
#include "modules/support/socket_base.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

class CqemHTTPProxy {
 public:
  // Default bound of every wait of the tunnel exchange (send, answer, authenticated answer).
  static constexpr LONG kTunnelTimeoutSeconds = 30;
  // A tunnel answer's header larger than this is unreadable (0x10110000).
  static constexpr DWORD kMaxTunnelAnswer = 16384;

  CqemHTTPProxy() = default;
  virtual ~CqemHTTPProxy() = default;

  // The proxy comes from HKCU "Software\Microsoft\Windows\CurrentVersion\Internet Settings":
  // used when "ProxyServer" holds a text and "ProxyEnable" a number other than 0. Without a
  // proxy: a direct connect. With one: connect to it (host, then the decimal port after ':',
  // else the target port) and open a tunnel to host:port. A missing key means no proxy;
  // 0x10091000 when the key exists but cannot be opened; else the connect or tunnel status.
  DWORD handleConnection(const char* host, WORD port);

  // The tunnel request and its answer (the proxy's half of the connection road): 0 when the
  // proxy answers 200; on 407 with Basic, proxyAuthetication; 0x10150000 for another status;
  // 0x10110000 for another scheme or an unreadable answer; a wait or send failure's status.
  DWORD virtualConnection(const char* host, WORD port);
  // Asks for proxy credentials (flags 1, or 17 on a repeat), reconnects to the proxy and sends
  // the authenticated tunnel request; repeats on refusal. 0 with the tunnel open; the function's
  // non-zero answer; 0x10090000 without a function; 0x10160000 while it runs; 0x10171000 when
  // the request or its answer fails; 0x10170000 once kMaxCredentialRequests answers were refused.
  DWORD proxyAuthetication(const char* host, const char* portText, bool repeat);

  CqemSocketBase& Socket() noexcept { return m_socket; }
  CqemAuthCallbackHolder& Credentials() noexcept { return m_credentials; }
  bool IsTunnelOpen() const noexcept { return m_bTunnel != 0; }
  // The bound of the tunnel waits; tests shorten it.
  void SetTunnelTimeout(const TIMEVAL& timeout) noexcept { m_tunnelTimeout = timeout; }

 private:
  // Receives a header block (until CR LF CR LF) in pieces of pieceSize, all of it within the
  // tunnel time-out. 0 with the bytes; the receive's status; 0x10110000 when too long.
  DWORD ReceiveAnswer(int pieceSize, std::string& answer);

  BYTE m_bTunnel = 0;
  CqemSocketBase m_socket;
  CqemAuthCallbackHolder m_credentials;
  CqemNetString m_proxyHost;
  WORD m_wProxyPort = 0;
  TIMEVAL m_tunnelTimeout{kTunnelTimeoutSeconds, 0};
};
