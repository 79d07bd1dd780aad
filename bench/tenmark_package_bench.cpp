// A 1 GB tender package of 2,000 entries (written by Python's zipfile): opened by the package
// object beside `unzip -l`, and saved in place (strip) beside `cp` plus `sync`, in one run.
#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/compare_report.h"
#include "tender/signer/model/package/tenmark_file.h"

namespace {

namespace fs = std::filesystem;
// Compares TenMarkFile with command-line tools on one large ZIP file: opening it beside unzip -l,
// and strip beside cp with sync. BenchPackage makes the file once through Python and removes it at
// exit, and all four benchmarks use it. As strip saves in place, the copy benchmark registered
// after it copies the file as strip left it.
constexpr int kEntries = 2000;
// 2,000 entries of 524,288 bytes make 1,048,576,000 bytes, about 1 GB.
constexpr int kEntrySize = 512 * 1024;

struct Package {
  Package() {
    std::string pattern = (fs::temp_directory_path() / "qembench-package-XXXXXX").string();
    // On failure root stays empty; ok then becomes false without running the command, and the
    // destructor finds nothing to remove.
    if (const char* made = mkdtemp(pattern.data())) root = made;
    path = root + "/bench.tenmark";
    // Random bytes, stored: the package's documents are mostly compressed PDFs already.
    const std::string command =
        "python3 -c 'import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_STORED) as z:\n"
        "  z.writestr(\"content.xml\", b\"<?xml version=\\\"1.0\\\"?><content/>\")\n"
        "  for i in range(" + std::to_string(kEntries) + "):\n"
        "    z.writestr(\"heftung1/doc%04d.pdf\" % i, os.urandom(" + std::to_string(kEntrySize) + "))' '" + path + "'";
    ok = !root.empty() && std::system(command.c_str()) == 0;
  }
  ~Package() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string root, path;
  bool ok = false;
};

const Package& BenchPackage() {
  static const Package package;
  return package;
}

ALock gBenchOperation{"bench"};

void BM_TenmarkOpen(benchmark::State& state) {
  const Package& package = BenchPackage();
  // No return is needed: after SkipWithError the loop below runs no iteration.
  if (!package.ok) state.SkipWithError("package");
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  for (auto _ : state) {
    QString error;
    if (!file.open(&gBenchOperation, package.path.c_str(), error)) state.SkipWithError("open");
    // The close is part of the measured time.
    file.close(&gBenchOperation);
  }
}
BENCHMARK(BM_TenmarkOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipList(benchmark::State& state) {
  const Package& package = BenchPackage();
  const std::string command = "unzip -l '" + package.path + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip -l");
}
BENCHMARK(BM_UnzipList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenmarkStrip(benchmark::State& state) {
  const Package& package = BenchPackage();
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QString error;
  // Opened once before the loop, so the figure covers strip alone.
  if (!package.ok || !file.open(&gBenchOperation, package.path.c_str(), error)) state.SkipWithError("open");
  for (auto _ : state)
    if (!file.strip(&gBenchOperation, nullptr)) state.SkipWithError("strip");
  file.close(&gBenchOperation);
}
BENCHMARK(BM_TenmarkStrip)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CopyAndSync(benchmark::State& state) {
  const Package& package = BenchPackage();
  // Without sync, cp could finish while the data is still only in the page cache.
  const std::string command = "cp '" + package.path + "' '" + package.root + "/copy.tenmark' && sync";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp");
  std::error_code ignored;
  fs::remove(package.root + "/copy.tenmark", ignored);
}
BENCHMARK(BM_CopyAndSync)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

QEM_BENCH_COMPARE("BM_TenmarkOpen", "BM_UnzipList", "opening a 1 GB package of 2,000 entries, goal 1.2");
QEM_BENCH_COMPARE("BM_TenmarkStrip", "BM_CopyAndSync", "saving it in place, goal 1.3");

}  // namespace

QEM_BENCH_MAIN()
