// Client side of local servers: find or start the server, then ask it for its class object.
#include "platform/automation/internal/local_activation.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/channel.h"
#include "platform/automation/internal/class_publication.h"
#include "platform/automation/internal/class_store.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/key_names.h"
#include "platform/automation/internal/link.h"
#include "platform/automation/internal/server_launch.h"

namespace platform::automation {
namespace {

using Clock = std::chrono::steady_clock;

// How long a started server has to offer its class. A server that announced a start that may
// wait for the user (AnnounceLocalServerStarting) is waited for while it runs: the limit is for
// the program's own start, never for a person finding a PIN letter.
constexpr auto kServerStartLimit = std::chrono::seconds(30);
constexpr auto kStartPoll = std::chrono::milliseconds(10);
// A server started for us is looked for after 1 ms, then at doubling intervals up to kStartPoll:
// most come up within a few ms, and a flat 10 ms step would make every cold activation wait.
constexpr auto kFirstStartPoll = std::chrono::milliseconds(1);
// A server that is ending refuses activations; the next attempt starts a new one.
constexpr int kAttempts = 8;

HRESULT StartServer(const CLSID& clsid, Clock::time_point deadline, UniqueFd& fd, DWORD& pid) {
  const auto commandLine = ReadClassValue(ClassKey(clsid) + "\\LocalServer32");
  if (!commandLine) return REGDB_E_CLASSNOTREG;
  StartedServer server;
  const HRESULT hr = server.Start(*commandLine, "-Embedding");
  if (FAILED(hr)) return hr;
  std::chrono::milliseconds poll = kFirstStartPoll;
  for (;;) {
    const bool ended = server.HasEnded();
    // Tried once more after the end: a server that found the class served by another one
    // (and so ended) leaves the activation to that one.
    const ConnectResult result = ConnectToClass(clsid, fd, &pid);
    if (result == ConnectResult::Connected) return S_OK;
    if (result == ConnectResult::Denied) return E_ACCESSDENIED;
    if (ended) return CO_E_SERVER_EXEC_FAILURE;
    if (Clock::now() >= deadline && !LocalClassStartingIn(clsid, server.ProcessId())) {
      // A program that never offers its class is of no use to anybody: it is not left running.
      server.Kill();
      return CO_E_SERVER_EXEC_FAILURE;
    }
    PumpFor(poll);
    poll = std::min<std::chrono::milliseconds>(poll * 2, kStartPoll);
  }
}

// Connections of this process to running servers, by class: activations while one is open
// share it, so objects handed between them stay the server's own.
struct ClientChannels {
  std::mutex mutex;
  std::vector<std::pair<CLSID, std::weak_ptr<Channel>>> open;
};

ClientChannels& TheClientChannels() {
  static ClientChannels* channels = new ClientChannels;  // never destroyed: used until exit
  return *channels;
}

std::shared_ptr<Channel> OpenChannel(const CLSID& clsid) {
  ClientChannels& channels = TheClientChannels();
  std::lock_guard lock(channels.mutex);
  std::erase_if(channels.open, [](const auto& entry) { return entry.second.expired(); });
  // The newest first: an older one may lead to a server that no longer takes activations.
  for (auto it = channels.open.rbegin(); it != channels.open.rend(); ++it) {
    if (it->first != clsid) continue;
    if (auto channel = it->second.lock(); channel && !channel->Broken()) return channel;
  }
  return nullptr;
}

// reuse: an open connection to the class may serve (one that closes meanwhile fails the
// request with RPC_E_DISCONNECTED, and the next attempt connects anew).
HRESULT Connect(const CLSID& clsid, bool reuse, Clock::time_point deadline,
                std::shared_ptr<Channel>& channel) {
  channel = reuse ? OpenChannel(clsid) : nullptr;
  if (channel) return S_OK;
  UniqueFd fd;
  DWORD pid = 0;
  switch (ConnectToClass(clsid, fd, &pid)) {
    case ConnectResult::Connected:
      break;
    case ConnectResult::Denied:
      return E_ACCESSDENIED;
    case ConnectResult::Failed:
      return CO_E_SERVER_EXEC_FAILURE;
    case ConnectResult::NoListener: {
      const HRESULT hr = StartServer(clsid, deadline, fd, pid);
      if (FAILED(hr)) return hr;
      break;
    }
  }
  channel = std::make_shared<Channel>(std::move(fd), pid, Channel::Side::Client, clsid);
  Link::Get().Add(channel);
  ClientChannels& channels = TheClientChannels();
  std::lock_guard lock(channels.mutex);
  channels.open.emplace_back(clsid, channel);
  return S_OK;
}

}  // namespace

HRESULT GetLocalClassObject(const CLSID& clsid, REFIID riid, void** ppv) {
  const auto deadline = Clock::now() + kServerStartLimit;
  HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) {
      if (Clock::now() >= deadline) break;
      PumpFor(kStartPoll);
    }
    std::shared_ptr<Channel> channel;
    hr = Connect(clsid, attempt == 0, deadline, channel);
    if (FAILED(hr)) return hr;
    FrameHeader head;
    head.kind = static_cast<WORD>(FrameKind::GetClassObject);
    head.iid = clsid;
    WireWriter request;
    PendingCall call;
    hr = channel->Call(head, request, call);
    if (SUCCEEDED(hr)) hr = call.reply.result;
    if (hr == RPC_E_DISCONNECTED || hr == CO_E_SERVER_STOPPING) continue;
    if (FAILED(hr)) return hr;
    if (call.values.empty() || call.values[0].vt != VT_UNKNOWN) return E_UNEXPECTED;
    VARIANT object;
    hr = MakeVariant(std::move(call.values[0]), &object);
    if (FAILED(hr)) return hr;
    const ComPtr<IUnknown> classObject = ComPtr<IUnknown>::Adopt(object.punkVal);
    if (!classObject) return E_UNEXPECTED;
    return classObject->QueryInterface(riid, ppv);
  }
  return CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace platform::automation
