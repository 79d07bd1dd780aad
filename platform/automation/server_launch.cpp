// Local server programs: started through the process layer, watched through their handle.
#include "platform/automation/internal/server_launch.h"

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

namespace platform::automation {

StartedServer::~StartedServer() {
  if (m_process) CloseHandle(m_process);
}

HRESULT StartedServer::Start(std::string_view commandLine, const std::string& extraArgument) {
  std::vector<std::string> argv = SplitCommandLine(commandLine);
  if (argv.empty() || argv[0].empty()) return CO_E_SERVER_EXEC_FAILURE;
  argv.push_back(extraArgument);
  m_process = SpawnProcess(argv, SpawnOptions{});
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
