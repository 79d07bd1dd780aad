// Test fixture piece: the helper program (qemoschild) as a child that never outlives its test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

namespace platform::testing {

// Generous bound for waits that must succeed; a negative check uses a short wait instead, since a
// correct implementation never lets it end early.
constexpr DWORD kLong = 20000;
constexpr DWORD kShort = 200;

// The helper, built beside the test program.
inline std::string HelperPath() {
  char self[4096] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self);
  return path.substr(0, path.rfind('/')) + "/qemoschild";
}

// Runs body in a forked child process; returns its exit code (255 when it did not exit).
template <class F>
int InChild(F&& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class Child {
 public:
  // Starts "qemoschild <arguments>" (a command line with Windows' quoting).
  explicit Child(const std::string& arguments, BOOL inheritHandles = FALSE) {
    std::string line = "\"" + HelperPath() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    m_started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, inheritHandles,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &m_info) != FALSE;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!m_started) return;
    DWORD code = 0;
    if (GetExitCodeProcess(m_info.hProcess, &code) && code == STILL_ACTIVE)
      TerminateProcess(m_info.hProcess, 99);
    EXPECT_EQ(WaitForSingleObject(m_info.hProcess, kLong), WAIT_OBJECT_0) << "the child ended";
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
  }

  bool started() const { return m_started; }
  HANDLE process() const { return m_info.hProcess; }
  HANDLE thread() const { return m_info.hThread; }
  DWORD pid() const { return m_info.dwProcessId; }

  // Waits for the end and answers the exit code; 0xDEADBEEF when it does not end in time.
  DWORD ExitCode() const {
    DWORD code = 0xDEADBEEFu;
    if (!m_started || WaitForSingleObject(m_info.hProcess, kLong) != WAIT_OBJECT_0)
      return 0xDEADBEEFu;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION m_info{};
  bool m_started = false;
};

}  // namespace platform::testing
