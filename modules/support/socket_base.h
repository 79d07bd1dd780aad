// CqemSocketBase: one IPv4 TCP connection of the socket HTTP client.
#pragma once

#include "modules/support/net_string.h"
#include "platform/os/socket.h"
#include "platform/os/types.h"

// Every operation returns a socket status (modules/support/socket_status.h). Waits take a
// time value; null waits without limit.
class CqemSocketBase {
 public:
  // How long a connect may wait for the peer to accept.
  static constexpr DWORD kConnectTimeoutMs = 30000;

  CqemSocketBase() = default;
  virtual ~CqemSocketBase();  // closes an open connection
  CqemSocketBase(const CqemSocketBase&) = delete;
  CqemSocketBase& operator=(const CqemSocketBase&) = delete;

  // Resolves the host and connects (a connection held before is closed first).
  // 0x10000000 start-up, 0x10041000 no address, 0x10090000 the connect failed.
  DWORD Connect(const char* host, WORD port);
  // 0x10100000 when not connected, 0x10090000 when the close fails; the host is emptied and
  // the port set to 0 either way.
  DWORD Close();
  // One receive into the buffer (size -1: the buffer's size) after waiting for data:
  // 0x10100000 not connected, 0x10090000 wait or receive failure, 0x10070000 the peer closed.
  DWORD ReceiveInto(CqemNetBuffer& buffer, int size, const TIMEVAL* timeout, int* count);
  // As ReceiveInto into bytes; a receive error also counts as the peer having closed.
  DWORD Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count);
  // Waits until the socket can be written, then sends all length bytes (-1: up to the NUL).
  DWORD SendText(const char* bytes, int length, const TIMEVAL* timeout);
  DWORD Send(const CqemNetString& text, int length, const TIMEVAL* timeout);
  // Bytes ready to be received, or 0x10090000 (also when not connected).
  DWORD BytesAvailable();
  // A dotted IPv4 text as it is (four parts of 1 to 3 digits, each below 256), else the first
  // address of the name; empty when the lookup fails.
  static CqemNetString Resolve(const char* host);
  // Four parts of 1 to 3 decimal digits, each below 256.
  static bool IsDottedAddress(const char* host);

  bool IsConnected() const noexcept { return m_nState == 1; }
  SOCKET GetHandle() const noexcept { return m_socket; }
  const CqemNetString& GetHost() const noexcept { return m_host; }
  WORD GetPort() const noexcept { return m_wPort; }

 private:
  DWORD WaitReady(bool forWrite, const TIMEVAL* timeout);

  SOCKET m_socket = INVALID_SOCKET;
  int m_nState = 0;         // 1 connected
  CqemNetString m_address;  // dotted address of the open connection
  CqemNetString m_host;
  WORD m_wPort = 0;
};
