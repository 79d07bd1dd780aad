// Opening the properties of a 200-page PDF (every page with text in an embedded font and an
// image): the viewer's reader loaded, the process-wide extraction document opened and the
// sheet's pages built (images, texts, annotations, fonts, comments), beside `pdfimages -list`
// plus `pdffonts` on the same file, in the same run. Goal: within 2x.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/compare_report.h"
#include "pdf/kit/secure_api.h"
#include "pdf/view/view_document.h"
#include "pdf/kit/view_extract.h"
#include "testing/command.h"
#include "viewer/ui/pdf_properties.h"

namespace {

// The folder is made on the first call and removed when the static object is destroyed at process
// exit. If mkdtemp fails the path stays empty, and TwoHundredPages tests for that before it writes
// anything.
const std::filesystem::path& PropertiesFolder() {
  static const struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string name = (std::filesystem::temp_directory_path() / "qem-properties-XXXXXX").string();
      // mkdtemp replaces the six X's in name itself, so the path is taken from name only after the
      // call has succeeded.
      if (mkdtemp(name.data())) path = name;
    }
    ~Folder() {
      std::error_code error;
      if (!path.empty()) std::filesystem::remove_all(path, error);
    }
  } folder;
  return folder.path;
}

// Builds the PDF once, outside both timed loops, and gives both benchmarks the same file. An empty
// string means that the folder or the gs run failed, and the callers then skip.
const std::string& TwoHundredPages() {
  static const std::string path = [] {
    if (PropertiesFolder().empty()) return std::string();
    const std::string file = (PropertiesFolder() / "200.pdf").string();
    // An 8 x 8 grey ramp per page beside its number.
    const std::string program =
        "/Helvetica findfont 30 scalefont setfont 1 1 200 { 50 700 moveto 10 string cvs show "
        "gsave 100 300 translate 80 80 scale 8 8 8 [8 0 0 8 0 0] "
        "{<000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
        "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F>} image grestore showpage } for";
    const auto made = qem::testing::RunCommand(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dEmbedAllFonts=true", "-o", file, "-c", program});
    return made.exitCode == 0 ? file : std::string();
  }();
  return path;
}

// Stands in for the text resources: id 12 gives "T12", so no text is empty and different ids stay
// distinct.
std::string PropertiesText(UINT id) { return "T" + std::to_string(id); }

void BM_ViewerOpenProperties(benchmark::State& state) {
  const std::string& pdf = TwoHundredPages();
  if (pdf.empty() || !CqemSecureApi::Instance().Load()) return state.SkipWithError("no fixture or no kit");
  std::size_t pages = 0;
  for (auto _ : state) {
    // A new reader in each iteration makes Load start from nothing every time. The extraction
    // document is one shared instance instead, so it has to be closed at the end of each iteration
    // before the next one opens it again.
    CPDFViewDoc reader;
    CPDFViewDoc::Host host;
    host.loadText = PropertiesText;
    reader.SetHost(std::move(host));
    if (reader.Load(pdf) != CPDFViewDoc::kLoaded || !CPDFViewExtract::Instance().Open(pdf, ""))
      return state.SkipWithError("the PDF does not open");
    pages = qem::viewer::BuildPdfPropertyPages(reader, PropertiesText).size();
    CPDFViewExtract::Instance().Close();
  }
  state.SetLabel(std::to_string(pages) + " sheet pages");
}
BENCHMARK(BM_ViewerOpenProperties)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PdfimagesAndPdffonts(benchmark::State& state) {
  const std::string& pdf = TwoHundredPages();
  if (pdf.empty()) return state.SkipWithError("no fixture");
  for (auto _ : state) {
    const auto images = qem::testing::RunCommand({"pdfimages", "-list", pdf});
    const auto fonts = qem::testing::RunCommand({"pdffonts", pdf});
    if (images.exitCode != 0 || fonts.exitCode != 0) return state.SkipWithError("a peer failed");
  }
}
// Wall-clock time is needed because both tools run as child processes, whose work this process's
// own CPU time would leave out.
BENCHMARK(BM_PdfimagesAndPdffonts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_ViewerOpenProperties", "BM_PdfimagesAndPdffonts",
                  "the properties sheet's inventory of a 200-page PDF against pdfimages -list plus pdffonts "
                  "(goal: within 2x)");

}  // namespace

int main(int argc, char** argv) { return ::qem::bench::RunAndCompare(argc, argv); }
