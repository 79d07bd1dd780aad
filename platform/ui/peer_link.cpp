// The process's message socket, its connections to peers, and the socket thread.
#include "platform/ui/internal/peer_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/os/fault.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/ui/internal/process_identity.h"

namespace platform::ui {
namespace {

// The wire format: this header, then the payload. Peers are processes of one build on one
// machine, so fields travel in host order.
struct FrameHeader {
  DWORD size;  // header and payload
  WORD kind;
  WORD status;  // of a reply
  DWORD target;
  DWORD message;
  DWORD flags;
  DWORD reserved;
  ULONGLONG wParam;
  LONGLONG lParam;  // of a reply: the result
  ULONGLONG requestId;
  ULONGLONG dataTag;
};
static_assert(sizeof(FrameHeader) == 56);

constexpr std::size_t kMaxFrame = sizeof(FrameHeader) + (64u << 20);
constexpr auto kPostWriteLimit = std::chrono::seconds(1);
constexpr auto kReplyWriteLimit = std::chrono::seconds(5);
constexpr auto kConnectLimit = std::chrono::seconds(1);

std::string SocketPath(DWORD pid) { return RuntimeDir() + "msg-" + std::to_string(pid) + ".sock"; }

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The peer at the other end runs as this user (and, when expected is given, is that process).
bool PeerIsTrusted(int fd, DWORD expected) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  if (cred.uid != geteuid()) return false;
  return expected == 0 || static_cast<DWORD>(cred.pid) == expected;
}

std::vector<BYTE> BuildFrame(const FrameHeader& head, const std::vector<BYTE>& payload) {
  std::vector<BYTE> frame(sizeof head + payload.size());
  FrameHeader h = head;
  h.size = static_cast<DWORD>(frame.size());
  std::memcpy(frame.data(), &h, sizeof h);
  if (!payload.empty()) std::memcpy(frame.data() + sizeof h, payload.data(), payload.size());
  return frame;
}

class Connection final {
 public:
  Connection(UniqueFd fd, DWORD peer, bool outgoing)
      : m_fd(std::move(fd)), m_peer(peer), m_outgoing(outgoing) {}

  int Fd() const { return m_fd.Get(); }
  DWORD Peer() const { return m_peer; }
  bool Outgoing() const { return m_outgoing; }
  bool Broken() const { return m_broken.load(); }

  // Writes the whole frame by the deadline. A frame cut short would desynchronise the stream,
  // so a failure part-way breaks the connection.
  bool Write(const std::vector<BYTE>& frame, Clock::time_point deadline) {
    std::lock_guard lock(m_writeMutex);
    if (m_broken) return false;
    std::size_t done = 0;
    while (done < frame.size()) {
      const ssize_t n =
          send(m_fd.Get(), frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() > 0) {
          pollfd p{m_fd.Get(), POLLOUT, 0};
          poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
          continue;
        }
        if (done == 0) {
          SetLastError(ERROR_NOT_ENOUGH_QUOTA);
          return false;
        }
      }
      Break();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    return true;
  }

  void Break() {
    if (!m_broken.exchange(true)) shutdown(m_fd.Get(), SHUT_RDWR);
  }

  // The socket thread's alone: bytes read and not yet delivered; a post waiting for room in
  // its queue (the connection is then not read until there is room); the end of the stream
  // seen (the connection goes once what came before it is delivered).
  std::vector<BYTE> inbox;
  bool held = false;
  bool ended = false;

 private:
  UniqueFd m_fd;  // closed when the last holder lets go, so no thread writes to a reused number
  const DWORD m_peer;
  const bool m_outgoing;
  std::mutex m_writeMutex;
  std::atomic<bool> m_broken{false};
};

// Answers a request from a peer over the connection it came on.
class PeerReply final : public ReplySink {
 public:
  PeerReply(std::shared_ptr<Connection> connection, std::uint64_t requestId)
      : m_connection(std::move(connection)), m_requestId(requestId) {}
  void Deliver(LRESULT result, ReplyStatus status) noexcept override {
    try {
      FrameHeader head{};
      head.kind = static_cast<WORD>(FrameKind::Reply);
      head.status = static_cast<WORD>(status);
      head.lParam = result;
      head.requestId = m_requestId;
      m_connection->Write(BuildFrame(head, {}), Clock::now() + kReplyWriteLimit);
    } catch (...) {
      platform::NoteCaught(__func__);
      // out of memory: the peer's wait ends when it gives up or the connection closes
    }
  }

 private:
  std::shared_ptr<Connection> m_connection;
  std::uint64_t m_requestId;
};

struct Pending {
  std::weak_ptr<ThreadQueue> queue;
  Connection* connection;
};

class Link final {
 public:
  static Link& Get() {
    static Link* link = new Link;  // never destroyed: the socket thread runs until exit
    return *link;
  }

  bool StartListening();
  std::shared_ptr<Connection> ConnectionTo(DWORD pid);
  bool AddPending(std::uint64_t id, const std::shared_ptr<ThreadQueue>& queue, Connection* c) {
    std::lock_guard lock(m_mutex);
    m_pending[id] = Pending{queue, c};
    return true;
  }
  void ErasePending(std::uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_pending.erase(id);
  }
  void RetryHeld() {
    m_retryHeld.store(true);
    Wake();
  }
  void Watch(int fd, void (*onReadable)()) {
    {
      std::lock_guard lock(m_mutex);
      m_watchFd = fd;
      m_watchHandler = onReadable;
    }
    EnsureThread();
    Wake();
  }

 private:
  Link() = default;
  bool EnsureThread();
  void Wake() {
    const std::uint64_t one = 1;
    if (m_wake) [[maybe_unused]]
      auto n = write(m_wake.Get(), &one, sizeof one);
  }
  void Run();
  void Accept();
  // Reads what the connection has (when receive), then delivers whole frames in order.
  void Read(const std::shared_ptr<Connection>& connection, bool receive);
  // false when the frame must wait for room in its queue.
  bool HandleFrame(const std::shared_ptr<Connection>& connection, const FrameHeader& head,
                   std::vector<BYTE> payload);
  void Drop(const std::shared_ptr<Connection>& connection);

  std::mutex m_mutex;
  bool m_threadStarted = false;
  UniqueFd m_wake;
  UniqueFd m_listener;
  std::string m_socketPath;
  std::vector<std::shared_ptr<Connection>> m_connections;
  std::unordered_map<DWORD, std::shared_ptr<Connection>> m_outgoing;
  std::unordered_map<std::uint64_t, Pending> m_pending;
  int m_watchFd = -1;
  void (*m_watchHandler)() = nullptr;
  std::atomic<bool> m_retryHeld{false};
};

char g_socketPathAtExit[sizeof(sockaddr_un::sun_path)];

void UnlinkSocketAtExit() {
  if (g_socketPathAtExit[0]) unlink(g_socketPathAtExit);
}

// Sockets of processes that ended without removing theirs.
void RemoveStaleSockets(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* entry = readdir(d)) {
    unsigned long pid = 0;
    char tail[8] = {};
    if (std::sscanf(entry->d_name, "msg-%lu.%7s", &pid, tail) != 2 || std::strcmp(tail, "sock"))
      continue;
    if (pid != CurrentProcessId() && ProcessStartTime(static_cast<DWORD>(pid)) == 0)
      unlink((dir + entry->d_name).c_str());
  }
  closedir(d);
}

bool Link::EnsureThread() {
  std::lock_guard lock(m_mutex);
  if (m_threadStarted) return true;
  m_wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!m_wake) {
    SetLastErrorFromErrno();
    return false;
  }
  try {
    std::thread([this] { Run(); }).detach();
  } catch (...) {
    SetLastError(platform::CaughtWin32Error(__func__));
    return false;
  }
  m_threadStarted = true;
  return true;
}

bool Link::StartListening() {
  if (!EnsureThread()) return false;
  std::lock_guard lock(m_mutex);
  if (m_listener) return true;
  const std::string dir = RuntimeDir();
  RemoveStaleSockets(dir);
  const std::string path = SocketPath(CurrentProcessId());
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    SetLastErrorFromErrno();
    return false;
  }
  unlink(path.c_str());  // left by an ended process that had our pid
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd.Get(), 128) != 0) {
    SetLastErrorFromErrno();
    unlink(path.c_str());
    return false;
  }
  m_listener = std::move(fd);
  m_socketPath = path;
  std::memcpy(g_socketPathAtExit, path.c_str(), path.size() + 1);
  std::atexit(UnlinkSocketAtExit);
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(m_wake.Get(), &one, sizeof one);
  return true;
}

std::shared_ptr<Connection> Link::ConnectionTo(DWORD pid) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_outgoing.find(pid);
    if (it != m_outgoing.end() && !it->second->Broken()) return it->second;
  }
  if (!EnsureThread()) return nullptr;
  sockaddr_un address{};
  if (!FillAddress(SocketPath(pid), address)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  const auto deadline = Clock::now() + kConnectLimit;
  for (;;) {
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    // A full backlog answers EAGAIN on a non-blocking Unix socket; anything else means no peer.
    if ((errno == EAGAIN || errno == EINTR) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!PeerIsTrusted(fd.Get(), pid)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto connection = std::make_shared<Connection>(std::move(fd), pid, true);
  {
    std::lock_guard lock(m_mutex);
    auto it = m_outgoing.find(pid);
    if (it != m_outgoing.end() && !it->second->Broken()) return it->second;  // another thread won
    m_outgoing[pid] = connection;
    m_connections.push_back(connection);
  }
  Wake();
  return connection;
}

void Link::Run() {
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Connection>> polled;
  for (;;) {
    int listener, watch;
    void (*handler)();
    {
      std::lock_guard lock(m_mutex);
      listener = m_listener.Get();
      watch = m_watchFd;
      handler = m_watchHandler;
      polled = m_connections;
    }
    fds.clear();
    fds.push_back({m_wake.Get(), POLLIN, 0});
    fds.push_back({listener, POLLIN, 0});
    fds.push_back({watch, POLLIN, 0});
    // A held connection is not read (poll skips a negative descriptor), so its sender waits.
    for (const auto& c : polled) fds.push_back({c->held ? -1 : c->Fd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      std::uint64_t value;
      [[maybe_unused]] auto n = read(m_wake.Get(), &value, sizeof value);
    }
    if (fds[1].revents) Accept();
    if (fds[2].revents && handler) {
      char drain[64];
      while (read(watch, drain, sizeof drain) > 0) {}
      handler();
    }
    for (std::size_t i = 0; i < polled.size(); ++i)
      if (fds[i + 3].revents) Read(polled[i], true);
    if (m_retryHeld.exchange(false)) {
      for (const auto& c : polled) {
        if (!c->held) continue;
        c->held = false;
        Read(c, false);
      }
    }
  }
}

void Link::Accept() {
  for (;;) {
    UniqueFd fd(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    if (!PeerIsTrusted(fd.Get(), 0)) continue;  // another user: closed unread
    ucred cred{};
    socklen_t length = sizeof cred;
    getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &length);
    auto connection =
        std::make_shared<Connection>(std::move(fd), static_cast<DWORD>(cred.pid), false);
    std::lock_guard lock(m_mutex);
    m_connections.push_back(std::move(connection));
  }
}

void Link::Read(const std::shared_ptr<Connection>& connection, bool receive) {
  BYTE buffer[65536];
  // A bounded turn, so one busy sender cannot keep the others waiting.
  for (int turn = 0; receive && !connection->ended && turn < 16; ++turn) {
    const ssize_t n = recv(connection->Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      connection->inbox.insert(connection->inbox.end(), buffer, buffer + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or error: the peer has gone, but what it sent before still counts.
    connection->ended = true;
  }
  auto& inbox = connection->inbox;
  std::size_t offset = 0;
  while (inbox.size() - offset >= sizeof(FrameHeader)) {
    FrameHeader head;
    std::memcpy(&head, inbox.data() + offset, sizeof head);
    if (head.size < sizeof head || head.size > kMaxFrame) {
      Drop(connection);  // not our protocol
      return;
    }
    if (inbox.size() - offset < head.size) break;
    std::vector<BYTE> payload(inbox.begin() + static_cast<std::ptrdiff_t>(offset + sizeof head),
                              inbox.begin() + static_cast<std::ptrdiff_t>(offset + head.size));
    if (!HandleFrame(connection, head, std::move(payload))) {
      connection->held = true;  // this frame first, once its queue has room
      break;
    }
    offset += head.size;
  }
  inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(offset));
  if (connection->ended && !connection->held) Drop(connection);
}

bool Link::HandleFrame(const std::shared_ptr<Connection>& connection, const FrameHeader& head,
                       std::vector<BYTE> payload) {
  const auto kind = static_cast<FrameKind>(head.kind);
  if (connection->Outgoing()) {
    if (kind != FrameKind::Reply) return true;
    Pending pending;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_pending.find(head.requestId);
      if (it == m_pending.end()) return true;  // the sender stopped waiting
      pending = it->second;
      m_pending.erase(it);
    }
    if (auto queue = pending.queue.lock())
      queue->DeliverReply(head.requestId, static_cast<LRESULT>(head.lParam),
                          static_cast<ReplyStatus>(head.status));
    return true;
  }
  if (kind != FrameKind::Post && kind != FrameKind::PostThread && kind != FrameKind::Notify &&
      kind != FrameKind::Send)
    return true;
  PeerMessage message;
  message.kind = kind;
  message.target = head.target;
  message.message = head.message;
  message.wParam = static_cast<WPARAM>(head.wParam);
  message.lParam = static_cast<LPARAM>(head.lParam);
  message.sendFlags = head.flags;
  message.dataTag = static_cast<ULONG_PTR>(head.dataTag);
  message.payload = std::move(payload);
  std::unique_ptr<ReplySink> reply;
  if (kind == FrameKind::Send) reply = std::make_unique<PeerReply>(connection, head.requestId);
  return DeliverFromPeer(std::move(message), std::move(reply));
}

void Link::Drop(const std::shared_ptr<Connection>& connection) {
  connection->Break();
  std::vector<std::pair<std::uint64_t, std::weak_ptr<ThreadQueue>>> orphans;
  {
    std::lock_guard lock(m_mutex);
    std::erase(m_connections, connection);
    auto it = m_outgoing.find(connection->Peer());
    if (it != m_outgoing.end() && it->second == connection) m_outgoing.erase(it);
    for (auto p = m_pending.begin(); p != m_pending.end();) {
      if (p->second.connection == connection.get()) {
        orphans.emplace_back(p->first, p->second.queue);
        p = m_pending.erase(p);
      } else {
        ++p;
      }
    }
  }
  for (auto& [id, weak] : orphans)
    if (auto queue = weak.lock()) queue->DeliverReply(id, 0, ReplyStatus::InvalidWindow);
}

FrameHeader HeaderOf(const PeerMessage& message, std::uint64_t requestId) {
  FrameHeader head{};
  head.kind = static_cast<WORD>(message.kind);
  head.target = message.target;
  head.message = message.message;
  head.flags = message.sendFlags;
  head.wParam = static_cast<ULONGLONG>(message.wParam);
  head.lParam = static_cast<LONGLONG>(message.lParam);
  head.requestId = requestId;
  head.dataTag = static_cast<ULONGLONG>(message.dataTag);
  return head;
}

}  // namespace

bool StartListening() { return Link::Get().StartListening(); }

bool SendToPeer(DWORD processId, const PeerMessage& message) {
  auto connection = Link::Get().ConnectionTo(processId);
  if (!connection) return false;
  return connection->Write(BuildFrame(HeaderOf(message, 0), message.payload),
                           Clock::now() + kPostWriteLimit);
}

bool SendRequestToPeer(DWORD processId, const PeerMessage& message,
                       const std::shared_ptr<ThreadQueue>& replyTo, std::uint64_t replyId) {
  Link& link = Link::Get();
  auto connection = link.ConnectionTo(processId);
  if (!connection) return false;
  if (message.payload.size() + sizeof(FrameHeader) > kMaxFrame) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Registered first: the reply may arrive before Write returns.
  link.AddPending(replyId, replyTo, connection.get());
  if (connection->Write(BuildFrame(HeaderOf(message, replyId), message.payload),
                        Clock::now() + kReplyWriteLimit))
    return true;
  link.ErasePending(replyId);
  return false;
}

void ForgetRequest(std::uint64_t replyId) { Link::Get().ErasePending(replyId); }

void WatchDescriptor(int fd, void (*onReadable)()) { Link::Get().Watch(fd, onReadable); }

void WakeHeldPeers() { Link::Get().RetryHeld(); }

}  // namespace platform::ui
