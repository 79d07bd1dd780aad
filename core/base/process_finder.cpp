// The process look-ups of CqemProcessFinder on the platform's process list.
#include "core/base/process_finder.h"

#include "platform/os/process.h"

DWORD CqemProcessFinder::Find(const char* programFile, DWORD& processId) const {
  if (!programFile || !*programFile) return 0;
  const auto found = platform::FindProcesses(programFile, false);
  if (found.empty()) return 0;
  processId = found.front();
  return 1;
}

DWORD CqemProcessFinder::FindInSession(const char* programFile, DWORD& processId) const {
  if (!programFile || !*programFile) return 0;
  const auto found = platform::FindSessionProcesses(programFile);
  if (found.empty()) return 0;
  processId = found.front();
  return 1;
}
