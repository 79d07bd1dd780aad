// The system's random source (getrandom).
#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

// Asks getrandom again for whatever part is still missing, since one call may deliver fewer bytes
// than requested; a length of zero succeeds without any call.
bool FillRandom(void* out, std::size_t length, bool nonBlocking) noexcept {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  while (filled < length) {
    const ssize_t got = getrandom(bytes + filled, length - filled, nonBlocking ? GRND_NONBLOCK : 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
