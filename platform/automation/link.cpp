// The automation socket thread: reads connections and accepts on class sockets.
#include "platform/automation/internal/link.h"

#include <poll.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/automation/internal/channel.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/socket_io.h"

namespace platform::automation {

struct Link::State {
  struct Listener {
    CLSID clsid;
    std::shared_ptr<UniqueFd> fd;  // closed once the thread's copy goes too
  };

  std::mutex mutex;
  bool started = false;
  UniqueFd wake;
  std::vector<std::shared_ptr<Channel>> channels;
  std::vector<Listener> listeners;
};

namespace {

thread_local bool t_socketThread = false;

}  // namespace

bool Link::OnSocketThread() { return t_socketThread; }

Link& Link::Get() {
  static Link* link = new Link;  // never destroyed: the socket thread runs until exit
  return *link;
}

Link::Link() : m_state(*new State) {}  // lives as long as the Link

void Link::EnsureThread() {
  std::lock_guard lock(m_state.mutex);
  if (m_state.started) return;
  m_state.wake.Reset(MakeEventFd());
  if (!m_state.wake) throw ComFailure{E_OUTOFMEMORY};
  try {
    std::thread([this] { Run(); }).detach();
  } catch (...) {
    throw ComFailure{E_OUTOFMEMORY};
  }
  m_state.started = true;
}

void Link::Wake() { SignalEventFd(m_state.wake.Get()); }

void Link::Add(const std::shared_ptr<Channel>& channel) {
  EnsureThread();
  {
    std::lock_guard lock(m_state.mutex);
    m_state.channels.push_back(channel);
  }
  Wake();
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
  if (m_state.started) Wake();
}

std::vector<std::shared_ptr<Channel>> Link::Channels() {
  std::lock_guard lock(m_state.mutex);
  return m_state.channels;
}

void Link::Listen(const CLSID& clsid, UniqueFd listener) {
  EnsureThread();
  {
    std::lock_guard lock(m_state.mutex);
    m_state.listeners.push_back({clsid, std::make_shared<UniqueFd>(std::move(listener))});
  }
  Wake();
}

void Link::StopListening(const CLSID& clsid) {
  {
    std::lock_guard lock(m_state.mutex);
    std::erase_if(m_state.listeners, [&](const State::Listener& l) { return l.clsid == clsid; });
  }
  if (m_state.started) Wake();
}

void Link::Run() {
  t_socketThread = true;
  std::vector<pollfd> fds;
  for (;;) {
    std::vector<std::shared_ptr<Channel>> channels;
    std::vector<State::Listener> listeners;
    try {
      {
        std::lock_guard lock(m_state.mutex);
        channels = m_state.channels;
        listeners = m_state.listeners;
      }
      fds.clear();
      fds.push_back({m_state.wake.Get(), POLLIN, 0});
      for (const auto& l : listeners) fds.push_back({l.fd->Get(), POLLIN, 0});
      for (const auto& c : channels) fds.push_back({c->Fd(), POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) DrainEventFd(m_state.wake.Get());
      std::size_t at = 1;
      for (const auto& l : listeners) {
        if (!fds[at++].revents) continue;
        UniqueFd accepted;
        DWORD peer = 0;
        while (AcceptUnix(l.fd->Get(), accepted, &peer)) {
          auto channel =
              std::make_shared<Channel>(std::move(accepted), peer, Channel::Side::Server, l.clsid);
          std::lock_guard lock(m_state.mutex);
          m_state.channels.push_back(std::move(channel));
        }
      }
      for (const auto& c : channels)
        if (fds[at++].revents) c->OnReadable();
    } catch (...) {
      platform::NoteCaught(__func__);
      // Out of memory: the next round tries again.
    }
  }
}

}  // namespace platform::automation
