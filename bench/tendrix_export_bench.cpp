// The DA84 DA XML export of a 20,000-item bid (the copy, its options, the write through a
// temporary file) beside `xmllint --output` of the same file, in the same run; prints both
// times and the ratio (the aim: at most 2x).
#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "platform/gaeb/daxml/gxml_document.h"
#include "tender/bidding/files/export.h"

namespace {

// Times writing an already loaded bid to a new file against an external tool that reads and
// rewrites the same bid. ExportBenchFolder() supplies the input, and ExportOnce() is the shared
// unit of work for main() and the registered benchmark. main() prints its ratio before the
// benchmark library starts. Each side has its own output file, so the input is left as it was.
constexpr int kExportCategories = 40;
constexpr int kExportItems = 500;

std::filesystem::path ExportBenchFolder() {
  const auto folder = qem::bench::InputFolder("qem-tendrix-export-bench");
  // A bid.x84 already present is taken as it is, whatever counts it was made with; remove it after
  // changing them.
  if (!std::filesystem::exists(folder / "bid.x84")) {
    const std::string command = "python3 '" + std::string(QEM_MAKE_TENDER) + "' '" + folder.string() + "' " +
                                std::to_string(kExportCategories) + " " + std::to_string(kExportItems) +
                                " --formats x83,x84 > /dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "cannot make the bid in %s\n", folder.c_str());
      std::exit(1);
    }
  }
  return folder;
}

// Keeps the smallest of the measured times, since interruptions can only lengthen a run. Zero runs
// would return the starting value of 1e9 seconds.
template <class Run>
double ExportBestSeconds(int runs, Run run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Success needs both the return value and the written flag, so a call that reports no error but
// leaves written false counts as failed. The bid is const, so repeated calls start from the same
// document.
bool ExportOnce(const platform::gaeb::GXML_GAEB& bid, const QString& target) {
  QString protocol;
  bool written = false;
  return tendrix::exportGaeb(bid, tendrix::kExport84Xml, nullptr, target, {}, protocol, written, nullptr) && written;
}

void ExportBid(benchmark::State& state) {
  const auto folder = ExportBenchFolder();
  platform::gaeb::GXML_GAEB bid;
  // Read once ahead of the loop; the iterations time the export alone.
  if (!bid.Read((folder / "bid.x84").string())) std::exit(1);
  const QString target = QString::fromStdString((folder / "exported.x84").string());
  for (auto _ : state)
    if (!ExportOnce(bid, target)) state.SkipWithError("export failed");
}
BENCHMARK(ExportBid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto folder = ExportBenchFolder();
  const std::string bidPath = (folder / "bid.x84").string();
  platform::gaeb::GXML_GAEB bid;
  if (!bid.Read(bidPath)) return 1;
  const QString target = QString::fromStdString((folder / "exported.x84").string());
  const double exported = ExportBestSeconds(3, [&] {
    // A failed export ends the program, so its time never enters the ratio.
    if (!ExportOnce(bid, target)) std::exit(1);
  });
  const std::string lint = "xmllint --output '" + (folder / "linted.x84").string() + "' '" + bidPath + "'";
  // This time includes starting the process and parsing the bid, which the export above doesn't
  // do.
  const double linted = ExportBestSeconds(3, [&] {
    if (std::system(lint.c_str()) != 0) std::exit(1);
  });
  // 300 ms against 200 ms, for example, prints 1.50x.
  std::printf("DA84 DA XML export: %.1f ms; xmllint --output of the same file: %.1f ms; ratio %.2fx (aim: at most 2x)\n",
              exported * 1e3, linted * 1e3, exported / linted);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
