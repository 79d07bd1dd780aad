// A 150 MB X83 from testing/gaeb/make_tender.py parsed into the element tree, beside
// `xmllint --stream --noout` on the same file in the same run; prints both rates and their
// ratio (the aim: 100 MB/s or more, and at least 0.9x xmllint's rate).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
    const std::string command = "python3 '" QEM_MAKE_TENDER "' '" + folder.string() + "' " +
                                std::to_string(kCategories) + " " + std::to_string(kItems) +
                                " --formats x83 > /dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make %s\n", file.c_str());
      std::exit(1);
    }
  }
  return file.string();
}

double Seconds(const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void ParseX83(benchmark::State& state) {
  const std::string path = BenchFile();
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  for (auto _ : state) {
    platform::gaeb::GXML_GAEB doc;
    if (!doc.Read(path)) state.SkipWithError("read failed");
  }
  state.counters["MB/s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ParseX83)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string path = BenchFile();
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const double ours = Seconds([&] {
    platform::gaeb::GXML_GAEB doc;
    if (!doc.Read(path)) std::exit(1);
  });
  const std::string lint = "xmllint --stream --noout '" + path + "'";
  const double theirs = Seconds([&] {
    if (std::system(lint.c_str()) != 0) std::exit(1);
  });
  std::printf("file: %s, %.1f MB\n", path.c_str(), megabytes);
  std::printf("element tree: %.1f MB/s\n", megabytes / ours);
  std::printf("xmllint --stream --noout: %.1f MB/s\n", megabytes / theirs);
  std::printf("ratio: %.2fx\n", theirs / ours);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
