// A connection to one peer process: calls both ways and the objects each side holds of the other.
//
// The client side of a connection comes from an activation (one per CoGetClassObject); the
// server side is accepted on a class socket. Either side calls the other's objects: a proxy
// stands for an object of the peer (one per object and connection), a stub for an object of
// ours that the peer holds. References are counted per connection: each time an object is
// written into a frame the peer holds one more, and a proxy gives all of its back in one
// Release frame when its last local reference goes. When the connection breaks (the peer has
// ended, or sent what is not our protocol), waiting calls answer RPC_E_DISCONNECTED, later
// calls fail the same way at once, and the stubs are released. The client side closes the
// connection once nothing is held either way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/internal/apartment_context.h"
#include "platform/automation/internal/pending_call.h"
#include "platform/automation/internal/unique_fd.h"
#include "platform/automation/internal/wire.h"

namespace platform::automation {

class Channel;
class Proxy;

// A request of the peer, run in the apartment of its object as its own task (ExecuteCall).
// Answered once; one dropped without an answer (its apartment ended) answers
// RPC_E_DISCONNECTED.
struct IncomingCall final : Task {
  IncomingCall(std::shared_ptr<Channel> from, const FrameHeader& request)
      : channel(std::move(from)), head(request) {}
  ~IncomingCall() override;
  IncomingCall(const IncomingCall&) = delete;
  IncomingCall& operator=(const IncomingCall&) = delete;

  // reply carries the result, count, options and dispid of the answer.
  void Answer(FrameHeader reply, WireWriter& payload);
  void Answer(HRESULT result);

  std::shared_ptr<Channel> channel;
  FrameHeader head;
  std::vector<WireValue> values;
  std::shared_ptr<Stub> target;
  bool answered = false;

  void Run() noexcept override;

  // A thread keeps the block of the last call it dropped for the next one it reads: with one
  // call at a time, a thread that reads its own requests allocates none.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
};

// Runs a request in its apartment (stub_calls.cpp).
void ExecuteCall(IncomingCall& call) noexcept;

class Channel final : public ObjectMarshaller, public std::enable_shared_from_this<Channel> {
 public:
  enum class Side { Client, Server };

  // servedClass: for the server side, the class whose socket the connection came from.
  Channel(UniqueFd fd, DWORD peerPid, Side side, const CLSID& servedClass);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The reader's (link.cpp): one thread reads at a time; its key in the socket thread's set;
  // its id among the read sources every waiting thread watches.
  std::mutex readMutex;
  std::uint64_t key = 0;
  std::uint64_t sourceId = 0;

  int Fd() const { return m_fd.Get(); }
  DWORD PeerPid() const { return m_peerPid; }
  bool Broken() const { return m_broken.load(); }

  // Who makes a call: one of this connection's proxies (which keeps the connection in use), or
  // nobody yet (an activation, after which the connection may be idle).
  enum class Holder { Proxy, None };
  // Sends the request and waits for its answer, which is left in call (the peer's result in
  // call.reply.result). RPC_E_DISCONNECTED when the connection breaks first.
  HRESULT Call(FrameHeader head, WireWriter& payload, PendingCall& call,
               Holder holder = Holder::None);
  // Sends a frame that wants no answer; false (the connection is broken) when it cannot.
  bool Send(const FrameHeader& head, WireWriter& payload);

  void WriteObject(WireWriter& out, IUnknown* object, const IID& iid) override;
  bool ReadObject(WireReader& in, WireValue& out) override;

  // The proxy's last local reference has gone: its references go back to the peer.
  void ProxyGone(Proxy* proxy);

  std::shared_ptr<Stub> FindStub(ULONGLONG id);
  // The peer gives back count references (or a frame that was not sent gives back its exports).
  void ReleaseStub(ULONGLONG id, ULONG count);
  void GiveBack(const std::vector<ULONGLONG>& exports);
  // The apartment has ended: its stubs are released now (on its thread).
  void DisconnectApartment(const ApartmentContext* apartment);

  // Its reader (with readMutex held): reads what has arrived and handles whole frames; false
  // once broken.
  bool OnReadable();
  // Fails what waits, releases the stubs, leaves the socket thread's set.
  void Break();

 private:
  // Handles the whole frames at data; the bytes they took. Breaks the connection on what is not
  // our protocol.
  std::size_t HandleFrames(const BYTE* data, std::size_t size);
  void HandleFrame(const FrameHeader& head, WireReader& in);
  void Route(std::unique_ptr<IncomingCall> call);
  bool ReadValues(WireReader& in, DWORD count, std::vector<WireValue>& out);
  void CloseIfIdle();
  // With m_mutex held: takes the call out of the pending list; null when it is not there.
  PendingCall* TakePendingLocked(ULONGLONG callId);

  UniqueFd m_fd;  // closed with the last holder, so no thread writes to a reused number
  const DWORD m_peerPid;
  const Side m_side;
  const CLSID m_servedClass;
  std::atomic<bool> m_broken{false};
  std::mutex m_writeMutex;
  std::vector<BYTE> m_inbox;  // its reader's

  std::mutex m_mutex;  // the tables below
  ULONGLONG m_nextCall = 1;
  ULONGLONG m_nextObject = 1;
  // Calls waiting for their answers: a few at most (one per waiting thread and nesting level),
  // so a list whose room stays allocates nothing per call.
  std::vector<std::pair<ULONGLONG, PendingCall*>> m_pending;
  std::unordered_map<ULONGLONG, Proxy*> m_proxies;
  std::unordered_map<ULONGLONG, std::shared_ptr<Stub>> m_stubs;
  std::unordered_map<IUnknown*, ULONGLONG> m_stubIds;
};

}  // namespace platform::automation
