// A main for benchmarks that set our code beside a peer: after the usual table it prints, for
// every pair named with QEM_BENCH_COMPARE, our time, the peer's and the ratio (ours / peer), so
// one run gives all three. With --benchmark_repetitions the medians are compared. Times are
// the benchmarks' CPU times (the measuring thread's, kernel time included), which a loaded
// machine disturbs less than wall-clock time; the wall-clock ratio is printed beside them. A
// benchmark that waits for another process (UseRealTime) is compared by wall-clock time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qem::bench {

struct Pair {
  std::string ours;
  std::string peer;
  std::string note;
  // Printed as ours less the peer, where a ratio would mean nothing (a whole road against one
  // bare operation inside it).
  bool difference = false;
};

inline std::vector<Pair>& Pairs() {
  static std::vector<Pair> pairs;
  return pairs;
}

inline bool AddPair(std::string ours, std::string peer, std::string note = {}) {
  Pairs().push_back({std::move(ours), std::move(peer), std::move(note)});
  return true;
}

inline bool AddDifference(std::string ours, std::string peer, std::string note = {}) {
  Pairs().push_back({std::move(ours), std::move(peer), std::move(note), true});
  return true;
}

// Keeps the console output and remembers each benchmark's real time per iteration in seconds.
class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      const double wall = run.GetAdjustedRealTime() / unit;
      const double cpu = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() / unit : wall;
      const std::string name = Key(run.run_name);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m_median[name] = {cpu, wall};
      } else {
        m_times[name].push_back({cpu, wall});
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // CPU and wall-clock seconds per iteration.
  struct Times {
    double cpu = -1;
    double wall = -1;
  };

  // The median of the repetitions (each time on its own), or the single run; negative when
  // the name did not run.
  Times Seconds(const std::string& name) const {
    if (auto it = m_median.find(name); it != m_median.end()) return it->second;
    auto it = m_times.find(name);
    if (it == m_times.end() || it->second.empty()) return {};
    std::vector<double> cpu, wall;
    for (const Times& t : it->second) {
      cpu.push_back(t.cpu);
      wall.push_back(t.wall);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
  }

 private:
  // Function and arguments only, without min_time, real_time and the like.
  static std::string Key(const benchmark::BenchmarkName& name) {
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }

  std::map<std::string, Times> m_median;
  std::map<std::string, std::vector<Times>> m_times;
};

inline std::string Human(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  }
  return text;
}

// After the runs: our time, the peer's and the ratio for every named pair that ran.
inline void PrintComparisons(const CompareReporter& reporter) {
  bool header = false;
  for (const Pair& pair : Pairs()) {
    const CompareReporter::Times ours = reporter.Seconds(pair.ours);
    const CompareReporter::Times peer = reporter.Seconds(pair.peer);
    if (ours.cpu < 0 || peer.cpu <= 0 || peer.wall <= 0) continue;
    if (!header) {
      std::printf("\n%-44s %12s %12s %7s %7s\n", "ours / peer", "ours", "peer", "ratio",
                  "(wall)");
      header = true;
    }
    if (pair.difference)
      std::printf("%-44s %12s %12s  difference %s (wall %s)\n", pair.ours.c_str(),
                  Human(ours.cpu).c_str(), Human(peer.cpu).c_str(),
                  Human(ours.cpu - peer.cpu).c_str(), Human(ours.wall - peer.wall).c_str());
    else
      std::printf("%-44s %12s %12s %7.2f %7.2f\n", pair.ours.c_str(), Human(ours.cpu).c_str(),
                  Human(peer.cpu).c_str(), ours.cpu / peer.cpu, ours.wall / peer.wall);
    std::printf("  %s\n", (pair.peer + (pair.note.empty() ? "" : " (" + pair.note + ")")).c_str());
  }
}

inline int RunAndCompare(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintComparisons(reporter);
  return 0;
}

}  // namespace qem::bench

#define QEM_BENCH_CONCAT2(a, b) a##b
#define QEM_BENCH_CONCAT(a, b) QEM_BENCH_CONCAT2(a, b)
// Names a pair by the benchmarks' function names with their arguments (e.g. "ShaHash/1").
#define QEM_BENCH_COMPARE(...)                                                  \
  [[maybe_unused]] static const bool QEM_BENCH_CONCAT(qemBenchPair, __LINE__) = \
      ::qem::bench::AddPair(__VA_ARGS__)

// The same, printed as the difference ours less peer instead of a ratio.
#define QEM_BENCH_DIFFERENCE(...)                                               \
  [[maybe_unused]] static const bool QEM_BENCH_CONCAT(qemBenchPair, __LINE__) = \
      ::qem::bench::AddDifference(__VA_ARGS__)

#define QEM_BENCH_MAIN() \
  int main(int argc, char** argv) { return ::qem::bench::RunAndCompare(argc, argv); }
