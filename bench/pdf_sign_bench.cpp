// A 100 MB PDF signed in two passes (prepare, openssl cms -sign -binary as the signer, embed)
// beside `openssl cms -sign -binary` on the same bytes in the same run. Two figures, so that
// this bench and connector_pdf_bench compare: the library's passes alone (prepare + embed, the
// aim: at most 2x) and the whole signing with the signer's run counted in (prepare + sign +
// embed, as connector_pdf_bench counts it; the aim: at most 1.3x). The embed is the connector
// driver's: the signature goes into B.tmp, which becomes the output, so the document is copied
// once (in the prepare). Also the growth of the peak resident set of a child that runs both
// passes over a child that only starts (the aim: at most 32 MB). The library hashes nothing:
// the signer's pass over B.tmp is the only one that reads the signed bytes for a hash.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_folder.h"
#include "bench/big_pdf.h"
#include "pdf/document/document.h"
#include "testing/pki/test_pki.h"

namespace {

constexpr std::size_t kPayloadBytes = 100u << 20;

std::filesystem::path BenchFolder() {
  return qem::bench::InputFolder("qem-pdf-sign-bench");
}

// One page and a 100 MB stream object the page does not use.
std::string BenchPdf() {
  const auto path = BenchFolder() / "big.pdf";
  qem::bench::WriteBigPdf(path, kPayloadBytes, 12345);
  return path.string();
}

bool Prepare(const std::string& input, const std::string& base) {
  CPDFDoc doc;
  if (!doc.Load(input.c_str())) return false;
  doc.SetTempDir(BenchFolder().c_str());
  doc.SetProperty("SIG_CREATION_MODE", "1");
  doc.SetProperty("SIG_TEMPLATE_FILE", (BenchFolder() / "none.cfg").c_str());
  doc.SetSignerName("Erika Mustermann");
  return doc.PrepareSignature(base.c_str()) == 0;
}

// The connector driver's embed: the signature goes into B.tmp, which becomes the output.
bool Embed(const std::string& base, const std::string& output) {
  CPDFDoc doc;
  doc.SetTempDir(BenchFolder().c_str());
  return doc.EmbedSignatureInPlace(base.c_str(), output.c_str()) == 0;
}

bool Sign(const std::string& base) {
  const std::string command = "openssl cms -sign -binary -nosmimecap -in '" + base + ".tmp' -outform DER -out '" +
                              base + ".tmp.p7s' -signer '" + qem::testing::PkiFile(qem::testing::kSignerCert) +
                              "' -inkey '" + qem::testing::PkiFile(qem::testing::kSignerKey) + "'";
  return std::system(command.c_str()) == 0;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Work>
double ChildPeakBytes(Work work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(work());
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void PrepareAndEmbed(benchmark::State& state) {
  const std::string input = BenchPdf();
  const std::string base = (BenchFolder() / "B").string();
  for (auto _ : state) {
    if (!Prepare(input, base)) state.SkipWithError("prepare failed");
    state.PauseTiming();
    if (!Sign(base)) state.SkipWithError("openssl cms failed");
    state.ResumeTiming();
    if (!Embed(base, (BenchFolder() / "signed.pdf").string())) state.SkipWithError("embed failed");
  }
}
BENCHMARK(PrepareAndEmbed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const std::string input = BenchPdf();
  const std::string base = (BenchFolder() / "B").string();
  const std::string output = (BenchFolder() / "signed.pdf").string();
  double ours = 1e9, whole = 1e9, theirs = 1e9, bestPrepare = 1e9, bestEmbed = 1e9, bestLoad = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!Prepare(input, base)) return 1;
    const double prepare = Seconds(start);
    start = std::chrono::steady_clock::now();
    if (!Sign(base)) return 1;
    const double sign = Seconds(start);
    theirs = std::min(theirs, sign);
    start = std::chrono::steady_clock::now();
    if (!Embed(base, output)) return 1;
    const double embed = Seconds(start);
    ours = std::min(ours, prepare + embed);
    whole = std::min(whole, prepare + sign + embed);
    bestPrepare = std::min(bestPrepare, prepare);
    bestEmbed = std::min(bestEmbed, embed);
    start = std::chrono::steady_clock::now();
    CPDFDoc opened;
    if (!opened.Load(input.c_str())) return 1;
    bestLoad = std::min(bestLoad, Seconds(start));
  }
  std::printf("file: %s, %.1f MB\n", input.c_str(), std::filesystem::file_size(input) / 1e6);
  std::printf("prepare %.3f s (of it opening the document %.3f s), embed %.3f s\n", bestPrepare, bestLoad, bestEmbed);
  std::printf("openssl cms -sign -binary: %.3f s\n", theirs);
  std::printf("prepare + embed (the library alone, the signer not counted): %.3f s, ratio %.2fx (aim: at most 2x)\n",
              ours, ours / theirs);
  std::printf("prepare + sign + embed (the signer's run counted, as connector_pdf_bench): %.3f s, ratio %.2fx "
              "(aim: at most 1.3x)\n",
              whole, whole / theirs);
  const double idle = ChildPeakBytes([] { return 0; });
  // (Embedded with the last run's signature: the file it writes is for measuring only.)
  const std::string measured = (BenchFolder() / "measured.pdf").string();
  const double passes = ChildPeakBytes([&] { return Prepare(input, base) && Embed(base, measured) ? 0 : 1; });
  std::printf("peak resident set growth of both passes: %.1f MB (aim: at most 32 MB)\n", (passes - idle) / 1e6);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
