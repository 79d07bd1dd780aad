// 50 PDFs printed through the print job into a private cupsd's PDF printer, beside `lp` of the
// same files (one submission per file) from a shell loop.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "tender/signer/ui/print_job.h"
#include "testing/cups/cups_server.h"
#include "testing/files.h"

namespace {

// Sends the same small PDFs to a private CUPS printer in two ways: through PrintJob::print in this
// process, and through a shell loop that starts lp once per file. The first call of World prepares
// the server, the files, the job's list and the loop's text, so both sides submit the same paths
// in the same order.
constexpr int kFiles = 50;

struct PrintWorld {
  PrintWorld() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qembench-print-XXXXXX").string();
    // Returning here leaves cups null, which is how the benchmarks see that they must skip.
    if (!mkdtemp(pattern.data()) || !qem::testing::CupsAvailable()) return;
    root = pattern;
    // The private cupsd keeps its folder below the test folder.
    setenv("QEM_TEST_TMP", root.c_str(), 1);
    cups = std::make_unique<qem::testing::CupsServer>();
    cups->AddPdfPrinter("P", true);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = root + "/doc " + std::to_string(i) + ".pdf";
      qem::testing::WriteWholeFile(path, "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
      job.pdfFiles << QString::fromStdString(path);
      // The file names contain a space, so each path is quoted here and again as "$f" in the loop.
      shellLoop += " '" + path + "'";
    }
    // Stops at the first lp that fails, so that system returns a non-zero value.
    shellLoop = "for f in" + shellLoop + "; do lp -d P -- \"$f\" > /dev/null || exit 1; done";
  }
  ~PrintWorld() {
    // The server keeps its files below root, so it goes before the folder.
    cups.reset();
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  std::string root;
  std::unique_ptr<qem::testing::CupsServer> cups;
  tenmark::PrintJob job;
  std::string shellLoop;
};

PrintWorld& World() {
  static int argc = 1;
  static char name[] = "tenmark_print_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);  // Qt's statics go first at exit
  (void)app;
  static PrintWorld world;
  return world;
}

void BM_PrintJobPdfs(benchmark::State& state) {
  PrintWorld& world = World();
  if (!world.cups) state.SkipWithError("cupsd");
  for (auto _ : state) world.job.print("P");
}
BENCHMARK(BM_PrintJobPdfs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LpPdfs(benchmark::State& state) {
  PrintWorld& world = World();
  if (!world.cups) state.SkipWithError("cupsd");
  for (auto _ : state)
    if (std::system(world.shellLoop.c_str()) != 0) state.SkipWithError("lp");
}
BENCHMARK(BM_LpPdfs)->Unit(benchmark::kMillisecond)->UseRealTime();

QEM_BENCH_COMPARE("BM_PrintJobPdfs", "BM_LpPdfs", "50 PDFs into a CUPS printer, goal 1.3");

}  // namespace

QEM_BENCH_MAIN()
