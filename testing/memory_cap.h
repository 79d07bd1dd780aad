// Runs a check in a child process whose address space is capped, so that an allocation larger
// than the headroom fails there as it does on a machine without free memory.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#include "testing/sanitizer_runtime.h"

namespace qem::testing {

// True where the cap cannot work: the sanitizers reserve terabytes of shadow memory.
inline bool MemoryCapUnavailable() { return SanitizedBuild(); }

// Runs prepare() and then, with the address space capped `headroom` bytes above what the child
// maps at that moment, check(); answers check's result (0 for a pass), or 255 when the child
// did not end normally (a crash).
template <class Prepare, class Check>
int WithMemoryCap(std::size_t headroom, Prepare&& prepare, Check&& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    prepare();
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages == 0) _exit(254);
    const rlim_t cap = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(253);
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace qem::testing
