// Scripted loopback peer: one thread accepting connections and running the test's script.
#include "modules/support/tests/loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace qem::testing {
namespace {

// Limits a single wait, not a whole operation: a client that sends in small pieces gets a new five
// seconds for each piece.
constexpr int kWaitMs = 5000;

// Accepts -1 for a descriptor that was never opened, so error paths can pass whatever they have.
void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

// A stop signal wins over waiting data. A hangup also counts as readable; the recv that follows
// then reports the close.
bool PeerConnection::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
  for (;;) {
    const int rc = poll(fds, 2, kWaitMs);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 && !fds[1].revents && fds[0].revents;
  }
}

std::string PeerConnection::ReadHead() {
  // Starts with what an earlier read took beyond its head, so a second request that arrived in the
  // same packet is not lost.
  std::string head = std::move(m_pending);
  m_pending.clear();
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!WaitReadable(m_fd)) return {};
    const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    head.append(buffer, static_cast<std::size_t>(got));
  }
  // The + 4 keeps the blank line in the head. What follows it goes to m_pending, for the next
  // ReadHead or for Relay.
  const std::size_t end = head.find("\r\n\r\n") + 4;
  m_pending = head.substr(end);
  head.resize(end);
  return head;
}

void PeerConnection::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to a
    // closed connection into an error return; otherwise SIGPIPE could end the test process.
    const ssize_t sent = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    done += static_cast<std::size_t>(sent);
  }
}

void PeerConnection::WaitForClose() {
  char buffer[1024];
  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    // No time limit here: the wait ends when the client closes or the destructor signals the stop
    // pipe.
    const int rc = poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0 || fds[1].revents) return;
    if (recv(m_fd, buffer, sizeof buffer, 0) <= 0) return;
  }
}

void PeerConnection::Relay(int port) {
  const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (target < 0 || connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    CloseFd(target);
    return;
  }
  // A client may send its first tunnel bytes together with the CONNECT head. ReadHead has already
  // taken those from the socket, so they must be passed on before the loop reads anything newer.
  if (!m_pending.empty()) {
    (void)send(target, m_pending.data(), m_pending.size(), MSG_NOSIGNAL);
    m_pending.clear();
  }
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{m_fd, POLLIN, 0}, {target, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    // A tunnel may be idle for ten seconds, twice the usual wait, before it is dropped.
    const int rc = poll(fds, 3, kWaitMs * 2);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || fds[2].revents) break;
    bool closed = false;
    // Covers the client and the target; the third entry is the stop pipe, checked above. Each
    // chunk is written out completely before the shared buffer is filled again.
    for (int i = 0; i < 2 && !closed; ++i) {
      if (!fds[i].revents) continue;
      const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, 0);
      // The end of either direction ends the whole tunnel; a connection closed on one side only is
      // not kept half open.
      if (got <= 0) {
        closed = true;
        break;
      }
      const int to = i == 0 ? target : m_fd;
      for (ssize_t done = 0; done < got;) {
        const ssize_t sent =
            send(to, buffer + done, static_cast<std::size_t>(got - done), MSG_NOSIGNAL);
        if (sent <= 0) {
          closed = true;
          break;
        }
        done += sent;
      }
    }
    if (closed) break;
  }
  CloseFd(target);
}

// Held on the heap by LoopbackPeer, so the thread can work with a fixed address. The thread is
// joined before this is freed.
struct LoopbackPeer::State {
  Script script;
  int listener = -1;
  int stopRead = -1;
  int stopWrite = -1;
  int port = 0;
  // Atomic because the peer's thread counts while the test's thread may read it through
  // connections().
  std::atomic<int> connections{0};
  std::thread thread;

  void Run() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stopRead, POLLIN, 0}};
      const int rc = poll(fds, 2, -1);
      if (rc < 0 && errno == EINTR) continue;
      // The stop byte is never read from the pipe, so it stays visible: it first ends a wait
      // inside a running script and then ends this loop.
      if (rc < 0 || fds[1].revents) return;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      PeerConnection connection(client, stopRead);
      // The first connection gets index 0. It is counted before its script runs, so connections()
      // includes the one being served.
      const int index = connections++;
      // An exception that left the thread function would end the whole process. Here it ends only
      // this connection, and the next one is accepted.
      try {
        script(connection, index);
      } catch (...) {}
      CloseFd(client);
    }
  }
};

LoopbackPeer::LoopbackPeer(Script script) : m_state(std::make_unique<State>()) {
  m_state->script = std::move(script);
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  m_state->stopRead = stop[0];
  m_state->stopWrite = stop[1];
  m_state->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in address is still 0, so bind picks a free one; getsockname then overwrites address
  // with the port chosen.
  socklen_t length = sizeof address;
  if (m_state->listener < 0 ||
      bind(m_state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_state->listener, 16) != 0 ||
      getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when the constructor throws, so the descriptors are closed by
    // hand.
    CloseFd(m_state->listener);
    CloseFd(m_state->stopRead);
    CloseFd(m_state->stopWrite);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  m_state->port = ntohs(address.sin_port);
  // Started last, when the script, descriptors and port are set, because Run uses them at once and
  // without a lock.
  m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
}

LoopbackPeer::~LoopbackPeer() {
  const char stop = 'x';
  // The order matters: wake the thread, join it, and only then close the descriptors it polls. If
  // they were closed earlier, their numbers could be reused while the thread still waits on them.
  while (write(m_state->stopWrite, &stop, 1) < 0 && errno == EINTR) {}
  m_state->thread.join();
  CloseFd(m_state->listener);
  CloseFd(m_state->stopRead);
  CloseFd(m_state->stopWrite);
}

int LoopbackPeer::port() const { return m_state->port; }

int LoopbackPeer::connections() const { return m_state->connections.load(); }

LoopbackPeer::Script ProxyScript(std::string challenge, std::string expectedAuthorization) {
  // Both texts are captured by copy, since the script runs long after this function has returned.
  return [challenge, expectedAuthorization](PeerConnection& peer, int) {
    const std::string head = peer.ReadHead();
    const int target = ConnectTargetPort(head);
    // A request other than CONNECT gets no answer; returning closes the connection.
    if (target == 0) return;
    // HeaderValue gives "" for a missing header, so an empty expectation matches a request without
    // credentials, and one that sends some is refused.
    if (HeaderValue(head, "Proxy-Authorization") != expectedAuthorization) {
      peer.Send("HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge +
                "\r\n\r\n");
      return;
    }
    peer.Send("HTTP/1.0 200 Connection established\r\n\r\n");
    peer.Relay(target);
  };
}

int ConnectTargetPort(const std::string& head) {
  if (head.rfind("CONNECT ", 0) != 0) return 0;
  const std::size_t space = head.find(' ', 8);
  const std::size_t colon = head.rfind(':', space);
  if (space == std::string::npos || colon == std::string::npos || colon < 8) return 0;
  return std::atoi(head.substr(colon + 1, space - colon - 1).c_str());
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  // Begins at the end of the request line, which is thereby never taken for a header. In each
  // round from points at the line break before the line to be examined.
  std::size_t from = head.find("\r\n");
  while (from != std::string::npos && from + 2 < head.size()) {
    const std::size_t start = from + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    const std::size_t colon = line.find(':');
    // The lengths are compared first, so the character comparison cannot run past the end of the
    // line.
    if (colon != std::string::npos && colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      std::string value = line.substr(colon + 1);
      // For a value of blanks only the search finds nothing, and erase then clears the whole
      // value. The first matching header wins.
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    from = end;
  }
  return {};
}

}  // namespace qem::testing
