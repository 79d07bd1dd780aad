// Finding and ending the suite's running programs.
//
// Only processes whose executable lies in the given installation folder and whose program name
// is the name asked for are ended, each with SIGTERM first and SIGKILL after a grace period;
// the tool never ends itself.
#pragma once

#include <string>

#include "platform/os/types.h"

namespace setupclean {

// Ends every process that runs installFolder/<our name of name> (exact name, case as written).
// Nothing when installFolder is empty.
void KillProcessesByName(const std::string& installFolder, const std::string& name);

// A search over the processes running at its construction, restricted to one folder.
class CqemProcessFinder final {
 public:
  explicit CqemProcessFinder(std::string installFolder);

  // 1 and the first matching process (program name compared without regard to case, as
  // Windows compares file names), else 0.
  DWORD FindProcess(DWORD& processId, const std::string& name) const;
  // As FindProcess, among the processes of that user id only.
  DWORD FindProcessOfUser(DWORD& processId, const std::string& name, unsigned uid) const;

 private:
  std::string m_installFolder;
};

// Ends the process (SIGTERM, then SIGKILL after the grace period); 1 once it has ended.
DWORD CqemKillProcess(const CqemProcessFinder& finder, DWORD processId);

// 0 when both name the same program file (our names, without regard to case).
int CqemSameFileName(const std::string& a, const std::string& b);

// Ends all instances of the suite's eight programs in installFolder; with kKillCurrentUserOnly
// only the caller's. Instances of the tool's own program name come last.
void CqemKillSuiteProcesses(const std::string& installFolder, DWORD flags);

}  // namespace setupclean
