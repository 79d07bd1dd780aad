// Starting a local server's program: its command line split the Windows way, then started
// without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/internal/unique_fd.h"
#include "platform/os/types.h"

namespace platform::automation {

struct StartedServer {
  int pid = -1;
  UniqueFd pidfd;  // readable once the process has ended
};

// Windows' rules (CommandLineToArgvW): the program ends at the first space or tab, or when it
// begins with '"' at the next '"'; in the arguments, 2n backslashes before '"' give n and the
// quote counts, 2n+1 give n and a literal '"', other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts argv[0] (a Windows program name maps through ProgramFile(); a bare name is looked for
// in the installation folder) with argv. CO_E_SERVER_EXEC_FAILURE when it cannot start.
HRESULT StartServerProgram(const std::vector<std::string>& argv, StartedServer& out);

bool HasEnded(const StartedServer& server);
// Kills a server that never registered its classes.
void Kill(const StartedServer& server);
// Hands the process to the socket thread, which reaps it when it ends.
void ReapWhenEnded(StartedServer server);

}  // namespace platform::automation
