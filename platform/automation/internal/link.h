// The socket thread of the automation layer: every connection and class socket of the process.
//
// One thread per process reads all connections (so answers and disconnections are seen while
// every apartment thread is busy) and accepts on the class sockets this process publishes. A
// caller waiting in a single-threaded apartment reads its own connection meanwhile (Claim), so
// its answer needs no hand-over; each connection has one reader at a time.
#pragma once

#include <memory>
#include <vector>

#include "platform/automation/internal/unique_fd.h"
#include "platform/os/types.h"

namespace platform::automation {

class Channel;

class Link final {
 public:
  static Link& Get();

  // Watches the connection until it breaks. Throws ComFailure when the thread cannot start.
  void Add(const std::shared_ptr<Channel>& channel);
  void Remove(const Channel* channel);
  std::vector<std::shared_ptr<Channel>> Channels();

  // Accepts connections on listener for clsid until StopListening.
  void Listen(const CLSID& clsid, UniqueFd listener);
  void StopListening(const CLSID& clsid);

  // True on the socket thread, which never runs the objects' code.
  static bool OnSocketThread();
  // True while this thread reads a connection (Serve): objects are then released by a task of
  // their apartment, never in the middle of the read.
  static bool ServingOnThisThread();

  // A waiting caller takes the connection from the socket thread: false when another thread
  // reads it now (or this one does, further up). Serve reads what has come; Release gives it back.
  bool Claim(Channel& channel);
  void Serve(Channel& channel);
  void Release(Channel& channel);

 private:
  struct State;
  Link();
  void EnsureThread();
  void Wake();
  void Run();
  State& m_state;
};

}  // namespace platform::automation
