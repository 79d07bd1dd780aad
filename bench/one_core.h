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
// waits for it; its output goes to ours. Unless the arguments ask for repetitions, it runs each
// benchmark five times, interleaved in random order, and compares the medians: on one processor
// whatever else runs there lands in one pass or another, and a single pass of one benchmark
// against a single pass of its peer swung by a tenth. The child's status, or -1.
inline int RunAgainOnOneCore(char** argv) {
  if (OnOneCore()) return 0;
  std::vector<char*> args;
  bool repeated = false;
  for (char** a = argv; *a; ++a) {
    args.push_back(*a);
    repeated |= std::string(*a).rfind("--benchmark_repetitions", 0) == 0;
  }
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!repeated) {
    args.push_back(repetitions);
    args.push_back(interleaved);
    args.push_back(aggregates);
  }
  args.push_back(nullptr);
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0) return -1;
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all)) ++cpu;
  if (cpu == CPU_SETSIZE) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  std::printf("\n--- the same, every process on processor %d (the one-core figure%s) ---\n", cpu,
              repeated ? "" : "; medians of 5 interleaved repetitions");
  std::fflush(nullptr);
  // The child inherits the spawning thread's mask; ours is given back at once.
  if (sched_setaffinity(0, sizeof one, &one) != 0) return -1;
  setenv(kOneCoreVariable, "1", 1);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ);
  unsetenv(kOneCoreVariable);
  (void)sched_setaffinity(0, sizeof all, &all);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qem::bench
