// Connections to peer processes: frames, pending calls, and the proxy and stub tables.
#include "platform/automation/internal/channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/class_publication.h"
#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/link.h"
#include "platform/automation/internal/remote_proxy.h"
#include "platform/automation/internal/socket_io.h"
#include "platform/automation/internal/stub.h"

namespace platform::automation {
namespace {

// A peer that takes nothing for this long is taken for gone.
constexpr auto kWriteStallLimit = std::chrono::seconds(10);

// Object references on the wire: which side's object, its id, the interface it was sent as.
enum : BYTE { kNullObject = 0, kSendersObject = 1, kReceiversObject = 2 };

bool IsRequest(FrameKind kind) {
  return kind == FrameKind::GetClassObject || kind == FrameKind::QueryInterface ||
         kind == FrameKind::Invoke || kind == FrameKind::GetIDsOfNames ||
         kind == FrameKind::CreateInstance || kind == FrameKind::LockServer;
}

FrameHeader ReplyTo(const FrameHeader& request) {
  FrameHeader reply;
  reply.kind = static_cast<WORD>(FrameKind::Reply);
  reply.callId = request.callId;
  return reply;
}

}  // namespace

void PendingCall::Complete(HRESULT transport, const FrameHeader& head,
                           std::vector<WireValue> answer) {
  if (std::this_thread::get_id() == waiter) {
    // Read by the waiting thread itself, between its waits: nobody waits on the condition, and
    // the waiter looks at the state only after this returns.
    if (Finished()) return;  // a second answer is dropped
    failure = transport;
    reply = head;
    values = std::move(answer);
    state.store(kAnsweredHere, std::memory_order_release);
    return;
  }
  std::vector<WireValue> dropped;  // a second answer is released outside the lock
  std::lock_guard lock(mutex);
  if (Finished()) {
    dropped = std::move(answer);
    return;
  }
  failure = transport;
  reply = head;
  values = std::move(answer);
  state.store(kAnsweredElsewhere, std::memory_order_release);
  if (wakeFd >= 0) SignalEventFd(wakeFd);
  // Notified under the lock: the waiter cannot see the state, return and destroy this first.
  changed.notify_all();
}

PendingCall::~PendingCall() { KeepValueRoom(values); }

IncomingCall::~IncomingCall() {
  if (!answered) Answer(RPC_E_DISCONNECTED);
  target.reset();  // before the values, as the members would go
  KeepValueRoom(values);
}

void IncomingCall::Run() noexcept { ExecuteCall(*this); }

namespace {

// What a thread keeps for the next call it reads: the block of the last incoming call it
// dropped, and the room of the last value list it dropped (so a frame's values need no
// allocation). Plain data, so it stays usable through the thread's exit; the one thread-local
// with a destructor frees both and closes them, after which blocks and lists go back to the
// heap.
struct Spares {
  void* call = nullptr;
  std::vector<WireValue>* values = nullptr;
  bool owned = false;  // the owner below is made (a look-up of its own each time it is named)
  bool closed = false;
};
thread_local Spares t_spares;
struct SparesOwner {
  ~SparesOwner() {
    Spares& spares = t_spares;
    ::operator delete(spares.call);
    delete spares.values;
    spares = Spares{nullptr, nullptr, true, true};
  }
};
thread_local SparesOwner t_sparesOwner;

// A list this long came from an unusual frame: its room is not worth keeping.
constexpr std::size_t kKeptValueRoom = 64;

// An empty list for the next frame, with the room the thread kept.
std::vector<WireValue> TakeValueRoom() noexcept {
  std::vector<WireValue> values;
  if (std::vector<WireValue>* spare = t_spares.values) values.swap(*spare);
  return values;
}

// Makes the owner with the first thing the thread keeps, so it frees it at the end.
void Own(Spares& spares) {
  if (spares.owned) return;
  (void)&t_sparesOwner;
  spares.owned = true;
}

}  // namespace

void KeepValueRoom(std::vector<WireValue>& values) noexcept {
  values.clear();  // releases what the values hold, as destroying the list would
  const std::size_t room = values.capacity();
  if (room == 0 || room > kKeptValueRoom) return;
  Spares& spares = t_spares;
  if (spares.closed) return;
  if (!spares.values) {
    spares.values = new (std::nothrow) std::vector<WireValue>;
    if (!spares.values) return;
    Own(spares);
  }
  if (spares.values->capacity() < room) spares.values->swap(values);
}

void* IncomingCall::operator new(std::size_t size) {
  Spares& spares = t_spares;
  if (size == sizeof(IncomingCall) && spares.call) return std::exchange(spares.call, nullptr);
  return ::operator new(size);
}

void IncomingCall::operator delete(void* block, std::size_t size) noexcept {
  Spares& spares = t_spares;
  if (block && size == sizeof(IncomingCall) && !spares.call && !spares.closed) {
    Own(spares);
    spares.call = block;
    return;
  }
  ::operator delete(block);
}

void IncomingCall::Answer(FrameHeader reply, WireWriter& payload) {
  if (answered) return;
  answered = true;
  if (head.callId == 0) return;
  FrameHeader out = ReplyTo(head);
  out.result = reply.result;
  out.count = reply.count;
  out.options = reply.options;
  out.dispid = reply.dispid;
  channel->Send(out, payload);
}

void IncomingCall::Answer(HRESULT result) {
  WireWriter empty;
  FrameHeader reply;
  reply.result = result;
  Answer(reply, empty);
}

Channel::Channel(UniqueFd fd, DWORD peerPid, Side side, const CLSID& servedClass)
    : m_fd(std::move(fd)), m_peerPid(peerPid), m_side(side), m_servedClass(servedClass) {}

Channel::~Channel() = default;

bool Channel::Send(const FrameHeader& head, WireWriter& payload) {
  bool sent = false;
  if (!Broken() && payload.Size() <= kMaxFrame) {
    const BYTE* frame = payload.Finish(head);
    std::lock_guard lock(m_writeMutex);
    sent = !Broken() && WriteAll(m_fd.Get(), frame, payload.Size(), kWriteStallLimit);
  }
  if (!sent) {
    GiveBack(payload.exports);
    // A frame cut short would desynchronise the stream: the connection cannot go on.
    Break();
  }
  payload.exports.clear();
  return sent;
}

HRESULT Channel::Call(FrameHeader head, WireWriter& payload, PendingCall& call, Holder holder) {
  if (Broken()) {
    GiveBack(payload.exports);
    return RPC_E_DISCONNECTED;
  }
  PrepareWait(call);
  {
    std::lock_guard lock(m_mutex);
    head.callId = m_nextCall++;
    m_pending.emplace_back(head.callId, &call);
  }
  // Its answer, or Break, takes the call out of the pending list before it finishes it. Send
  // fails on a broken connection.
  if (Send(head, payload)) AwaitCall(call, *this);
  // A call through one of our proxies leaves the connection in use (the proxy is in its table
  // while its caller holds it). An activation may leave it idle: CloseIfIdle, without a
  // second look under the lock.
  if (holder == Holder::None && m_side == Side::Client) {
    bool idle = false;
    {
      std::lock_guard lock(m_mutex);
      idle = m_pending.empty() && m_proxies.empty() && m_stubs.empty();
    }
    if (idle && !Broken()) Break();
  }
  if (!call.Finished()) {
    // Not sent, and the connection broke on another thread: the call is still listed when it
    // broke before the call was, else the thread that broke it has taken it and answers it, so
    // it is waited for before it goes.
    bool listed = false;
    {
      std::lock_guard lock(m_mutex);
      listed = TakePendingLocked(head.callId) != nullptr;
    }
    if (listed) return RPC_E_DISCONNECTED;
    AwaitCall(call, *this);
  }
  call.AwaitCompleteDone();
  return call.failure;
}

PendingCall* Channel::TakePendingLocked(ULONGLONG callId) {
  // From the newest: a nested call is answered before the call it was made in.
  for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
    if (it->first != callId) continue;
    PendingCall* call = it->second;
    *it = m_pending.back();
    m_pending.pop_back();
    return call;
  }
  return nullptr;
}

void Channel::WriteObject(WireWriter& out, IUnknown* object, const IID& iid) {
  BYTE tag = kNullObject;
  ULONGLONG id = 0;
  if (object) {
    ComPtr<IUnknown> asProxy;
    if (SUCCEEDED(object->QueryInterface(kIidRemoteProxy, asProxy.PutVoid())) && asProxy) {
      // Checked, not assumed: an object that answers every interface id is no proxy of ours.
      const auto* proxy = dynamic_cast<const Proxy*>(asProxy.Get());
      if (proxy && proxy->Owner() == this) {
        // The peer's own object goes back as itself, so its identity survives the round trip.
        tag = kReceiversObject;
        id = proxy->Id();
      }
    }
    if (tag == kNullObject) {
      ComPtr<IUnknown> identity;
      ThrowIfFailed(object->QueryInterface(IID_IUnknown, identity.PutVoid()));
      if (!identity) throw ComFailure{E_NOINTERFACE};
      std::shared_ptr<ApartmentContext> apartment = ApartmentContext::Current();
      if (!apartment) throw ComFailure{CO_E_NOTINITIALIZED};
      if (Broken()) throw ComFailure{RPC_E_DISCONNECTED};
      std::shared_ptr<Stub> stub;
      {
        std::lock_guard lock(m_mutex);
        const auto found = m_stubIds.find(identity.Get());
        if (found != m_stubIds.end()) {
          stub = m_stubs.at(found->second);
        } else {
          stub = std::make_shared<Stub>(m_nextObject++, apartment, identity);
          m_stubs.emplace(stub->Id(), stub);
          m_stubIds.emplace(stub->Key(), stub->Id());
        }
        ++stub->remoteRefs;
      }
      stub->Remember(iid, object);
      id = stub->Id();
      out.exports.push_back(id);
      tag = kSendersObject;
    }
  }
  out.Put(tag);
  out.Put(id);
  out.Put(iid);
}

bool Channel::ReadObject(WireReader& in, WireValue& out) {
  BYTE tag = 0;
  ULONGLONG id = 0;
  IID iid{};
  if (!in.Get(tag) || !in.Get(id) || !in.Get(iid)) return false;
  if (tag == kNullObject) return true;
  if (tag == kReceiversObject) {
    // None when we dropped it: the value is then a null object.
    if (auto stub = FindStub(id)) out.Made().own = std::move(stub);
    return true;
  }
  if (tag != kSendersObject) return false;
  Proxy* proxy = nullptr;
  {
    std::lock_guard lock(m_mutex);
    const auto found = m_proxies.find(id);
    if (found != m_proxies.end() && found->second->TryAddRef()) {
      proxy = found->second;
      ++proxy->remoteRefs;
    } else {
      // A proxy whose last reference is going keeps its own references; this one is new.
      proxy = new Proxy(shared_from_this(), id);  // the ABI edge: deleted by its Release
      m_proxies[id] = proxy;
    }
  }
  proxy->MarkSupported(iid);
  out.Made().proxy = ComPtr<IUnknown>::Adopt(static_cast<IDispatch*>(proxy));
  return true;
}

void Channel::ProxyGone(Proxy* proxy) {
  ULONG refs = 0;
  {
    std::lock_guard lock(m_mutex);
    const auto found = m_proxies.find(proxy->Id());
    if (found != m_proxies.end() && found->second == proxy) m_proxies.erase(found);
    refs = proxy->remoteRefs;
  }
  if (!Broken()) {
    FrameHeader head;
    head.kind = static_cast<WORD>(FrameKind::Release);
    head.objectId = proxy->Id();
    head.count = refs;
    WireWriter empty;
    Send(head, empty);
  }
  CloseIfIdle();
}

std::shared_ptr<Stub> Channel::FindStub(ULONGLONG id) {
  std::lock_guard lock(m_mutex);
  const auto found = m_stubs.find(id);
  return found == m_stubs.end() ? nullptr : found->second;
}

void Channel::ReleaseStub(ULONGLONG id, ULONG count) {
  std::shared_ptr<Stub> gone;  // released outside the lock; calls still carrying it keep it
  {
    std::lock_guard lock(m_mutex);
    const auto found = m_stubs.find(id);
    if (found == m_stubs.end()) return;
    Stub& stub = *found->second;
    if (count < stub.remoteRefs) {
      stub.remoteRefs -= count;
      return;
    }
    gone = std::move(found->second);
    m_stubIds.erase(gone->Key());
    m_stubs.erase(found);
  }
  gone.reset();
  CloseIfIdle();
}

void Channel::GiveBack(const std::vector<ULONGLONG>& exports) {
  for (const ULONGLONG id : exports) ReleaseStub(id, 1);
}

void Channel::DisconnectApartment(const ApartmentContext* apartment) {
  std::vector<std::shared_ptr<Stub>> gone;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_stubs.begin(); it != m_stubs.end();) {
      if (it->second->Apartment().get() == apartment) {
        m_stubIds.erase(it->second->Key());
        gone.push_back(std::move(it->second));
        it = m_stubs.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& stub : gone) stub->Disconnect();
  gone.clear();
  CloseIfIdle();
}

void Channel::CloseIfIdle() {
  if (m_side != Side::Client || Broken()) return;
  {
    std::lock_guard lock(m_mutex);
    if (!m_pending.empty() || !m_proxies.empty() || !m_stubs.empty()) return;
  }
  Break();
}

void Channel::Break() {
  if (m_broken.exchange(true)) return;
  const auto self = shared_from_this();  // the socket thread's reference goes below
  shutdown(m_fd.Get(), SHUT_RDWR);
  std::vector<std::pair<ULONGLONG, PendingCall*>> pending;
  std::unordered_map<ULONGLONG, std::shared_ptr<Stub>> stubs;
  {
    std::lock_guard lock(m_mutex);
    pending.swap(m_pending);
    stubs.swap(m_stubs);
    m_stubIds.clear();
  }
  for (auto& [id, call] : pending) call->Complete(RPC_E_DISCONNECTED, {}, {});
  stubs.clear();  // each releases its object in its apartment
  Link::Get().Remove(this);
}

bool Channel::OnReadable() {
  BYTE buffer[65536];
  bool ended = false;
  // A bounded share per round, so one busy peer does not keep the thread from the others.
  for (int round = 0; round < 16; ++round) {
    const ssize_t n = ReceiveNow(m_fd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      // A short read took all there was: asking again would only answer EAGAIN, and more (or
      // the end) keeps the descriptor readable for the next wait. With nothing left from
      // before, its whole frames are handled where they lie; only a frame cut short waits.
      if (got < sizeof buffer && m_inbox.empty()) {
        const std::size_t used = HandleFrames(buffer, got);
        if (Broken()) return false;
        m_inbox.insert(m_inbox.end(), buffer + used, buffer + got);
        return true;
      }
      m_inbox.insert(m_inbox.end(), buffer, buffer + n);
      if (got < sizeof buffer) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    ended = true;  // end of stream or error: the peer has gone, after what it sent last
    break;
  }
  const std::size_t used = HandleFrames(m_inbox.data(), m_inbox.size());
  if (ended) Break();
  if (Broken()) return false;
  m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

std::size_t Channel::HandleFrames(const BYTE* data, std::size_t size) {
  std::size_t offset = 0;
  while (!Broken() && size - offset >= sizeof(FrameHeader)) {
    FrameHeader head;
    std::memcpy(&head, data + offset, sizeof head);
    if (head.size < sizeof head || head.size > kMaxFrame) {
      Break();  // not our protocol
      break;
    }
    if (size - offset < head.size) break;
    WireReader in(data + offset + sizeof head, head.size - sizeof head);
    offset += head.size;
    HandleFrame(head, in);
  }
  return offset;
}

bool Channel::ReadValues(WireReader& in, DWORD count, std::vector<WireValue>& out) {
  if (count > in.Left()) return false;  // every value takes at least its type
  out.resize(count);
  for (auto& value : out)
    if (!ReadValue(in, *this, value)) return false;
  return in.Left() == 0;
}

void Channel::HandleFrame(const FrameHeader& head, WireReader& in) {
  const auto kind = static_cast<FrameKind>(head.kind);
  if (kind == FrameKind::Release) {
    ReleaseStub(head.objectId, head.count);
    return;
  }
  if (kind != FrameKind::Reply && !IsRequest(kind)) {
    Break();
    return;
  }
  std::vector<WireValue> values = TakeValueRoom();
  const bool wellFormed =
      Guard([&] { return ReadValues(in, head.count, values) ? S_OK : E_FAIL; }) == S_OK;
  if (!wellFormed) {
    Break();
    return;
  }
  if (kind == FrameKind::Reply) {
    PendingCall* call = nullptr;
    {
      std::lock_guard lock(m_mutex);
      call = TakePendingLocked(head.callId);
    }
    if (call) call->Complete(S_OK, head, std::move(values));
    return;
  }
  try {
    auto call = std::make_unique<IncomingCall>(shared_from_this(), head);
    call->values = std::move(values);
    Route(std::move(call));
  } catch (...) {
    platform::NoteCaught(__func__);
    // out of memory: the caller's wait ends when the connection does
  }
}

void Channel::Route(std::unique_ptr<IncomingCall> call) {
  std::shared_ptr<ApartmentContext> apartment;
  if (static_cast<FrameKind>(call->head.kind) == FrameKind::GetClassObject) {
    // A class socket serves its own class only.
    if (m_side != Side::Server || call->head.iid != m_servedClass) {
      call->Answer(REGDB_E_CLASSNOTREG);
      return;
    }
    apartment = LocalClassApartment(m_servedClass);
    if (!apartment) {
      call->Answer(CO_E_SERVER_STOPPING);
      return;
    }
  } else {
    call->target = FindStub(call->head.objectId);
    if (!call->target) {
      call->Answer(RPC_E_DISCONNECTED);
      return;
    }
    apartment = call->target->Apartment();
  }
  // Dropped unrun when the apartment has ended, which answers RPC_E_DISCONNECTED.
  apartment->Post(std::move(call));
}

}  // namespace platform::automation
