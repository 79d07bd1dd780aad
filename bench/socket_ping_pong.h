// The plain Unix-socket ping-pong that cross-process round trips are set beside: a child
// process (this program run with kSocketEchoFlag) echoes fixed-size messages over a socket pair,
// one blocking read and one write per message, so a trip costs two wake-ups and four calls.
//
// With kSocketEchoEpollFlag both ends wait as a thread that also watches other descriptors must:
// in epoll_wait, then read what came without blocking (six calls a trip). It shows what such a
// wait costs of itself.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

extern char** environ;

namespace qem::bench {

inline constexpr const char* kSocketEchoFlag = "--socket-echo";
inline constexpr const char* kSocketEchoEpollFlag = "--socket-echo-epoll";
// About one message frame of ours (a 56-byte header) rounded up.
inline constexpr std::size_t kPingSize = 64;
inline constexpr int kEchoFd = 3;  // the child's end of the pair

inline bool ReadFully(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

inline bool WriteFully(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// An epoll set watching fd; -1 when none can be made.
inline int WatchReadable(int fd) {
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (epoll >= 0 && epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
    close(epoll);
    return -1;
  }
  return epoll;
}

// Reads size bytes, each part after epoll reported the descriptor readable.
inline bool ReadAfterWait(int epoll, int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    epoll_event event{};
    if (epoll_wait(epoll, &event, 1, -1) != 1) return false;
    const ssize_t n = recv(fd, data + done, size - done, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return true;
}

// The child's main: echoes until the other end closes.
inline int RunSocketEcho(bool epollWait = false) {
  char message[kPingSize];
  const int epoll = epollWait ? WatchReadable(kEchoFd) : -1;
  if (epollWait && epoll < 0) return 1;
  while (epollWait ? ReadAfterWait(epoll, kEchoFd, message, sizeof message)
                   : ReadFully(kEchoFd, message, sizeof message))
    if (!WriteFully(kEchoFd, message, sizeof message)) break;
  return 0;
}

class SocketEchoPeer {
 public:
  SocketEchoPeer() = default;
  SocketEchoPeer(const SocketEchoPeer&) = delete;
  SocketEchoPeer& operator=(const SocketEchoPeer&) = delete;
  ~SocketEchoPeer() {
    if (m_epoll >= 0) close(m_epoll);
    if (m_fd >= 0) close(m_fd);  // the child's read ends, and so does the child
    if (m_child > 0) waitpid(m_child, nullptr, 0);
  }

  // Starts /proc/self/exe with kSocketEchoFlag (kSocketEchoEpollFlag when epollWait, and this
  // end then waits in epoll too); false when it cannot.
  bool Start(char* argv0, bool epollWait = false) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // Moved above kEchoFd first: a dup2 onto itself would leave close-on-exec set.
    const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, kEchoFd + 1);
    close(pair[1]);
    if (childEnd < 0) {
      close(pair[0]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, kEchoFd);
    char self[] = "/proc/self/exe";
    char flag[32];
    std::strncpy(flag, epollWait ? kSocketEchoEpollFlag : kSocketEchoFlag, sizeof flag - 1);
    flag[sizeof flag - 1] = 0;
    char* args[] = {argv0, flag, nullptr};
    const int spawned = posix_spawn(&m_child, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(childEnd);
    if (spawned != 0) {
      m_child = -1;
      close(pair[0]);
      return false;
    }
    m_fd = pair[0];
    if (epollWait && (m_epoll = WatchReadable(m_fd)) < 0) return false;
    return RoundTrip();
  }

  // One message there and back.
  bool RoundTrip() {
    if (!WriteFully(m_fd, m_message, sizeof m_message)) return false;
    return m_epoll >= 0 ? ReadAfterWait(m_epoll, m_fd, m_message, sizeof m_message)
                        : ReadFully(m_fd, m_message, sizeof m_message);
  }
  pid_t Child() const { return m_child; }

 private:
  int m_fd = -1;
  int m_epoll = -1;
  pid_t m_child = -1;
  char m_message[kPingSize] = {};
};

}  // namespace qem::bench
