// One TCP connection: resolve, connect, waits, single receives, whole sends.
#include "modules/support/socket_base.h"

#include <cstdlib>
#include <string>

#include "modules/support/socket_status.h"

namespace {

bool IsDottedQuad(const CqemNetString& host) {
  const auto parts = host.Split('.', true);
  if (parts.Count() != 4) return false;
  for (const CqemNetString& part : parts) {
    if (part.GetLength() < 1 || part.GetLength() > 3) return false;
    for (const char ch : part.Str()) {
      if (ch < '0' || ch > '9') return false;
    }
    // The part has at most three digits here, so atoi sees no more than 999 and cannot overflow.
    if (std::atoi(part.GetText()) > 255) return false;
  }
  return true;
}

}  // namespace

CqemSocketBase::~CqemSocketBase() {
  if (m_nState == 1) (void)Close();
}

bool CqemSocketBase::IsDottedAddress(const char* host) { return IsDottedQuad(CqemNetString(host)); }

// A dotted address is returned without a lookup. A null host becomes the empty text and goes to
// the lookup like any name.
CqemNetString CqemSocketBase::Resolve(const char* host) {
  const CqemNetString text(host);
  if (IsDottedQuad(text)) return text;
  std::string dotted;
  if (!platform::ResolveIPv4(text.GetText(), dotted)) return {};
  return CqemNetString(dotted.c_str());
}

// The host must not point into this object's own m_host, which Close empties before the name is
// resolved. Host, address and port are stored only once the connection stands, so a failed attempt
// leaves them empty.
DWORD CqemSocketBase::Connect(const char* host, WORD port) {
  if (m_nState == 1) (void)Close();
  if (!platform::SocketStartup(0x0002)) return QEM_SOCK_E_STARTUP;
  const CqemNetString address = Resolve(host);
  if (address.IsEmpty()) return QEM_SOCK_E_RESOLVE;
  m_socket = platform::SocketCreateTcp();
  if (m_socket == INVALID_SOCKET) return QEM_SOCK_E_FAILURE;
  if (!platform::SocketConnect(m_socket, address.GetText(), port, kConnectTimeoutMs)) {
    (void)platform::SocketClose(m_socket);
    // Keeps the closed handle from being used again.
    m_socket = INVALID_SOCKET;
    return QEM_SOCK_E_FAILURE;
  }
  m_address = address;
  m_host = CqemNetString(host);
  m_wPort = port;
  m_nState = 1;
  return QEM_SOCK_OK;
}

// The fields are reset even when the close fails, so a second call answers not connected and does
// not close the same handle twice.
DWORD CqemSocketBase::Close() {
  if (m_nState != 1) return QEM_SOCK_E_NOT_CONNECTED;
  const bool closed = platform::SocketClose(m_socket);
  m_socket = INVALID_SOCKET;
  m_host = CqemNetString();
  m_address = CqemNetString();
  m_wPort = 0;
  m_nState = 0;
  return closed ? QEM_SOCK_OK : QEM_SOCK_E_FAILURE;
}

DWORD CqemSocketBase::WaitReady(bool forWrite, const TIMEVAL* timeout) {
  if (m_nState != 1) return QEM_SOCK_E_NOT_CONNECTED;
  // A time-out and a failed wait give the same status; the caller cannot tell them apart.
  return platform::SocketWait(m_socket, forWrite, timeout) == 1 ? QEM_SOCK_OK : QEM_SOCK_E_FAILURE;
}

DWORD CqemSocketBase::ReceiveInto(CqemNetBuffer& buffer, int size, const TIMEVAL* timeout,
                                  int* count) {
  // Cleared first, so every early return leaves a count of 0.
  if (count) *count = 0;
  // With a buffer of 4096 bytes, a size of -1 or 5000 becomes 4096, so a receive cannot run past
  // the buffer.
  if (size < 0 || static_cast<DWORD>(size) > buffer.GetSize())
    size = static_cast<int>(buffer.GetSize());
  if (const DWORD rc = WaitReady(false, timeout); rc != QEM_SOCK_OK) return rc;
  const int got = platform::SocketReceive(m_socket, buffer.GetData(), size);
  if (got < 0) return QEM_SOCK_E_FAILURE;
  // Zero bytes after a successful wait mean that the peer has ended the stream. With the state at
  // 0, later calls answer not connected.
  if (got == 0) {
    m_nState = 0;
    return QEM_SOCK_E_CLOSED;
  }
  if (count) *count = got;
  return QEM_SOCK_OK;
}

DWORD CqemSocketBase::Receive(BYTE* bytes, int size, const TIMEVAL* timeout, int* count) {
  if (count) *count = 0;
  // The room behind bytes is not known here, so the size must be positive and is taken as given,
  // unlike the fitted size in ReceiveInto.
  if (!bytes || size <= 0) return QEM_SOCK_E_FAILURE;
  if (const DWORD rc = WaitReady(false, timeout); rc != QEM_SOCK_OK) return rc;
  const int got = platform::SocketReceive(m_socket, bytes, size);
  if (got <= 0) {
    m_nState = 0;
    return QEM_SOCK_E_CLOSED;
  }
  if (count) *count = got;
  return QEM_SOCK_OK;
}

DWORD CqemSocketBase::SendText(const char* bytes, int length, const TIMEVAL* timeout) {
  // A null text gets length 0 and is turned down after the wait.
  if (length < 0) length = static_cast<int>(CqemNetTextLength(bytes));
  if (const DWORD rc = WaitReady(true, timeout); rc != QEM_SOCK_OK) return rc;
  if (length == 0 || !bytes) return QEM_SOCK_E_FAILURE;  // a send of nothing gives 0 bytes sent
  return platform::SocketSend(m_socket, bytes, length) > 0 ? QEM_SOCK_OK : QEM_SOCK_E_FAILURE;
}

DWORD CqemSocketBase::Send(const CqemNetString& text, int length, const TIMEVAL* timeout) {
  // A length beyond the text is cut to it, so no bytes behind the text are sent.
  if (length < 0 || static_cast<DWORD>(length) > text.GetLength())
    length = static_cast<int>(text.GetLength());
  return SendText(text.GetText(), length, timeout);
}

// Count and status share the return value, so callers must compare with QEM_SOCK_E_FAILURE before
// using it as a count.
DWORD CqemSocketBase::BytesAvailable() {
  if (m_nState != 1) return QEM_SOCK_E_FAILURE;
  const LONG count = platform::SocketBytesAvailable(m_socket);
  return count < 0 ? QEM_SOCK_E_FAILURE : static_cast<DWORD>(count);
}
