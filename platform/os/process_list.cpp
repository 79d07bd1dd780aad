// Process enumeration from /proc: snapshots, pid lists and look-ups by program name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/ascii_case.h"
#include "platform/os/handles.h"
#include "platform/os/internal/file_util.h"
#include "platform/os/internal/process_handle.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/process.h"

namespace platform {
namespace {

struct ProcessFacts {
  int pid = 0;
  int parent = 0;
  unsigned threads = 0;
  unsigned uid = 0;
  std::string
      program;  // basename of the executable, or the kernel's short name when it is unreadable
  std::string image;  // the executable's path; empty when it is unreadable
};

// Reads /proc/<pid>; false for a process that is gone or a zombie (it has ended).
bool ReadFacts(int pid, ProcessFacts& facts) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  const ssize_t got = read(fd, text, sizeof text - 1);
  struct stat st {};
  const bool owned = fstat(fd, &st) == 0;
  close(fd);
  if (got <= 0 || !owned) return false;
  text[got] = '\0';
  const char* open = std::strchr(text, '(');
  const char* close = std::strrchr(text, ')');
  if (!open || !close || close < open) return false;
  // Fields after the name: state (3), parent (4), ..., threads (20).
  const char* p = close + 1;
  char state = 0;
  for (int field = 3; field <= 20 && *p; ++field) {
    while (*p == ' ') ++p;
    if (field == 3) state = *p;
    if (field == 4) facts.parent = std::atoi(p);
    if (field == 20) facts.threads = static_cast<unsigned>(std::atoi(p));
    while (*p && *p != ' ') ++p;
  }
  if (state == 'Z' || state == 'X') return false;
  facts.pid = pid;
  facts.uid = st.st_uid;
  std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
  std::string exe(4096, '\0');
  const ssize_t length = readlink(path, exe.data(), exe.size());
  if (length > 0) {
    exe.resize(static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";  // the file was replaced since it started
    if (std::string_view(exe).ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
    facts.program = std::string(internal::LastComponent(exe));
    facts.image = exe;
  } else {
    facts.program.assign(open + 1, close);  // kernel threads, other users' processes
  }
  return true;
}

std::vector<ProcessFacts> AllProcesses() {
  std::vector<ProcessFacts> all;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
  if (!dir) return all;
  while (const dirent* entry = readdir(dir.get())) {
    const char* name = entry->d_name;
    if (!*name ||
        !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    ProcessFacts facts;
    if (ReadFacts(std::atoi(name), facts)) all.push_back(std::move(facts));
  }
  std::sort(all.begin(), all.end(),
            [](const ProcessFacts& a, const ProcessFacts& b) { return a.pid < b.pid; });
  return all;
}

class SnapshotObject final : public HandleObject {
 public:
  explicit SnapshotObject(std::vector<ProcessFacts> processes)
      : m_processes(std::move(processes)) {}

  BOOL Entry(std::size_t index, LPPROCESSENTRY32 entry) {
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
      SetLastError(ERROR_BAD_LENGTH);
      return FALSE;
    }
    if (index >= m_processes.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    m_next = index + 1;
    const ProcessFacts& facts = m_processes[index];
    const DWORD size = entry->dwSize;
    *entry = PROCESSENTRY32{};
    entry->dwSize = size;
    entry->th32ProcessID = static_cast<DWORD>(facts.pid);
    entry->cntThreads = facts.threads;
    entry->th32ParentProcessID = static_cast<DWORD>(facts.parent);
    entry->pcPriClassBase = 8;  // normal priority
    const std::size_t length = std::min<std::size_t>(facts.program.size(), MAX_PATH - 1);
    facts.program.copy(entry->szExeFile, length);
    entry->szExeFile[length] = '\0';
    return TRUE;
  }

  std::size_t Next() const noexcept { return m_next; }

 private:
  const std::vector<ProcessFacts> m_processes;
  std::size_t m_next = 0;
};

}  // namespace

std::vector<DWORD> FindProcesses(std::string_view programName, bool currentUserOnly) {
  const std::string wanted(internal::LastComponent(ProgramFile(programName)));
  std::vector<DWORD> found;
  const unsigned me = geteuid();
  for (const ProcessFacts& facts : AllProcesses()) {
    if (currentUserOnly && facts.uid != me) continue;
    if (EqualsNoCase(facts.program, wanted)) found.push_back(static_cast<DWORD>(facts.pid));
  }
  return found;
}

std::vector<ProcessImage> ListProcessImages() {
  std::vector<ProcessImage> images;
  for (ProcessFacts& facts : AllProcesses()) {
    if (facts.image.empty()) continue;
    images.push_back({static_cast<DWORD>(facts.pid), facts.uid, std::move(facts.image)});
  }
  return images;
}

bool ProcessHasEnded(DWORD processId) {
  ProcessFacts facts;
  return !ReadFacts(static_cast<int>(processId), facts);
}

}  // namespace platform

using platform::internal::Guarded;

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) noexcept {
  if ((dwFlags & TH32CS_SNAPPROCESS) == 0 ||
      (dwFlags & (TH32CS_SNAPHEAPLIST | TH32CS_SNAPTHREAD | TH32CS_SNAPMODULE)) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  return Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&] {
    const DWORD token = platform::HandleInsert(
        std::make_shared<platform::SnapshotObject>(platform::AllProcesses()));
    return platform::TokenToHandle(token);
  });
}

BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) noexcept {
  const auto snapshot = platform::HandleGet<platform::SnapshotObject>(hSnapshot);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return snapshot->Entry(0, lppe);
}

BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) noexcept {
  const auto snapshot = platform::HandleGet<platform::SnapshotObject>(hSnapshot);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return snapshot->Entry(snapshot->Next(), lppe);
}

BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) noexcept {
  if (!lpidProcess || !lpcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Guarded<BOOL>(FALSE, [&] {
    const auto all = platform::AllProcesses();
    const std::size_t count = std::min<std::size_t>(all.size(), cb / sizeof(DWORD));
    for (std::size_t i = 0; i < count; ++i) lpidProcess[i] = static_cast<DWORD>(all[i].pid);
    *lpcbNeeded = static_cast<DWORD>(count * sizeof(DWORD));
    return TRUE;
  });
}

DWORD GetModuleBaseNameA(HANDLE hProcess, HMODULE hModule, LPSTR lpBaseName, DWORD nSize) noexcept {
  if (hModule || !lpBaseName || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Guarded<DWORD>(0, [&]() -> DWORD {
    const int pid = platform::internal::ProcessIdOfHandle(hProcess);
    if (pid < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    platform::ProcessFacts facts;
    if (!platform::ReadFacts(pid, facts)) {
      SetLastError(ERROR_ACCESS_DENIED);  // it has ended
      return 0;
    }
    const std::size_t length = std::min<std::size_t>(facts.program.size(), nSize - 1);
    facts.program.copy(lpBaseName, length);
    lpBaseName[length] = '\0';
    return static_cast<DWORD>(length);
  });
}
