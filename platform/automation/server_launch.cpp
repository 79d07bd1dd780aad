// Local server programs: started through the process layer, watched through their handle.
#include "platform/automation/internal/server_launch.h"

#include "platform/os/folders.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

namespace platform::automation {

std::string ServerLogPath(const std::string& program) {
  std::string name = program.substr(program.find_last_of("/\\") + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  if (name.empty()) name = "server";
  // A refused folder has no log to give: never a file of that name in the current folder.
  const std::string dir = RuntimeDir();
  return dir.empty() ? std::string("/dev/null") : dir + name + ".log";
}

StartedServer::~StartedServer() {
  if (m_process) CloseHandle(m_process);
}

HRESULT StartedServer::Start(std::string_view commandLine, const std::string& extraArgument) {
  std::vector<std::string> argv = SplitCommandLine(commandLine);
  if (argv.empty() || argv[0].empty()) return CO_E_SERVER_EXEC_FAILURE;
  argv.push_back(extraArgument);
  // A server outlives the client that started it: it reads nothing from the client, writes
  // its messages to a log of its own and holds none of the client's descriptors, so a client
  // under a pipe ends when it ends and the server's warnings stay out of its output.
  SpawnOptions options;
  options.standardInputFile = "/dev/null";
  options.standardOutputFile = "/dev/null";
  options.standardErrorFile = ServerLogPath(argv[0]);
  options.closeOtherDescriptors = true;
  m_process = SpawnProcess(argv, options);
  return m_process ? S_OK : CO_E_SERVER_EXEC_FAILURE;
}

bool StartedServer::HasEnded() const {
  return !m_process || WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0;
}

DWORD StartedServer::ProcessId() const { return m_process ? GetProcessId(m_process) : 0; }

void StartedServer::Kill() const {
  if (m_process) TerminateProcess(m_process, static_cast<UINT>(CO_E_SERVER_EXEC_FAILURE));
}

}  // namespace platform::automation
