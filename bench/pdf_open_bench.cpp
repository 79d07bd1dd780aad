// Opening a PDF of 10,000 pages (10 MB and 100 MB) and finding its last page, beside
// `qpdf --show-npages` on the same file; the RSS growth of one open is reported as a counter.
#include <benchmark/benchmark.h>


#include <malloc.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/compare_report.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/trailer.h"

// Each size gets one generated file, which both benchmarks open by the same path. Our side loads
// it in this process, checks the page count and walks from the trailer through the catalog to the
// page tree to find the last page; the other side starts qpdf and waits for its exit status. The
// file is made before the timed loop, so writing it is not part of either figure. Any failed step
// marks the run as an error.
extern char** environ;

namespace {

// Shared by the generator and the check after loading, so the two must agree.
constexpr int kPages = 10000;

// A classic PDF of kPages pages under one /Pages node, each with a content stream of the size
// that makes the file about megabytes long.
std::string MakePdf(int megabytes) {
  const std::string path =
      (qem::bench::InputFolder("qem-pdf-open-bench") / ("qem-pdf-bench-" + std::to_string(megabytes) + "mb.pdf")).string();
  // An existing file is returned without a look at its contents, and its name carries only the
  // size.
  if (std::filesystem::exists(path)) return path;
  // 10 MB gives 1000 bytes of content per page, 100 MB gives 10000; the page objects and the xref
  // table come on top.
  const std::size_t contentSize = static_cast<std::size_t>(megabytes) * 1000000 / kPages;
  std::string content;
  while (content.size() < contentSize) content += "0 0 m 100 100 l S\n";
  // The loop overshoots by part of an 18-byte line (56 lines are 1008 bytes), so the tail is cut
  // to the exact size.
  content.resize(contentSize);
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  // Indexed by object number: 1 to 3 are the catalog, page tree and font, then two per page, up to
  // 20003. Slot 0 stays unused.
  std::vector<std::size_t> offsets(3 + 2 * kPages + 1, 0);
  auto object = [&](int n, const std::string& body) {
    // Taken before the append, because the xref entry must point at the object's number.
    offsets[static_cast<std::size_t>(n)] = out.size();
    out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 4 + 2i and its content 5 + 2i: the first page is 4 with content 5, the last
  // 20002 with 20003.
  for (int i = 0; i < kPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>");
  object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < kPages; ++i) {
    object(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(5 + 2 * i) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    object(5 + 2 * i, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const std::size_t xref = out.size();
  // The highest object number plus one, 20004, since the table also counts the free entry 0.
  const int size = 4 + 2 * kPages;
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char entry[32];
  for (int n = 1; n < size; ++n) {
    // An xref entry must be exactly 20 bytes (10 digits, space, 5 digits, space, n, space,
    // newline), as readers find entry n by multiplication.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[static_cast<std::size_t>(n)]);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  return path;
}

long RssKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives the value in kB; atol skips the blanks after the six characters of the
    // label.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Opens, counts the pages and finds the last one; false when any step fails.
bool OpenAndFindLast(const std::string& path) {
  CPDFDoc doc;
  if (!doc.Load(path.c_str()) || doc.GetPageCount() != kPages) return false;
  CPDFvDictionary* catalog = doc.AsDictionary(doc.GetTrailer()->GetDictionary()->Get("/Root", true));
  CPDFvDictionary* pages = catalog ? doc.AsDictionary(catalog->Get("/Pages", true)) : nullptr;
  CPDFvArray* kids = pages ? doc.AsArray(pages->Get("/Kids", true)) : nullptr;
  return doc.FindPage(kPages, kids, 0) != nullptr;
}

void BM_OpenAndFindLastPage(benchmark::State& state) {
  const std::string path = MakePdf(static_cast<int>(state.range(0)));
  // What earlier runs freed goes back first, so the growth is this open's own.
  malloc_trim(0);
  const long before = RssKilobytes();
  long peak = 0;
  for (auto _ : state) {
    if (!OpenAndFindLast(path)) state.SkipWithError("the last page was not found");
    peak = std::max(peak, RssKilobytes());
  }
  state.counters["rss_growth_mb"] = static_cast<double>(peak - before) / 1024.0;
}
BENCHMARK(BM_OpenAndFindLastPage)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfShowNpages(benchmark::State& state) {
  const std::string path = MakePdf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends only the child's standard output to /dev/null, so the page count does not mix with the
    // report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>("qpdf"), const_cast<char*>("--show-npages"),
                               const_cast<char*>(path.c_str()), nullptr};
    const int rc = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: after a failed spawn there is no child to wait for, and the status is
    // read only once waitpid has filled it.
    if (rc != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("qpdf failed");
    }
  }
}
BENCHMARK(BM_QpdfShowNpages)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QEM_BENCH_COMPARE("BM_OpenAndFindLastPage/10", "BM_QpdfShowNpages/10", "at most 1x; RSS growth at most 32 MB");
QEM_BENCH_COMPARE("BM_OpenAndFindLastPage/100", "BM_QpdfShowNpages/100", "at most 1x; RSS growth at most 32 MB");

QEM_BENCH_MAIN()
