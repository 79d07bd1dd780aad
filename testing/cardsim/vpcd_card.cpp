// The vpcd client side of a simulated card: connect, frame, answer.
#include "testing/cardsim/vpcd_card.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace qem::cardsim {
namespace {

bool ReadAll(int fd, char* out, std::size_t n) {
  while (n) {
    // vpcd writes a frame's length and its bytes apart without TCP_NODELAY: a delayed ACK of the
    // length would hold the bytes back by the ACK timer (~40 ms a frame). The flag does not
    // stay set, so it is set before every read.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    const ssize_t got = recv(fd, out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool SendFrame(int fd, const std::string& bytes) {
  std::string frame;
  frame.push_back(static_cast<char>((bytes.size() >> 8) & 0xFF));
  frame.push_back(static_cast<char>(bytes.size() & 0xFF));
  frame += bytes;
  const char* at = frame.data();
  std::size_t left = frame.size();
  while (left) {
    const ssize_t sent = send(fd, at, left, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    left -= static_cast<std::size_t>(sent);
  }
  return true;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // one small frame per answer
  return fd;
}

}  // namespace

VpcdCard::~VpcdCard() { Remove(); }

void VpcdCard::Insert(std::chrono::milliseconds timeout) {
  if (IsInserted()) return;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int fd = -1;
  while ((fd = Connect(m_port)) < 0) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("vpcd does not listen on port " + std::to_string(m_port));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_fd = fd;
  m_thread = std::thread([this, fd] { Serve(fd); });
}

void VpcdCard::Remove() noexcept {
  const int fd = m_fd.exchange(-1);
  if (fd >= 0) shutdown(fd, SHUT_RDWR);  // wakes the serving thread
  if (m_thread.joinable()) m_thread.join();
  if (fd >= 0) close(fd);
}

void VpcdCard::Serve(int fd) noexcept {
  try {
    for (;;) {
      unsigned char header[2];
      if (!ReadAll(fd, reinterpret_cast<char*>(header), 2)) return;
      std::string frame(static_cast<std::size_t>(header[0] << 8 | header[1]), '\0');
      if (!frame.empty() && !ReadAll(fd, frame.data(), frame.size())) return;
      if (frame.size() == 1) {
        switch (static_cast<unsigned char>(frame[0])) {
          case 0:
            m_engine.PowerOff();
            break;
          case 1:
            m_engine.PowerOn();
            break;
          case 2:
            m_engine.Reset();
            break;
          case 4:
            if (!SendFrame(fd, m_engine.Atr())) return;
            break;
          default:
            break;
        }
        continue;
      }
      if (!SendFrame(fd, m_engine.Transmit(frame))) return;
    }
  } catch (...) {
    // A failure inside the engine ends the connection: to vpcd the card was pulled. Shut down
    // here, as vpcd waits for the answer until it sees the connection end; Remove() closes it.
    shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace qem::cardsim
