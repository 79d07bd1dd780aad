// Process names from the platform's snapshot of /proc.
#include "tender/signer/lib/util/process_list.h"

#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"

namespace tenmark {

// Answers whether a program runs by reducing a command to its program name and comparing that with
// the names in a process snapshot. isRunning asks the derived class for the names through
// enumerate.
std::string ProcessList::programName(const std::string& command) {
  const std::size_t separator = command.find_last_of("\\/");
  if (separator == std::string::npos) return command;
  std::string name = command.substr(separator + 1);
  // For "C:\tools\view.exe" "%1" with its quotes, the text after the last separator is view.exe"
  // "%1", which is cut to view.exe.
  name = name.substr(0, name.find('"'));
  return platform::ProgramFile(name);
}

bool ProcessList::isRunning(std::string command) {
  const std::string name = programName(command);
  std::vector<std::string> names;
  if (!enumerate(names)) return false;
  for (const std::string& entry : names)
    if (entry == name) return true;
  return false;
}

ToolhelpProcessList::ToolhelpProcessList() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // The failure value is not null, so it is left out and a null m_snapshot alone means no
  // snapshot.
  if (snapshot != INVALID_HANDLE_VALUE) m_snapshot = snapshot;
}

ToolhelpProcessList::~ToolhelpProcessList() {
  if (m_snapshot) CloseHandle(m_snapshot);
}

bool ToolhelpProcessList::enumerate(std::vector<std::string>& names) {
  if (!m_snapshot) return false;
  PROCESSENTRY32 entry{};
  // Process32First requires the structure's size to be set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(m_snapshot, &entry); more;
       more = Process32Next(m_snapshot, &entry))
    names.emplace_back(entry.szExeFile);
  return true;
}

RunningProcesses::RunningProcesses() : m_list(std::make_unique<ToolhelpProcessList>()) {}

}  // namespace tenmark
