// Unix stream sockets: connect and listen with peer checks, writes that wait for room.
#include "platform/automation/internal/socket_io.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os/folders.h"
#include "platform/os/win_errors.h"
#include "platform/ui/wait_set.h"

namespace platform::automation {
namespace {

// A path deeper than sun_path holds is reached through folder, a descriptor of its folder kept
// open until the address was used.
bool PeerIsSameUser(int fd, DWORD* peerPid) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  if (cred.uid != geteuid()) return false;
  if (peerPid) *peerPid = static_cast<DWORD>(cred.pid);
  return true;
}

}  // namespace

ConnectResult ConnectUnix(const std::string& path, UniqueFd& out, DWORD* peerPid) {
  sockaddr_un address{};
  UniqueFd folder;
  if (!RuntimeSocketAddress(path, address, folder)) return ConnectResult::Failed;
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return ConnectResult::Failed;
  for (int attempt = 0;; ++attempt) {
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    // A full backlog answers EAGAIN on a non-blocking Unix socket: the listener is busy, not gone.
    if (errno == EAGAIN && attempt < 1000) {
      usleep(1000);
      continue;
    }
    if (errno == ENOENT || errno == ECONNREFUSED) return ConnectResult::NoListener;
    return errno == EACCES ? ConnectResult::Denied : ConnectResult::Failed;
  }
  if (!PeerIsSameUser(fd.Get(), peerPid)) return ConnectResult::Denied;
  out = std::move(fd);
  return ConnectResult::Connected;
}

HRESULT ListenUnix(const std::string& path, UniqueFd& out) {
  sockaddr_un address{};
  UniqueFd folder;
  if (!RuntimeSocketAddress(path, address, folder)) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return E_OUTOFMEMORY;
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return errno == EADDRINUSE ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : E_ACCESSDENIED;
  if (chmod(path.c_str(), 0600) != 0 || listen(fd.Get(), 64) != 0) {
    unlink(path.c_str());
    return E_ACCESSDENIED;
  }
  out = std::move(fd);
  return S_OK;
}

bool AcceptUnix(int listener, UniqueFd& out, DWORD* peerPid) {
  for (;;) {
    UniqueFd fd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return false;
    }
    if (!PeerIsSameUser(fd.Get(), peerPid)) continue;  // another user: closed unread
    out = std::move(fd);
    return true;
  }
}

// send and recv as the system calls themselves: the C library's wrappers are cancellation
// points, which costs them a pair of calls each time, and no thread of ours is ever cancelled.
// Errors come back as the wrappers give them: -1 with errno set.
namespace {
ssize_t SendNow(int fd, const void* data, std::size_t size, int flags) {
  return syscall(SYS_sendto, fd, data, size, flags, nullptr, 0);
}
}  // namespace

ssize_t ReceiveNow(int fd, BYTE* buffer, std::size_t size) {
  return syscall(SYS_recvfrom, fd, buffer, size, MSG_DONTWAIT, nullptr, nullptr);
}

bool WriteAll(int fd, const BYTE* bytes, std::size_t size, std::chrono::milliseconds stallLimit) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = SendNow(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const platform::ui::UnwatchedWait unwatched;
      const int ready = poll(&p, 1, static_cast<int>(stallLimit.count()));
      if (ready > 0 && !(p.revents & (POLLERR | POLLHUP))) continue;
      if (ready < 0 && errno == EINTR) continue;
    }
    return false;
  }
  return true;
}

int MakeEventFd() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void SignalEventFd(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(fd, &one, sizeof one);
}

void DrainEventFd(int fd) {
  std::uint64_t value;
  [[maybe_unused]] auto n = read(fd, &value, sizeof value);
}

}  // namespace platform::automation
