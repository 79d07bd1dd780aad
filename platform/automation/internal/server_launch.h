// Starting a local server's program from its LocalServer32 command line, never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/types.h"

namespace platform::automation {

// The log a started server's standard error goes to: the program's name (without a folder or
// ".exe") with ".log", a file of the session's runtime folder.
std::string ServerLogName(const std::string& program);

// A started server program; the process layer reaps it when it ends, whether or not the handle
// is still open.
class StartedServer final {
 public:
  StartedServer() = default;
  ~StartedServer();
  StartedServer(const StartedServer&) = delete;
  StartedServer& operator=(const StartedServer&) = delete;

  // Splits the command line by Windows' rules (platform::SplitCommandLine), adds extraArgument
  // and starts the program as platform::SpawnProcess finds it, with /dev/null as its input and
  // output, the ServerLogName file of the runtime folder as its error output (opened here,
  // never through a link) and no other descriptor of the caller's. E_ACCESSDENIED, with nothing
  // started, when the runtime folder or the log was refused (said on standard error once);
  // CO_E_SERVER_EXEC_FAILURE when the line names no program or it cannot start.
  HRESULT Start(std::string_view commandLine, const std::string& extraArgument);

  bool HasEnded() const;
  // The started process's id; 0 before Start.
  DWORD ProcessId() const;
  // Ends a server that never offered its classes.
  void Kill() const;

 private:
  HANDLE m_process = nullptr;
};

}  // namespace platform::automation
