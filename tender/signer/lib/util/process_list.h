// Whether a program is running, by its executable's name, from the process snapshot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os/types.h"

namespace tenmark {

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // Appends the executable names of the running processes; false when they cannot be read.
  virtual bool enumerate(std::vector<std::string>& names) = 0;
  // The name is the text after the command's last separator ('\' or '/'), cut before the first
  // '"' there, so a quoted command line with a quoted argument gives the bare program; a command
  // without separator is the name unchanged. Compared exactly (case counts) with each entry;
  // false when the list cannot be read.
  bool isRunning(std::string command);
  // The program name that isRunning compares, as the snapshot names programs (".exe" dropped).
  static std::string programName(const std::string& command);
};

// The snapshot is taken once, at construction: make a fresh object for each question.
class ToolhelpProcessList final : public ProcessList {
 public:
  ToolhelpProcessList();
  ToolhelpProcessList(const ToolhelpProcessList&) = delete;
  ToolhelpProcessList& operator=(const ToolhelpProcessList&) = delete;
  ~ToolhelpProcessList() override;
  bool enumerate(std::vector<std::string>& names) override;

 private:
  HANDLE m_snapshot = nullptr;
};

// The process list of this system: the snapshot's (the platform answers NT 6.1, where the
// Toolhelp list is the one chosen).
class RunningProcesses {
 public:
  RunningProcesses();
  virtual ~RunningProcesses() = default;
  bool isRunning(const std::string& command) { return m_list && m_list->isRunning(command); }

 private:
  std::unique_ptr<ProcessList> m_list;
};

}  // namespace tenmark
