// Owner of a file descriptor, closed once when the owner goes; shared by the platform libraries.
#pragma once

#include <utility>

#include "platform/os/export.h"

namespace platform {

class QEM_PLATFORM_API UniqueFd final {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(m_fd, -1); }
  // Closes the descriptor held (if any) and takes fd.
  void Reset(int fd = -1);

 private:
  int m_fd = -1;
};

}  // namespace platform
