// The local stream pair over socketpair.
#include "platform/os/stream_pair.h"

#include <sys/socket.h>

namespace platform {

// Moves bytes between two connected local descriptors; a send or receive may handle fewer bytes
// than asked, and EndStream stops the traffic but leaves the descriptors open for their owner to
// close.
bool MakeStreamPair(int (&ends)[2]) noexcept {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) return true;
  ends[0] = ends[1] = -1;
  return false;
}

long SendSome(int fd, const void* data, std::size_t size) noexcept {
  return static_cast<long>(send(fd, data, size, MSG_NOSIGNAL));
}

bool EndStream(int fd) noexcept { return shutdown(fd, SHUT_RDWR) == 0; }

long ReceiveSome(int fd, void* buffer, std::size_t size) noexcept {
  return static_cast<long>(recv(fd, buffer, size, 0));
}

}  // namespace platform
