// Starts ui_peer as a child process and reads its report lines; kills it when the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"

class PeerProcess final {
 public:
  explicit PeerProcess(const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next report line; nullopt when none comes within the limit or the peer has ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Skips lines until one starts with prefix.
  std::optional<std::string> Expect(std::string_view prefix,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10));

  // For "serve": waits for the ready line and keeps its handles.
  bool WaitReady();
  HWND TopWindow() const { return m_top; }
  HWND MessageWindow() const { return m_hidden; }
  DWORD ThreadId() const { return m_threadId; }

  pid_t Pid() const { return m_pid; }
  void Signal(int signal);
  // The wait status once the peer has ended (waits at most the limit); nullopt if still running.
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
  bool m_reaped = false;
  HWND m_top = nullptr;
  HWND m_hidden = nullptr;
  DWORD m_threadId = 0;
};
