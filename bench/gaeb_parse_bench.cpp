// A 150 MB X83 from testing/gaeb/make_tender.py parsed into the element tree, beside two peers
// on the same file in the same run: `xmllint --stream --noout` (libxml2's reader, no tree) and
// `xmllint --noout` (libxml2's tree). Both figures are printed against both peers.
//
// Speed: our parse timed in this warm process from the file's name to the finished tree (taking
// the tree down is not timed), and once more as a process of its own from fork to exit, as
// xmllint is timed; the aim is at least `--stream`'s rate.
// Peak memory: each side in a child process of its own, its peak resident set as the kernel
// reports it on its end, as a multiple of the file's size (the aim: at most 3x), taken before
// the timed runs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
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

#include "bench/bench_folder.h"
#include "platform/gaeb/daxml/gxml_document.h"

namespace {

// 99 categories of 3,700 items: about 150 MB.
constexpr int kCategories = 99;
constexpr int kItems = 3700;

std::string BenchFile() {
  const std::filesystem::path folder = qem::bench::InputFolder("qem-gaeb-bench");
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

// Best of three runs of a child process that runs work and ends with its result, timed from
// fork to its end; negative when a child failed.
template <class Work>
double ChildSeconds(Work work) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(work());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return -1;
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

// Each side's peak resident set and its rate in MB/s.
struct Figures {
  double peak = -1;
  double rate = -1;
};

int Lint(const std::string& path, bool stream) {
  const int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) (void)dup2(devnull, STDOUT_FILENO);
  if (stream)
    execlp("xmllint", "xmllint", "--stream", "--noout", path.c_str(), static_cast<char*>(nullptr));
  else
    execlp("xmllint", "xmllint", "--noout", path.c_str(), static_cast<char*>(nullptr));
  return 127;
}

void Print(const char* name, const Figures& f, double bytes) {
  std::printf("%-34s %8.1f MB/s   peak %5.0f MB = %.2fx the file\n", name, f.rate, f.peak / 1e6,
              f.peak / bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = BenchFile();
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const double bytes = megabytes * 1e6;
  // Peaks first: a child forked after the timed runs would start with whatever the parent's
  // allocator kept of their trees.
  const auto readTree = [&] {
    platform::gaeb::GXML_GAEB doc;
    return doc.Read(path) ? 0 : 1;
  };
  Figures warm, process, stream, tree;
  process.peak = warm.peak = ChildPeakBytes(readTree);
  stream.peak = ChildPeakBytes([&] { return Lint(path, true); });
  tree.peak = ChildPeakBytes([&] { return Lint(path, false); });
  warm.rate = megabytes / Seconds([&] {
    auto doc = std::make_unique<platform::gaeb::GXML_GAEB>();
    if (!doc->Read(path)) std::exit(1);
    return doc;
  });
  process.rate = megabytes / ChildSeconds(readTree);
  stream.rate = megabytes / ChildSeconds([&] { return Lint(path, true); });
  tree.rate = megabytes / ChildSeconds([&] { return Lint(path, false); });
  std::printf("file: %s, %.1f MB (best of three runs each; peaks of one child each)\n", path.c_str(),
              megabytes);
  Print("element tree, warm process:", warm, bytes);
  Print("element tree, own process:", process, bytes);
  Print("xmllint --stream --noout:", stream, bytes);
  Print("xmllint --noout:", tree, bytes);
  std::printf("speed ratio (ours / peer; aim >= 1 against --stream): warm %.2fx, own process "
              "%.2fx against --stream; %.2fx, %.2fx against --noout\n",
              warm.rate / stream.rate, process.rate / stream.rate, warm.rate / tree.rate,
              process.rate / tree.rate);
  std::printf("peak ratio (ours / peer): %.2fx against --noout, %.2fx against --stream; "
              "ours = %.2fx the file (aim <= 3x)\n",
              warm.peak / tree.peak, warm.peak / stream.peak, warm.peak / bytes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
