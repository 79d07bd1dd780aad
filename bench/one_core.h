// The one-core figure of a cross-process bench: the same program run once more as a child with
// every process of it (it, and the peers it starts, which inherit the mask) on one processor,
// where the wall-clock ratio does not depend on where the scheduler puts the two sides.
#pragma once

#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace qem::bench {

inline constexpr const char* kOneCoreVariable = "QEM_BENCH_ONE_CORE";

// True inside the one-core run.
inline bool OnOneCore() { return std::getenv(kOneCoreVariable) != nullptr; }

// Runs this program again with the same arguments on the first processor this one may use, and
// waits for it; its output goes to ours. The child's status, or -1.
inline int RunAgainOnOneCore(char** argv) {
  if (OnOneCore()) return 0;
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0) return -1;
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all)) ++cpu;
  if (cpu == CPU_SETSIZE) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  std::printf("\n--- the same, every process on processor %d (the one-core figure) ---\n", cpu);
  std::fflush(nullptr);
  // The child inherits the spawning thread's mask; ours is given back at once.
  if (sched_setaffinity(0, sizeof one, &one) != 0) return -1;
  setenv(kOneCoreVariable, "1", 1);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ);
  unsetenv(kOneCoreVariable);
  (void)sched_setaffinity(0, sizeof all, &all);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qem::bench
