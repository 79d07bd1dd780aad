// A 150 MB X83 from testing/gaeb/make_tender.py parsed into the element tree, beside
// `xmllint --stream --noout` on the same file in the same run; prints both rates and their
// ratio (the aim: at least 1.5x xmllint's rate). Parsing is timed
// from the file's name to the finished tree; taking the tree down is not.
//
// Peak memory: one read into the tree in a child process of its own, beside `xmllint --noout`
// (which builds libxml2's tree) in another; each child's peak resident set as the kernel
// reports it on its end, as a multiple of the file's size (the aim: at most 3x), taken before
// the timed runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gaeb/daxml/gxml_document.h"

namespace {

// 99 categories of 3,700 items: about 150 MB.
constexpr int kCategories = 99;
constexpr int kItems = 3700;

std::string BenchFile() {
  const char* dir = std::getenv("QEM_BENCH_DIR");
  const std::filesystem::path folder = std::filesystem::path(dir ? dir : "/tmp") / "qem-gaeb-bench";
  const auto file = folder / "tender.x83";
  if (!std::filesystem::exists(file)) {
    const std::string command = "python3 '" + std::string(QEM_MAKE_TENDER) + "' '" + folder.string() + "' " +
                                std::to_string(kCategories) + " " + std::to_string(kItems) +
                                " --formats x83 > /dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make %s\n", file.c_str());
      std::exit(1);
    }
  }
  return file.string();
}

// Best of three runs; a run returns what it built, so its destruction is not timed.
template <class Run>
double Seconds(Run run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    [[maybe_unused]] auto built = run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void ParseX83(benchmark::State& state) {
  const std::string path = BenchFile();
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  for (auto _ : state) {
    auto doc = std::make_unique<platform::gaeb::GXML_GAEB>();
    if (!doc->Read(path)) state.SkipWithError("read failed");
    state.PauseTiming();  // the tree's destruction is not part of parsing
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ParseX83)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peak resident set in bytes of a child that runs work and ends with its result; -1 when
// the child failed.
template <class Work>
double ChildPeakBytes(Work work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = BenchFile();
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  // Peaks first: a child forked after the timed runs would start with whatever the parent's
  // allocator kept of their trees.
  const double bytes = megabytes * 1e6;
  const double ourPeak = ChildPeakBytes([&] {
    platform::gaeb::GXML_GAEB doc;
    return doc.Read(path) ? 0 : 1;
  });
  const double lintPeak = ChildPeakBytes([&] {
    execlp("xmllint", "xmllint", "--noout", path.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  const double ours = Seconds([&] {
    auto doc = std::make_unique<platform::gaeb::GXML_GAEB>();
    if (!doc->Read(path)) std::exit(1);
    return doc;
  });
  const std::string lint = "xmllint --stream --noout '" + path + "'";
  const double theirs = Seconds([&] {
    if (std::system(lint.c_str()) != 0) std::exit(1);
    return 0;
  });
  std::printf("file: %s, %.1f MB\n", path.c_str(), megabytes);
  std::printf("element tree: %.1f MB/s\n", megabytes / ours);
  std::printf("xmllint --stream --noout: %.1f MB/s\n", megabytes / theirs);
  std::printf("ratio: %.2fx\n", theirs / ours);
  std::printf("peak memory, element tree: %.0f MB = %.2fx the file\n", ourPeak / 1e6, ourPeak / bytes);
  std::printf("peak memory, xmllint --noout: %.0f MB = %.2fx the file\n", lintPeak / 1e6,
              lintPeak / bytes);
  std::printf("peak ratio: %.2fx\n", ourPeak / lintPeak);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
