// IPv4 TCP client sockets on POSIX sockets, with Winsock's roles and error codes.
#include "platform/os/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/os/fault.h"
#include "platform/os/last_error.h"

namespace {

// Wraps POSIX socket calls behind SOCKET values that are plain descriptors, and turns errno values
// into Winsock codes in the thread's last error. A client resolves a name, creates a socket,
// connects it, then waits, sends and receives, and closes it at the end. IsDescriptor screens the
// handle before Fd narrows it to int, and the timed waits in connect and SocketWait share PollOne.
// SigpipeBlock stands apart: it guards a scope in which other code writes to sockets.
DWORD WinsockError(int err) noexcept {
  switch (err) {
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ETIMEDOUT:
    case EAGAIN:
      return WSAETIMEDOUT;  // SO_RCVTIMEO / SO_SNDTIMEO passed
    case ECONNRESET:
    case EPIPE:
      return WSAECONNRESET;
    case EHOSTUNREACH:
    case ENETUNREACH:
      return WSAEHOSTUNREACH;
    case EBADF:
    case ENOTSOCK:
      return WSAENOTSOCK;
    default:
      return platform::Win32ErrorFromErrno(err);
  }
}

void SetSocketError(int err) noexcept { SetLastError(WinsockError(err)); }

// The upper bound keeps the cast in Fd lossless: a wider value would otherwise be cut down to the
// number of some unrelated open descriptor.
bool IsDescriptor(SOCKET socket) noexcept {
  return socket != INVALID_SOCKET && socket <= static_cast<SOCKET>(INT_MAX);
}

int Fd(SOCKET socket) noexcept { return static_cast<int>(socket); }

// Milliseconds of a TIMEVAL for poll: -1 without limit, clipped to what poll takes.
int PollMilliseconds(const TIMEVAL* timeout) noexcept {
  // A null pointer becomes poll's -1, which waits without limit. 1 s and 500000 us give 1500;
  // 3000000 s give 3000000000, which is clipped to INT_MAX. The widening comes before the
  // multiplication so that the product cannot overflow.
  if (!timeout) return -1;
  const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
  if (ms <= 0) return 0;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// poll that continues after a signal with the time that is left.
int PollOne(int fd, short events, int timeoutMs) noexcept {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so repeated signals cannot stretch the wait. It has no meaning for
  // a negative timeoutMs, which is passed to poll unchanged on each retry.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready == 0) return 0;
    if (ready > 0) {
      // poll reports a descriptor that is not open as a ready entry with POLLNVAL, so it is turned
      // into an EBADF failure here. Errors and hang-ups still count as ready.
      if (!(entry.revents & POLLNVAL)) return 1;
      errno = EBADF;
      return -1;
    }
    if (errno != EINTR) return -1;
    if (timeoutMs > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace

namespace platform {

bool SocketStartup(WORD version) noexcept {
  // MAKEWORD(major, minor): the low byte is the major version.
  if ((version & 0xFF) >= 2) return true;
  SetLastError(WSAVERNOTSUPPORTED);
  return false;
}

SOCKET SocketCreateTcp() noexcept {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetSocketError(errno);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(fd);
}

// Makes the socket non-blocking for the duration of the connect, because only then can the wait
// for the peer be bounded with poll. On failure the descriptor stays open, and closing it is still
// up to the caller.
bool SocketConnect(SOCKET socket, const char* dottedAddress, WORD port, DWORD timeoutMs) noexcept {
  if (!IsDescriptor(socket)) {
    SetLastError(WSAENOTSOCK);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (!dottedAddress || inet_pton(AF_INET, dottedAddress, &address.sin_addr) != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const int fd = Fd(socket);
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    SetSocketError(errno);
    return false;
  }
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    err = errno;
    // A connect interrupted by a signal goes on in the background, so EINTR is waited for like
    // EINPROGRESS instead of calling connect again.
    if (err == EINPROGRESS || err == EINTR) {
      const int ready = PollOne(
          fd, POLLOUT,
          timeoutMs == 0 ? -1 : static_cast<int>(timeoutMs > INT_MAX ? INT_MAX : timeoutMs));
      if (ready == 0) {
        err = ETIMEDOUT;
      } else if (ready < 0) {
        // The fallback keeps err non-zero, since a zero here would be taken for a successful
        // connect below.
        err = errno ? errno : EBADF;
      } else {
        // Being writable only means that the attempt has ended. SO_ERROR holds its outcome and
        // replaces the EINPROGRESS in err: 0 for a connection, or for example ECONNREFUSED, which
        // becomes WSAECONNREFUSED.
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      }
    }
  }
  // Restored on success and failure alike, before the result is looked at. The outcome is already
  // in err, so a change of errno here does no harm.
  fcntl(fd, F_SETFL, flags);
  if (err != 0) {
    SetSocketError(err);
    return false;
  }
  return true;
}

bool SocketShutdown(SOCKET socket) noexcept {
  if (!IsDescriptor(socket) || ::shutdown(Fd(socket), SHUT_RDWR) != 0) {
    // With a bad handle shutdown was not called and errno is stale, so EBADF is used, which ends
    // up as WSAENOTSOCK.
    SetSocketError(IsDescriptor(socket) ? errno : EBADF);
    return false;
  }
  return true;
}

bool SocketClose(SOCKET socket) noexcept {
  // close is not repeated after EINTR: Linux has released the number by then, and a second call
  // could close a descriptor that another thread has just opened.
  if (!IsDescriptor(socket) || ::close(Fd(socket)) != 0) {
    SetSocketError(IsDescriptor(socket) ? errno : EBADF);
    return false;
  }
  return true;
}

int SocketWait(SOCKET socket, bool forWrite, const TIMEVAL* timeout) noexcept {
  if (!IsDescriptor(socket)) {
    SetLastError(WSAENOTSOCK);
    return -1;
  }
  const int rc = PollOne(Fd(socket), forWrite ? POLLOUT : POLLIN, PollMilliseconds(timeout));
  if (rc < 0) SetSocketError(errno ? errno : EBADF);
  // A time-out also sets the last error, so 0 and -1 both leave a code behind; a result of 1
  // leaves the last error untouched.
  if (rc == 0) SetLastError(WSAETIMEDOUT);
  return rc;
}

int SocketReceive(SOCKET socket, void* buffer, int size) noexcept {
  if (!IsDescriptor(socket) || !buffer || size < 0) {
    SetLastError(IsDescriptor(socket) ? ERROR_INVALID_PARAMETER : WSAENOTSOCK);
    return -1;
  }
  for (;;) {
    const ssize_t got = ::recv(Fd(socket), buffer, static_cast<size_t>(size), 0);
    if (got >= 0) return static_cast<int>(got);
    // A signal before data arrives restarts the receive. A passed SO_RCVTIMEO gives EAGAIN instead
    // and leaves as WSAETIMEDOUT.
    if (errno == EINTR) continue;
    SetSocketError(errno);
    return -1;
  }
}

int SocketSend(SOCKET socket, const void* bytes, int length) noexcept {
  // A null pointer is accepted together with length 0; the loop is then skipped and the result is
  // 0.
  if (!IsDescriptor(socket) || (!bytes && length > 0) || length < 0) {
    SetLastError(IsDescriptor(socket) ? ERROR_INVALID_PARAMETER : WSAENOTSOCK);
    return -1;
  }
  const char* next = static_cast<const char*>(bytes);
  int left = length;
  // send may take only a part: if 4096 of 10000 bytes go out, next moves on by 4096 and 5904 are
  // left. A failure after that still gives -1, so the caller does not learn how much was sent.
  while (left > 0) {
    const ssize_t sent = ::send(Fd(socket), next, static_cast<size_t>(left), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A result of 0 is treated as a lost connection, because going on without progress could loop
    // for ever.
    if (sent <= 0) {
      SetSocketError(sent < 0 ? errno : ECONNRESET);
      return -1;
    }
    next += sent;
    left -= static_cast<int>(sent);
  }
  return length;
}

LONG SocketBytesAvailable(SOCKET socket) noexcept {
  int count = 0;
  if (!IsDescriptor(socket) || ioctl(Fd(socket), FIONREAD, &count) != 0) {
    SetSocketError(IsDescriptor(socket) ? errno : EBADF);
    return -1;
  }
  return count;
}

bool SocketSetIoTimeout(SOCKET socket, DWORD timeoutMs) noexcept {
  if (!IsDescriptor(socket)) {
    SetLastError(WSAENOTSOCK);
    return false;
  }
  timeval limit{};
  // 2500 ms become 2 s and 500000 us. For 0 both fields are 0, which the socket options take as no
  // limit.
  limit.tv_sec = static_cast<time_t>(timeoutMs / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
  if (setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      setsockopt(Fd(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
    SetSocketError(errno);
    return false;
  }
  return true;
}

int SocketDescriptor(SOCKET socket) noexcept { return IsDescriptor(socket) ? Fd(socket) : -1; }

bool ResolveIPv4(const char* host, std::string& dottedAddress) noexcept {
  // Cleared first, so that the early failures leave an empty string and not an older address.
  dottedAddress.clear();
  if (!host || !*host) {
    SetLastError(WSAHOST_NOT_FOUND);
    return false;
  }
  addrinfo hints{};
  // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
    SetLastError(WSAHOST_NOT_FOUND);
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  // The address is already copied into text, so the list can be freed here, once for both
  // outcomes.
  freeaddrinfo(found);
  if (!ok) {
    SetLastError(WSAHOST_NOT_FOUND);
    return false;
  }
  // The assignment may allocate and throw, which would end the program if it left this noexcept
  // function.
  try {
    dottedAddress = text;
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return false;
  }
  return true;
}

// Records the state before changing it, so that the destructor undoes only what this object did.
// Inside another SigpipeBlock the signal is already blocked, and the inner one leaves the mask
// alone. The mask belongs to the thread, so construction and destruction must happen on the same
// one.
SigpipeBlock::SigpipeBlock() noexcept {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  sigemptyset(&old);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  m_bWasBlocked = sigismember(&old, SIGPIPE) == 1;
}

SigpipeBlock::~SigpipeBlock() {
  if (!m_bWasPending) {
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    const timespec none{0, 0};
    // The zero time-out makes this a poll that takes pending SIGPIPEs until none is left. It must
    // come before the unblocking below, which would otherwise deliver the signal.
    while (sigtimedwait(&only, nullptr, &none) == SIGPIPE) {}
  }
  if (!m_bWasBlocked) {
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  }
}

}  // namespace platform
