// The socket thread of the automation layer: every connection and class socket of the process.
//
// One thread per process reads all connections (so answers and disconnections are seen while
// every apartment thread is busy) and accepts on the class sockets this process publishes. The
// connections are read sources (platform/ui/wait_set.h): a thread waiting for messages or for an
// answer reads them itself, so a call or answer for it needs no hand-over, and the socket thread
// reads only while none waits. Each connection has one reader at a time.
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

  // Reads what has come on the connection (whoever was woken for it).
  void Serve(Channel& channel);

 private:
  struct State;
  Link();
  void EnsureThread();
  void Wake();
  void Run();
  State& m_state;
};

}  // namespace platform::automation
