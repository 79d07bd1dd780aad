// calculateBoQ with recomputation of a 20,000-item bill (make_tender.py's tender with its
// bid's unit prices) beside `xmllint --noout` of the same file in the same run; prints both
// times and their ratio (the aim: at most 0.5x xmllint's time). Reading the file is not timed,
// only the recomputation of every item, section and the bill.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "platform/gaeb/daxml/gxml_document.h"
#include "tender/bidding/calc/totals.h"
#include "testing/gaeb/priced_bill.h"

namespace {

// 40 categories of 500 items.
constexpr int kCategories = 40;
constexpr int kItems = 500;

// The priced bill, made once per folder.
std::string BenchFile() {
  const std::filesystem::path folder = qem::bench::InputFolder("qem-tendrix-totals-bench");
  const auto priced = folder / "priced.x84";
  if (!std::filesystem::exists(priced)) {
    const std::string command = "python3 '" + std::string(QEM_MAKE_TENDER) + "' '" + folder.string() + "' " +
                                std::to_string(kCategories) + " " + std::to_string(kItems) +
                                " --formats x83,x84 > /dev/null";
    platform::gaeb::GXML_GAEB tender, bid;
    if (std::system(command.c_str()) != 0 || !tender.Read((folder / "tender.x83").string()) ||
        !bid.Read((folder / "bid.x84").string()) || qem::testing::TakeOverUnitPrices(tender, bid) != kCategories * kItems ||
        !tender.Write(priced.string())) {
      std::fprintf(stderr, "cannot make %s\n", priced.c_str());
      std::exit(1);
    }
  }
  return priced.string();
}

template <class Run>
double BestSeconds(int runs, Run run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void RecalculateBill(benchmark::State& state) {
  platform::gaeb::GXML_GAEB doc;
  if (!doc.Read(BenchFile())) state.SkipWithError("read failed");
  tendrix::TX_CalcSettings settings;
  const tendrix::TX_Totals totals(settings);
  platform::gaeb::GaebElement* boq = doc.Find("Award/BoQ");
  for (auto _ : state) benchmark::DoNotOptimize(totals.calculateBoQ(*boq, true).total.value);
  state.counters["items/s"] =
      benchmark::Counter(kCategories * kItems, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(RecalculateBill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string path = BenchFile();
  platform::gaeb::GXML_GAEB doc;
  if (!doc.Read(path)) return 1;
  tendrix::TX_CalcSettings settings;
  const tendrix::TX_Totals totals(settings);
  platform::gaeb::GaebElement* boq = doc.Find("Award/BoQ");
  std::string net;
  const double ours = BestSeconds(5, [&] { net = totals.calculateBoQ(*boq, true).total.text.toStdString(); });
  const std::string lint = "xmllint --noout '" + path + "'";
  const double theirs = BestSeconds(3, [&] {
    if (std::system(lint.c_str()) != 0) std::exit(1);
  });
  std::printf("file: %s, %.1f MB, %d items, net %s\n", path.c_str(),
              static_cast<double>(std::filesystem::file_size(path)) / 1e6, kCategories * kItems, net.c_str());
  std::printf("calculateBoQ with recomputation: %.1f ms\n", ours * 1e3);
  std::printf("xmllint --noout: %.1f ms\n", theirs * 1e3);
  std::printf("ratio: %.2fx (aim: at most 0.50x)\n", ours / theirs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
