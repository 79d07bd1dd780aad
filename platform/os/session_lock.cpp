// The session lock through the desktop's own lock command.
#include "platform/os/session_lock.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/guard.h"
#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/win_errors.h"

BOOL LockWorkStation() noexcept {
  return platform::Guarded<BOOL>(FALSE, []() -> BOOL {
    const char* setting = std::getenv("QEM_LOCK_COMMAND");
    const std::string line = setting && *setting ? setting : "loginctl lock-session";
    const std::vector<std::string> argv = platform::SplitCommandLine(line);
    HANDLE process = platform::SpawnProcess(argv, platform::SpawnOptions{});
    if (!process) return FALSE;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (code != 0) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    return TRUE;
  });
}
