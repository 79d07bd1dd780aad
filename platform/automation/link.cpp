// The automation socket thread: reads connections and accepts on class sockets.
#include "platform/automation/internal/link.h"

#include <sys/epoll.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/automation/internal/channel.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/socket_io.h"
#include "platform/ui/wait_set.h"

namespace platform::automation {

namespace {

// Keys in the epoll set: the wake descriptor, listeners from kFirstListener, connections from
// kFirstChannel.
constexpr std::uint64_t kWakeKey = 0;
constexpr std::uint64_t kFirstListener = 1;
// Run tells the two kinds apart by this bound alone: key 5 is a listener, 2^32 + 5 a connection.
// Keys only count up, so a late event for something removed finds no entry instead of a newer one.
constexpr std::uint64_t kFirstChannel = std::uint64_t{1} << 32;

thread_local bool t_socketThread = false;
// A count rather than a flag, so a nested Serve leaves it above 0 until the outer one returns.
thread_local int t_serving = 0;  // connections this thread reads right now

// A connection as a read source; the link keeps the connection, so this holds it weakly.
class ChannelSource final : public platform::ui::ReadSource {
 public:
  explicit ChannelSource(const std::shared_ptr<Channel>& channel)
      : m_channel(channel), m_fd(channel->Fd()) {}
  int Fd() const override { return m_fd; }
  void OnReadable() override {
    // The lock keeps the connection alive throughout Serve; once the connection has gone, a late
    // event does nothing.
    if (auto channel = m_channel.lock()) Link::Get().Serve(*channel);
  }

 private:
  std::weak_ptr<Channel> m_channel;
  int m_fd;
};

}  // namespace

// The mutex guards the lists and counters. The two descriptors are set under it before the thread
// starts, and Run then uses them without locking.
struct Link::State {
  struct Listener {
    CLSID clsid;
    std::shared_ptr<UniqueFd> fd;  // closed once the thread's copy goes too
    std::uint64_t key;
  };

  std::mutex mutex;
  bool started = false;
  UniqueFd wake;
  UniqueFd epoll;
  std::uint64_t nextListener = kFirstListener;
  std::uint64_t nextChannel = kFirstChannel;
  std::vector<std::shared_ptr<Channel>> channels;
  std::vector<Listener> listeners;

  // With mutex held. Watched by every waiting thread, and by the socket thread last.
  void AddChannel(std::shared_ptr<Channel> channel) {
    channel->key = nextChannel++;
    // The key must be set by now, as the epoll entry carries it. An event that fires before
    // push_back makes Run wait for the mutex, so its lookup still finds the connection.
    channel->sourceId = platform::ui::AddReadSource(std::make_shared<ChannelSource>(channel),
                                                    epoll.Get(), channel->key);
    channels.push_back(std::move(channel));
  }
};

bool Link::OnSocketThread() { return t_socketThread; }

bool Link::ServingOnThisThread() { return t_serving > 0; }

Link& Link::Get() {
  static Link* link = new Link;  // never destroyed: the socket thread runs until exit
  return *link;
}

Link::Link() : m_state(*new State) {}  // lives as long as the Link

// Takes the mutex itself, and the mutex is not recursive, so Add and Listen call this before they
// lock. The started flag is set last: after a failure the next call tries again.
void Link::EnsureThread() {
  std::lock_guard lock(m_state.mutex);
  if (m_state.started) return;
  m_state.wake.Reset(MakeEventFd());
  m_state.epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kWakeKey;
  if (!m_state.wake || !m_state.epoll ||
      epoll_ctl(m_state.epoll.Get(), EPOLL_CTL_ADD, m_state.wake.Get(), &event) != 0) {
    m_state.wake.Reset();
    m_state.epoll.Reset();
    throw ComFailure{E_OUTOFMEMORY};
  }
  platform::ui::SetFallbackWake(m_state.epoll.Get(), m_state.wake.Get());
  try {
    // Detaching is possible because the Link is never destroyed, so the captured pointer stays
    // valid.
    std::thread([this] { Run(); }).detach();
  } catch (...) {
    throw ComFailure{E_OUTOFMEMORY};
  }
  m_state.started = true;
}

void Link::Wake() { SignalEventFd(m_state.wake.Get()); }

void Link::Add(const std::shared_ptr<Channel>& channel) {
  EnsureThread();
  std::lock_guard lock(m_state.mutex);
  m_state.AddChannel(channel);
}

void Link::Remove(const Channel* channel) {
  std::shared_ptr<Channel> removed;  // may be the last reference: dropped outside the lock
  {
    std::lock_guard lock(m_state.mutex);
    auto& channels = m_state.channels;
    const auto found = std::find_if(channels.begin(), channels.end(),
                                    [&](const auto& c) { return c.get() == channel; });
    if (found == channels.end()) return;
    removed = std::move(*found);
    channels.erase(found);
  }
  // The local reference keeps the connection alive for this read of sourceId, even when the list
  // held the last one.
  platform::ui::RemoveReadSource(removed->sourceId);
}

// Returns a copy, so the caller can walk it without the lock while connections come and go.
std::vector<std::shared_ptr<Channel>> Link::Channels() {
  std::lock_guard lock(m_state.mutex);
  return m_state.channels;
}

void Link::Listen(const CLSID& clsid, UniqueFd listener) {
  EnsureThread();
  std::lock_guard lock(m_state.mutex);
  const std::uint64_t key = m_state.nextListener++;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = key;
  // Registered before the move below empties the descriptor owner.
  epoll_ctl(m_state.epoll.Get(), EPOLL_CTL_ADD, listener.Get(), &event);
  m_state.listeners.push_back({clsid, std::make_shared<UniqueFd>(std::move(listener)), key});
}

void Link::StopListening(const CLSID& clsid) {
  std::lock_guard lock(m_state.mutex);
  std::erase_if(m_state.listeners, [&](const State::Listener& l) {
    if (l.clsid != clsid) return false;
    // Erasing the entry may not close the socket, since Run can hold a copy while it accepts;
    // without this explicit removal epoll would go on reporting it.
    epoll_ctl(m_state.epoll.Get(), EPOLL_CTL_DEL, l.fd->Get(), nullptr);
    return true;
  });
}

// Waiting threads and the socket thread can both arrive here for one connection; readMutex lets
// one read at a time. Broken is checked under it because the reader before may have found the
// connection broken.
void Link::Serve(Channel& channel) {
  std::lock_guard reading(channel.readMutex);
  if (channel.Broken()) return;
  int& serving = t_serving;  // looked up once: each look is a call in a shared library
  ++serving;
  channel.OnReadable();
  --serving;
}

void Link::Run() {
  t_socketThread = true;
  epoll_event events[32];
  for (;;) {
    try {
      // A timeout gives 0 and an interrupted wait -1; either way the event loop is skipped and
      // TendFallback still runs.
      const int n = epoll_wait(m_state.epoll.Get(), events, 32,
                               platform::ui::FallbackWaitMs(m_state.epoll.Get()));
      for (int i = 0; i < n; ++i) {
        const std::uint64_t key = events[i].data.u64;
        if (key == kWakeKey) {
          // Left undrained, the eventfd would stay readable and every following epoll_wait would
          // return at once.
          DrainEventFd(m_state.wake.Get());
        } else if (key < kFirstChannel) {
          State::Listener listener;
          {
            std::lock_guard lock(m_state.mutex);
            const auto found =
                std::find_if(m_state.listeners.begin(), m_state.listeners.end(),
                             [&](const State::Listener& l) { return l.key == key; });
            // StopListening can run between epoll_wait and this lookup, so a missing key is
            // normal.
            if (found == m_state.listeners.end()) continue;
            // The copy shares the descriptor, which keeps it open while connections are accepted
            // without the lock.
            listener = *found;
          }
          UniqueFd accepted;
          DWORD peer = 0;
          while (AcceptUnix(listener.fd->Get(), accepted, &peer)) {
            auto channel = std::make_shared<Channel>(std::move(accepted), peer,
                                                     Channel::Side::Server, listener.clsid);
            std::lock_guard lock(m_state.mutex);
            m_state.AddChannel(std::move(channel));
          }
        } else {
          std::shared_ptr<Channel> channel;
          {
            std::lock_guard lock(m_state.mutex);
            const auto found = std::find_if(m_state.channels.begin(), m_state.channels.end(),
                                            [&](const auto& c) { return c->key == key; });
            if (found == m_state.channels.end()) continue;
            channel = *found;
          }
          // Called with the mutex released, so other threads can add or remove connections during
          // a long read.
          Serve(*channel);
        }
      }
      platform::ui::TendFallback(m_state.epoll.Get());
    } catch (...) {
      // An exception leaving the thread function would end the process, so it stops here. Events
      // left over from this round are not lost for listeners: their entries are level-triggered
      // and are reported again.
      platform::NoteCaught(__func__);
      // Out of memory: the next round tries again.
    }
  }
}

}  // namespace platform::automation
