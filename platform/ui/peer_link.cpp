// The process's message socket, its connections to peers, and the socket thread.
#include "platform/ui/internal/peer_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/os/fault.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/ui/internal/process_identity.h"
#include "platform/ui/wait_set.h"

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

// Empty when the runtime folder is refused.
std::string SocketPath(DWORD pid) {
  const std::string dir = RuntimeDir();
  return dir.empty() ? dir : dir + "msg-" + std::to_string(pid) + ".sock";
}

// A path deeper than sun_path holds is reached through folder, a descriptor of its folder kept
// open until the address was used.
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

// A frame as written: a header alone needs no buffer of its own.
class OutFrame {
 public:
  OutFrame(const FrameHeader& head, const std::vector<BYTE>& payload) : m_head(head) {
    m_head.size = static_cast<DWORD>(sizeof m_head + payload.size());
    if (!payload.empty()) m_whole = BuildFrame(head, payload);
  }
  const BYTE* Data() const {
    return m_whole.empty() ? reinterpret_cast<const BYTE*>(&m_head) : m_whole.data();
  }
  std::size_t Size() const { return m_head.size; }

 private:
  FrameHeader m_head;
  std::vector<BYTE> m_whole;
};

}  // namespace

class Connection final : public ReadSource, public std::enable_shared_from_this<Connection> {
 public:
  Connection(UniqueFd fd, DWORD peer, bool outgoing, std::uint64_t id, ULONGLONG peerStart = 0)
      : m_fd(std::move(fd)), m_peer(peer), m_outgoing(outgoing), m_id(id), m_peerStart(peerStart) {}

  int Fd() const override { return m_fd.Get(); }
  // A waiting thread, or the socket thread, was woken for it.
  void OnReadable() override;
  DWORD Peer() const { return m_peer; }
  // The peer's start time as read when this end connected (0 for an accepted connection).
  ULONGLONG PeerStart() const { return m_peerStart; }
  bool Outgoing() const { return m_outgoing; }
  std::uint64_t Id() const { return m_id; }
  bool Broken() const { return m_broken.load(); }

  // Writes the whole frame within limit. A frame cut short would desynchronise the stream, so a
  // failure part-way breaks the connection. The clock is read only once the socket is full.
  bool Write(const OutFrame& frame, Clock::duration limit) {
    std::optional<Clock::time_point> deadline;
    std::unique_lock lock(m_writeMutex, std::try_to_lock);
    if (!lock) {
      // Behind another writer, which may be waiting for room: that wait counts as this one's.
      deadline = Clock::now() + limit;
      lock.lock();
    }
    // Broken by the reader (the peer ended) after the caller took the connection: the window
    // has gone as far as the caller can tell, and the caller must be told so.
    if (m_broken) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    std::size_t done = 0;
    while (done < frame.Size()) {
      const ssize_t n = send(m_fd.Get(), frame.Data() + done, frame.Size() - done,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!deadline) deadline = Clock::now() + limit;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() > 0) {
          pollfd p{m_fd.Get(), POLLOUT, 0};
          const UnwatchedWait unwatched;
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

  // The reader's, under readMutex: bytes read and not yet delivered; a post waiting for room in
  // its queue (the connection is then not read until there is room, and watched by no thread);
  // the end of the stream seen (the connection goes once what came before it is delivered);
  // dropped from the link.
  std::mutex readMutex;
  std::vector<BYTE> inbox;
  bool held = false;
  bool ended = false;
  bool dropped = false;
  std::uint64_t sourceId = 0;  // among the read sources every waiting thread watches

 private:
  UniqueFd m_fd;  // closed when the last holder lets go, so no thread writes to a reused number
  const DWORD m_peer;
  const bool m_outgoing;
  const std::uint64_t m_id;  // its key in the socket thread's epoll set
  const ULONGLONG m_peerStart;
  std::mutex m_writeMutex;
  std::atomic<bool> m_broken{false};
};

namespace {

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
      m_connection->Write(OutFrame(head, {}), kReplyWriteLimit);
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

// Keys in the socket thread's epoll set; connections have ids from kFirstConnection.
constexpr std::uint64_t kWakeKey = 0;
constexpr std::uint64_t kListenerKey = 1;
constexpr std::uint64_t kWatchKey = 2;
constexpr std::uint64_t kFirstConnection = 16;
// Of the connections found ready in one wait, peers' own are read first: a peer that posts and
// then replies is handled in that order.
constexpr int kIncomingRank = 0;
constexpr int kOutgoingRank = 1;

class Link final {
 public:
  static Link& Get() {
    static Link* link = new Link;  // never destroyed: the socket thread runs until exit
    return *link;
  }

  bool StartListening();
  // via: the connection a caller found before (ConnectedTo), taken as it stands unless broken.
  std::shared_ptr<Connection> ConnectionTo(DWORD pid, const std::shared_ptr<Connection>& via);
  std::shared_ptr<Connection> ConnectedTo(DWORD pid, ULONGLONG start) {
    std::lock_guard lock(m_mutex);
    auto it = m_outgoing.find(pid);
    if (it != m_outgoing.end() && start != 0 && it->second->PeerStart() == start &&
        !it->second->Broken())
      return it->second;
    return nullptr;
  }
  void AddPending(std::uint64_t id, const std::shared_ptr<ThreadQueue>& queue, Connection* c) {
    std::lock_guard lock(m_mutex);
    m_pending.emplace(id, Pending{queue, c});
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
    if (!EnsureThread()) return;
    std::lock_guard lock(m_mutex);
    if (m_watchFd >= 0) epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, m_watchFd, nullptr);
    m_watchFd = fd;
    m_watchHandler = onReadable;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWatchKey;
    if (fd >= 0) epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &event);
  }

  // Reads what has come on the connection (whoever was woken for it).
  void Serve(const std::shared_ptr<Connection>& connection);
  void CatchUp(DWORD pid);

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
  // Adds a new connection to the link and to every wait set, the socket thread's last. With
  // m_mutex held.
  void Register(const std::shared_ptr<Connection>& connection);
  // Reads what the connection has (when receive), then delivers whole frames in order. With
  // readMutex held.
  void Read(const std::shared_ptr<Connection>& connection, bool receive);
  // Hands over the whole frames at the start of data, in order, until one is held (its queue
  // is full) or the connection is dropped (not our protocol); the bytes taken. With readMutex
  // held.
  std::size_t DeliverFrames(const std::shared_ptr<Connection>& connection, const BYTE* data,
                            std::size_t size);
  // false when the frame must wait for room in its queue.
  bool HandleFrame(const std::shared_ptr<Connection>& connection, const FrameHeader& head,
                   std::vector<BYTE> payload);
  void Drop(const std::shared_ptr<Connection>& connection);

  std::mutex m_mutex;
  bool m_threadStarted = false;
  UniqueFd m_wake;
  UniqueFd m_epoll;
  UniqueFd m_listener;
  std::string m_socketPath;
  std::uint64_t m_nextId = kFirstConnection;
  std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> m_connections;
  std::unordered_map<DWORD, std::shared_ptr<Connection>> m_outgoing;
  std::unordered_map<std::uint64_t, Pending> m_pending;
  int m_watchFd = -1;
  void (*m_watchHandler)() = nullptr;
  std::atomic<bool> m_retryHeld{false};
};

// The socket's own path, which may be longer than an address holds (a deep runtime folder).
char g_socketPathAtExit[PATH_MAX];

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
  m_epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kWakeKey;
  if (!m_wake || !m_epoll || epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_wake.Get(), &event) != 0) {
    SetLastErrorFromErrno();
    m_wake.Reset(-1);
    m_epoll.Reset(-1);
    return false;
  }
  SetFallbackWake(m_epoll.Get(), m_wake.Get());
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
  if (dir.empty()) return false;  // refused, with the last error
  RemoveStaleSockets(dir);
  const std::string path = SocketPath(CurrentProcessId());
  sockaddr_un address{};
  UniqueFd folder;
  if (!RuntimeSocketAddress(path, address, folder)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    SetLastErrorFromErrno();
    return false;
  }
  unlink(path.c_str());  // left by an ended process that had our pid
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerKey;
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd.Get(), 128) != 0 ||
      epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd.Get(), &event) != 0) {
    SetLastErrorFromErrno();
    unlink(path.c_str());
    return false;
  }
  m_listener = std::move(fd);
  m_socketPath = path;
  if (path.size() < sizeof g_socketPathAtExit)
    std::memcpy(g_socketPathAtExit, path.c_str(), path.size() + 1);
  std::atexit(UnlinkSocketAtExit);
  return true;
}

void Link::Register(const std::shared_ptr<Connection>& connection) {
  // New, so no other thread reads it yet. Our own connections carry only replies and the
  // peer's end, so they are watched as the peers' are.
  connection->sourceId =
      AddReadSource(connection, m_epoll.Get(), connection->Id(),
                    connection->Outgoing() ? kOutgoingRank : kIncomingRank);
  m_connections[connection->Id()] = connection;
}

std::shared_ptr<Connection> Link::ConnectionTo(DWORD pid,
                                               const std::shared_ptr<Connection>& via) {
  if (via && via->Peer() == pid && !via->Broken()) return via;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_outgoing.find(pid);
    if (it != m_outgoing.end() && !it->second->Broken()) return it->second;
  }
  if (!EnsureThread()) return nullptr;
  sockaddr_un address{};
  const std::string path = SocketPath(pid);
  if (path.empty()) return nullptr;  // refused, with the last error
  UniqueFd folder;
  if (!RuntimeSocketAddress(path, address, folder)) {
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
  // Read once the peer is connected: the process at this end, not one that had its pid before.
  const ULONGLONG peerStart = ProcessStartTime(pid);
  std::lock_guard lock(m_mutex);
  auto it = m_outgoing.find(pid);
  if (it != m_outgoing.end() && !it->second->Broken()) return it->second;  // another thread won
  auto connection = std::make_shared<Connection>(std::move(fd), pid, true, m_nextId++, peerStart);
  m_outgoing[pid] = connection;
  Register(connection);
  return connection;
}

void Link::Run() {
  epoll_event events[32];
  for (;;) {
    const int n = epoll_wait(m_epoll.Get(), events, 32, FallbackWaitMs(m_epoll.Get()));
    for (int i = 0; i < n; ++i) {
      const std::uint64_t key = events[i].data.u64;
      if (key == kWakeKey) {
        std::uint64_t value;
        [[maybe_unused]] auto r = read(m_wake.Get(), &value, sizeof value);
      } else if (key == kListenerKey) {
        Accept();
      } else if (key == kWatchKey) {
        int watch;
        void (*handler)();
        {
          std::lock_guard lock(m_mutex);
          watch = m_watchFd;
          handler = m_watchHandler;
        }
        char drain[64];
        while (watch >= 0 && read(watch, drain, sizeof drain) > 0) {}
        if (handler) handler();
      } else {
        std::shared_ptr<Connection> connection;
        {
          std::lock_guard lock(m_mutex);
          auto it = m_connections.find(key);
          if (it != m_connections.end()) connection = it->second;
        }
        if (connection) Serve(connection);
      }
    }
    if (m_retryHeld.exchange(false)) {
      std::vector<std::shared_ptr<Connection>> connections;
      {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, c] : m_connections) connections.push_back(c);
      }
      for (const auto& c : connections) {
        std::lock_guard reading(c->readMutex);
        if (!c->held || c->dropped) continue;
        c->held = false;
        Read(c, false);
        if (!c->held && !c->dropped) ResumeReadSource(c->sourceId);
      }
    }
    TendFallback(m_epoll.Get());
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
    std::lock_guard lock(m_mutex);
    Register(std::make_shared<Connection>(std::move(fd), static_cast<DWORD>(cred.pid), false,
                                          m_nextId++));
  }
}

void Link::Serve(const std::shared_ptr<Connection>& connection) {
  std::lock_guard reading(connection->readMutex);
  if (connection->dropped || connection->held) return;
  Read(connection, true);
}

void Link::CatchUp(DWORD pid) {
  std::vector<std::shared_ptr<Connection>> from;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, c] : m_connections)
      if (!c->Outgoing() && c->Peer() == pid) from.push_back(c);
  }
  for (const auto& c : from) {
    // Waits for a reader that is at it now; every read is under readMutex, so nothing is read
    // twice.
    std::lock_guard reading(c->readMutex);
    if (!c->dropped && !c->held) Read(c, true);
  }
}

std::size_t Link::DeliverFrames(const std::shared_ptr<Connection>& connection, const BYTE* data,
                                std::size_t size) {
  std::size_t offset = 0;
  while (size - offset >= sizeof(FrameHeader)) {
    FrameHeader head;
    std::memcpy(&head, data + offset, sizeof head);
    if (head.size < sizeof head || head.size > kMaxFrame) {
      Drop(connection);  // not our protocol
      return offset;
    }
    if (size - offset < head.size) break;
    const BYTE* body = data + offset + sizeof head;
    if (!HandleFrame(connection, head, std::vector<BYTE>(body, data + offset + head.size))) {
      // This frame first, once its queue has room; until then no thread is woken for it.
      if (!connection->held) PauseReadSource(connection->sourceId);
      connection->held = true;
      break;
    }
    offset += head.size;
  }
  return offset;
}

void Link::Read(const std::shared_ptr<Connection>& connection, bool receive) {
  BYTE buffer[65536];
  auto& inbox = connection->inbox;
  // A bounded turn, so one busy sender cannot keep the others waiting.
  for (int turn = 0; receive && !connection->ended && turn < 16; ++turn) {
    const ssize_t n = recv(connection->Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      if (inbox.empty() && got < sizeof buffer) {
        // The common case, all there was in one short read and nothing left from before: the
        // frames are handled where they lie, and only a rest (a frame cut short, or what a held
        // one keeps back) waits in the inbox.
        const std::size_t used = DeliverFrames(connection, buffer, got);
        if (!connection->dropped) inbox.insert(inbox.end(), buffer + used, buffer + got);
        return;
      }
      inbox.insert(inbox.end(), buffer, buffer + n);
      // A short read took all there was; more (or the end) is seen when the reader comes back.
      if (got < sizeof buffer) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or error: the peer has gone, but what it sent before still counts.
    connection->ended = true;
  }
  const std::size_t used = DeliverFrames(connection, inbox.data(), inbox.size());
  if (connection->dropped) return;
  inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(used));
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
  connection->dropped = true;
  RemoveReadSource(connection->sourceId);
  std::vector<std::pair<std::uint64_t, std::weak_ptr<ThreadQueue>>> orphans;
  {
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection->Id());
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

void Connection::OnReadable() { Link::Get().Serve(shared_from_this()); }

bool StartListening() { return Link::Get().StartListening(); }

std::shared_ptr<Connection> ConnectedTo(DWORD processId, ULONGLONG startTime) {
  return Link::Get().ConnectedTo(processId, startTime);
}

bool StillConnected(const Connection& connection) { return !connection.Broken(); }

bool SendToPeer(DWORD processId, const PeerMessage& message,
                const std::shared_ptr<Connection>& via) {
  auto connection = Link::Get().ConnectionTo(processId, via);
  if (!connection) return false;
  return connection->Write(OutFrame(HeaderOf(message, 0), message.payload), kPostWriteLimit);
}

bool SendRequestToPeer(DWORD processId, const PeerMessage& message,
                       const std::shared_ptr<ThreadQueue>& replyTo, std::uint64_t replyId,
                       const std::shared_ptr<Connection>& via) {
  Link& link = Link::Get();
  auto connection = link.ConnectionTo(processId, via);
  if (!connection) return false;
  if (message.payload.size() + sizeof(FrameHeader) > kMaxFrame) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Registered first: the reply may arrive before Write returns.
  link.AddPending(replyId, replyTo, connection.get());
  if (connection->Write(OutFrame(HeaderOf(message, replyId), message.payload), kReplyWriteLimit))
    return true;
  link.ErasePending(replyId);
  return false;
}

void ForgetRequest(std::uint64_t replyId) { Link::Get().ErasePending(replyId); }

void CatchUpWithPeer(DWORD processId) { Link::Get().CatchUp(processId); }

void WatchDescriptor(int fd, void (*onReadable)()) { Link::Get().Watch(fd, onReadable); }

void WakeHeldPeers() { Link::Get().RetryHeld(); }

}  // namespace platform::ui
