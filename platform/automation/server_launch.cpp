// Local server programs: started through the process layer, watched through their handle.
#include "platform/automation/internal/server_launch.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "platform/automation/ole_types.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

namespace platform::automation {

std::string ServerLogName(const std::string& program) {
  std::string name = program.substr(program.find_last_of("/\\") + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  if (name.empty()) name = "server";
  return name + ".log";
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
  // The log is opened here, as every runtime file is: a link or another user's file in its
  // place is refused aloud, and a client that refused the folder or the log starts nothing.
  const int log = OpenRuntimeFile(ServerLogName(argv[0]), O_WRONLY | O_CREAT | O_APPEND);
  if (log < 0 && errno == EACCES) return E_ACCESSDENIED;
  SpawnOptions options;
  options.standardInputFile = "/dev/null";
  options.standardOutputFile = "/dev/null";
  // A log that cannot be made for another reason (a full disk) costs the messages, not the start.
  HANDLE logHandle = nullptr;
  if (log >= 0)
    logHandle = TokenToHandle(HandleInsert(std::make_shared<DescriptorObject>(log, GENERIC_WRITE)));
  options.standardError = logHandle;
  if (!logHandle) options.standardErrorFile = "/dev/null";
  options.closeOtherDescriptors = true;
  m_process = SpawnProcess(argv, options);
  if (logHandle) CloseHandle(logHandle);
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
