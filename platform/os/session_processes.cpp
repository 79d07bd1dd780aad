// The calling user's processes of one program that share the caller's session (runtime folder).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace platform {
namespace {

// The value of XDG_RUNTIME_DIR in a process's environment ("" when it has none); nullopt-like
// false when the environment cannot be read (another user's process, a process gone).
bool ReadRuntimeVariable(DWORD pid, std::string& value) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%u/environ", static_cast<unsigned>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  value.clear();
  constexpr std::string_view kName = "XDG_RUNTIME_DIR=";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view entry(text.data() + start, end - start);
    if (entry.substr(0, kName.size()) == kName) value = entry.substr(kName.size());
    start = end + 1;
  }
  return true;
}

}  // namespace

std::vector<DWORD> FindSessionProcesses(std::string_view programName) {
  const char* own = std::getenv("XDG_RUNTIME_DIR");
  const std::string ownValue = own ? own : "";
  std::vector<DWORD> result;
  for (DWORD pid : FindProcesses(programName, true)) {
    std::string value;
    if (ReadRuntimeVariable(pid, value) && value == ownValue) result.push_back(pid);
  }
  return result;
}

}  // namespace platform
