// The first page of a 500-page PDF: the viewer's document opening it (its reader's walk and
// content check included) and rendering page 1, beside pdftoppm rendering page 1 at 96 dpi, in
// the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "pdf/kit/secure_api.h"
#include "testing/command.h"
#include "viewer/doc/tiff_doc.h"

namespace {

// A private folder for the run's files, removed at the end.
const std::filesystem::path& BenchFolder() {
  static const struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string name = (std::filesystem::temp_directory_path() / "qem-first-page-XXXXXX").string();
      if (mkdtemp(name.data())) path = name;
    }
    ~Folder() {
      std::error_code error;
      if (!path.empty()) std::filesystem::remove_all(path, error);
    }
  } folder;
  return folder.path;
}

const std::string& FiveHundredPages() {
  static const std::string path = [] {
    if (BenchFolder().empty()) return std::string();
    const std::string file = (BenchFolder() / "500.pdf").string();
    const std::string program = "/Helvetica findfont 40 scalefont setfont 1 1 500 { 50 400 moveto 10 string cvs show showpage } for";
    const auto made = qem::testing::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", file, "-c", program});
    return made.exitCode == 0 ? file : std::string();
  }();
  return path;
}

void BM_ViewerFirstPage(benchmark::State& state) {
  const std::string& pdf = FiveHundredPages();
  if (pdf.empty() || !CqemSecureApi::Instance().Load()) {
    state.SkipWithError("no fixture or no kit");
    return;
  }
  for (auto _ : state) {
    CQemTiffDoc doc;
    CQemTiffDoc::Host host;
    host.loadText = [](UINT) { return std::string(); };
    doc.SetHost(host);
    if (!doc.OnOpenDocument(pdf) || !doc.GetHDIB(0)) state.SkipWithError("not shown");
  }
}
BENCHMARK(BM_ViewerFirstPage)->Unit(benchmark::kMillisecond);

void BM_PdftoppmFirstPage(benchmark::State& state) {
  const std::string& pdf = FiveHundredPages();
  const std::string out = (BenchFolder() / "page").string();
  for (auto _ : state) {
    const auto run = qem::testing::RunCommand({"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", "-singlefile", pdf, out});
    if (run.exitCode != 0) state.SkipWithError("pdftoppm failed");
  }
}
BENCHMARK(BM_PdftoppmFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
