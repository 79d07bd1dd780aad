// CQemOptionsWarmUp: the options server asked for while Qt starts. The start's first wait is
// the language option, and the options server is a process of its own that takes a while to
// come up: a helper thread connects an options client of its own at once, so that the start's
// client finds the server running and shares its connection instead of starting it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/config/options_client.h"

// The running program's folder, with its separator ("./" when it cannot be read).
std::string ViewerProgramFolder();
// The viewer's option places: the program's folder (with its separator) and the program file.
CqemOptionsPlaces ViewerOptionsPlaces();

class CQemOptionsWarmUp final {
 public:
  // Starts the helper thread, which connects at once.
  CQemOptionsWarmUp();
  // Release().
  ~CQemOptionsWarmUp();
  CQemOptionsWarmUp(const CQemOptionsWarmUp&) = delete;
  CQemOptionsWarmUp& operator=(const CQemOptionsWarmUp&) = delete;

  // Waits until the helper's connection is made or failed, at most kConnectWait: a client
  // connecting meanwhile would start a second server. The bound keeps a server that hangs in its
  // start from being waited for twice: after it, the start connects by itself.
  static constexpr std::chrono::seconds kConnectWait{5};
  void WaitConnected();
  // Lets the helper's client go on its own thread (its object is that thread's) and ends the
  // thread; the server stays while the start's own client holds an object.
  void Release();

 private:
  void Run();

  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_connected = false;
  bool m_released = false;
  std::thread m_thread;
};
