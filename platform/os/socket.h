// IPv4 TCP client sockets with Winsock's meaning: socket handles, waits bounded by a time value,
// whole sends, single receives, name lookup.
//
// The functions take Winsock's roles under their own names (POSIX already owns socket, send,
// recv, select). They never raise SIGPIPE and never throw; failures set the last error.
#pragma once

#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

using SOCKET = UINT_PTR;
// Winsock error codes the socket functions leave as the last error (others map from errno).
#define WSAENOTSOCK 10038L
#define WSAECONNRESET 10054L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTUNREACH 10065L
#define WSAVERNOTSUPPORTED 10092L
#define WSAHOST_NOT_FOUND 11001L

inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);

// Winsock's TIMEVAL: a wait of seconds plus microseconds. A null TIMEVAL* waits without limit.
struct TIMEVAL {
  LONG tv_sec;
  LONG tv_usec;
};

namespace platform {

// What WSAStartup does for the version asked for: true for 2.0 and later (POSIX sockets need
// no start-up), false with WSAVERNOTSUPPORTED (10092) for anything older.
QEM_PLATFORM_API bool SocketStartup(WORD version) noexcept;

// A new blocking IPv4 stream socket (close-on-exec), or INVALID_SOCKET with the last error.
QEM_PLATFORM_API SOCKET SocketCreateTcp() noexcept;

// Connects to a dotted IPv4 address. Waits at most timeoutMs (0: without limit) for the peer to
// accept; a refused, unreachable or timed-out connect gives false with the last error
// (WSAECONNREFUSED 10061, WSAETIMEDOUT 10060, ...). The socket stays blocking afterwards.
QEM_PLATFORM_API bool SocketConnect(SOCKET socket, const char* dottedAddress, WORD port,
                                    DWORD timeoutMs) noexcept;

// Shuts both directions of a connected socket from any thread: a wait or receive blocked on it
// returns at once (the peer's end is seen). false with the last error when it is not open.
QEM_PLATFORM_API bool SocketShutdown(SOCKET socket) noexcept;

// Closes the socket; false with the last error for a socket that is not open.
QEM_PLATFORM_API bool SocketClose(SOCKET socket) noexcept;

// Waits until the socket can be read (forWrite false) or written, or has an error or hang-up
// (which the next receive or send reports). 1 ready, 0 the time-out passed, -1 failure.
QEM_PLATFORM_API int SocketWait(SOCKET socket, bool forWrite, const TIMEVAL* timeout) noexcept;

// One receive of at most size bytes: the count, 0 when the peer has closed, -1 on failure
// (including the limit of SocketSetIoTimeout passing).
QEM_PLATFORM_API int SocketReceive(SOCKET socket, void* buffer, int size) noexcept;

// Sends all length bytes (as a blocking Winsock send does): length, or -1 on failure.
QEM_PLATFORM_API int SocketSend(SOCKET socket, const void* bytes, int length) noexcept;

// The bytes that can be received without waiting (FIONREAD), or -1 on failure.
QEM_PLATFORM_API LONG SocketBytesAvailable(SOCKET socket) noexcept;

// Bounds every later blocking read and write on the socket to timeoutMs (0: without limit).
// For code that reads and writes the descriptor itself (a TLS library).
QEM_PLATFORM_API bool SocketSetIoTimeout(SOCKET socket, DWORD timeoutMs) noexcept;

// The descriptor behind the socket, for a TLS library that takes one.
QEM_PLATFORM_API int SocketDescriptor(SOCKET socket) noexcept;

// The first IPv4 address of a host name as dotted text (gethostbyname's role), or false with
// WSAHOST_NOT_FOUND (11001).
QEM_PLATFORM_API bool ResolveIPv4(const char* host, std::string& dottedAddress) noexcept;

// While alive, a write by this thread to a socket whose peer has gone gives EPIPE instead of
// raising SIGPIPE: for code that writes sockets through a library that uses write(). The
// signal is blocked for the thread and a SIGPIPE raised meanwhile is taken away at the end.
class QEM_PLATFORM_API SigpipeBlock final {
 public:
  SigpipeBlock() noexcept;
  ~SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  bool m_bWasPending = false;  // a SIGPIPE was already pending: it stays
  bool m_bWasBlocked = false;  // the thread had it blocked: the mask stays
};

}  // namespace platform
