// A main for benchmarks that set our code beside a peer: after the usual table it prints, for
// every pair named with QEM_BENCH_COMPARE, our time, the peer's and the ratio (ours / peer), so
// one run gives all three. With --benchmark_repetitions the medians are compared.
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
};

inline std::vector<Pair>& Pairs() {
  static std::vector<Pair> pairs;
  return pairs;
}

inline bool AddPair(std::string ours, std::string peer, std::string note = {}) {
  Pairs().push_back({std::move(ours), std::move(peer), std::move(note)});
  return true;
}

// Keeps the console output and remembers each benchmark's real time per iteration in seconds.
class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = Key(run.run_name);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m_median[name] = seconds;
      } else {
        m_times[name].push_back(seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median of the repetitions, or of the single run; negative when the name did not run.
  double Seconds(const std::string& name) const {
    if (auto it = m_median.find(name); it != m_median.end()) return it->second;
    auto it = m_times.find(name);
    if (it == m_times.end() || it->second.empty()) return -1;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

 private:
  // Function and arguments only, without min_time, real_time and the like.
  static std::string Key(const benchmark::BenchmarkName& name) {
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }

  std::map<std::string, double> m_median;
  std::map<std::string, std::vector<double>> m_times;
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

inline int RunAndCompare(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bool header = false;
  for (const Pair& pair : Pairs()) {
    const double ours = reporter.Seconds(pair.ours);
    const double peer = reporter.Seconds(pair.peer);
    if (ours < 0 || peer <= 0) continue;
    if (!header) {
      std::printf("\n%-48s %12s %12s %7s\n", "ours / peer", "ours", "peer", "ratio");
      header = true;
    }
    std::printf("%-48s %12s %12s %7.2f\n", pair.ours.c_str(), Human(ours).c_str(),
                Human(peer).c_str(), ours / peer);
    std::printf("  %s\n", (pair.peer + (pair.note.empty() ? "" : " (" + pair.note + ")")).c_str());
  }
  return 0;
}

}  // namespace qem::bench

#define QEM_BENCH_CONCAT2(a, b) a##b
#define QEM_BENCH_CONCAT(a, b) QEM_BENCH_CONCAT2(a, b)
// Names a pair by the benchmarks' function names with their arguments (e.g. "ShaHash/1").
#define QEM_BENCH_COMPARE(...)                                                  \
  [[maybe_unused]] static const bool QEM_BENCH_CONCAT(qemBenchPair, __LINE__) = \
      ::qem::bench::AddPair(__VA_ARGS__)

#define QEM_BENCH_MAIN() \
  int main(int argc, char** argv) { return ::qem::bench::RunAndCompare(argc, argv); }
