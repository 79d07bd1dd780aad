// The descriptor owner's close.
#include "platform/os/unique_fd.h"

#include <unistd.h>

namespace platform {

void UniqueFd::Reset(int fd) {
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
}

}  // namespace platform
