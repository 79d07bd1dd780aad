// A 100 MB PDF signed through pdfsealer's plain exports (prepareDocuments, openssl cms -sign
// -binary over the data file as the signer, encodeDocuments): prints prepare + sign + embed
// beside `openssl cms -sign -binary` alone on the same bytes in the same run (the aim: at most
// 2x; ours counts the signer's run too, so the module's own part is the ratio less 1), and the
// peak resident set of a child that runs the plain exports over the 100 MB PDF beside the same
// child over a 1 MB PDF (the aim: within 16 MB; the growth over a child that only starts is
// printed too). The module hashes nothing: the signer's pass over the data file is the only
// hash pass over the signed bytes. Times are the best of three runs of each step.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_folder.h"
#include "bench/big_pdf.h"
#include "platform/os/library.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPayloadBytes = 100u << 20;
constexpr std::size_t kSmallPayloadBytes = 1u << 20;

fs::path Folder(const char* name) {
  const auto folder = qem::bench::InputFolder("qem-pdfsealer-bench") / name;
  fs::create_directories(folder);
  return folder;
}

struct Sealer {
  BYTE (*setInput)(const char*);
  BYTE (*setTemp)(const char*);
  BYTE (*setOutput)(const char*);
  BYTE (*setVariable)(const char*, const char*);
  BYTE (*prepare)(const char*, const char*);
  BYTE (*encode)(const char*);
  void (*reset)();

  bool Load() {
    HMODULE module = LoadLibraryA((std::string(QEM_BENCH_STAGE) + "/pdfsealer.so").c_str());
    if (!module) return false;
    setInput = reinterpret_cast<decltype(setInput)>(GetProcAddress(module, "setInputFileDir"));
    setTemp = reinterpret_cast<decltype(setTemp)>(GetProcAddress(module, "setTempFileDir"));
    setOutput = reinterpret_cast<decltype(setOutput)>(GetProcAddress(module, "setOutputFileDir"));
    setVariable = reinterpret_cast<decltype(setVariable)>(GetProcAddress(module, "setSignatureVariable"));
    prepare = reinterpret_cast<decltype(prepare)>(GetProcAddress(module, "prepareDocuments"));
    encode = reinterpret_cast<decltype(encode)>(GetProcAddress(module, "encodeDocuments"));
    reset = reinterpret_cast<decltype(reset)>(GetProcAddress(module, "reset"));
    return setInput && setTemp && setOutput && setVariable && prepare && encode && reset;
  }
  void Configure() {
    reset();
    setInput(Folder("in").c_str());
    setTemp(Folder("temp").c_str());
    setOutput(Folder("out").c_str());
    setVariable("SIG_CREATION_MODE", "SIGNCREATION_CREATEINVISIBLE");
    setVariable("SIG_TEMPLATE_FILE", (Folder("temp") / "none.cfg").c_str());
    setVariable("SIGNERNAME", "Erika Mustermann");
  }
};

bool Sign(const fs::path& data) {
  const std::string command = "openssl cms -sign -binary -nosmimecap -in '" + data.string() +
                              "' -outform DER -out '" + data.string() + ".p7s' -signer '" +
                              qem::testing::PkiFile(qem::testing::kSignerCert) + "' -inkey '" +
                              qem::testing::PkiFile(qem::testing::kSignerKey) + "'";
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

Sealer g_sealer;

void PlainExports(benchmark::State& state) {
  const fs::path data = Folder("temp") / "big.pdf.tmp";
  for (auto _ : state) {
    g_sealer.Configure();
    if (!g_sealer.prepare("big.pdf", nullptr)) state.SkipWithError("prepare failed");
    if (!Sign(data)) state.SkipWithError("openssl cms failed");
    if (!g_sealer.encode("big.pdf")) state.SkipWithError("embed failed");
  }
}
BENCHMARK(PlainExports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qem::bench::WriteBigPdf(Folder("in") / "big.pdf", kPayloadBytes, 54321);
  qem::bench::WriteBigPdf(Folder("in") / "small.pdf", kSmallPayloadBytes, 54321);
  if (!g_sealer.Load()) return 1;
  const fs::path data = Folder("temp") / "big.pdf.tmp";
  double ours = 1e9, theirs = 1e9, bestPrepare = 1e9, bestEmbed = 1e9;
  for (int i = 0; i < 3; ++i) {
    g_sealer.Configure();
    auto start = std::chrono::steady_clock::now();
    if (!g_sealer.prepare("big.pdf", nullptr)) return 1;
    const double prepare = Seconds(start);
    start = std::chrono::steady_clock::now();
    if (!Sign(data)) return 1;
    const double sign = Seconds(start);
    theirs = std::min(theirs, sign);
    start = std::chrono::steady_clock::now();
    if (!g_sealer.encode("big.pdf")) return 1;
    const double embed = Seconds(start);
    ours = std::min(ours, prepare + sign + embed);
    bestPrepare = std::min(bestPrepare, prepare);
    bestEmbed = std::min(bestEmbed, embed);
  }
  std::printf("file: %.1f MB\nprepareDocuments %.3f s, encodeDocuments %.3f s\n",
              fs::file_size(Folder("in") / "big.pdf") / 1e6, bestPrepare, bestEmbed);
  std::printf("prepare + sign + embed: %.3f s\nopenssl cms -sign -binary: %.3f s\nratio: %.2fx (aim: at most 2x)\n",
              ours, theirs, ours / theirs);
  const double idle = ChildPeakBytes([] { return 0; });
  // Prepare in one child, the signer from here, embed in another: the larger of the two peaks
  // (the signer's own memory is not ours).
  const auto passesOver = [&](const char* name) {
    const double prepared = ChildPeakBytes([&] {
      g_sealer.Configure();
      return g_sealer.prepare(name, nullptr) ? 0 : 1;
    });
    if (prepared < 0 || !Sign(Folder("temp") / (std::string(name) + ".tmp"))) return -1.0;
    const double embedded = ChildPeakBytes([&] {
      g_sealer.Configure();
      return g_sealer.encode(name) ? 0 : 1;
    });
    return embedded < 0 ? -1.0 : std::max(prepared, embedded);
  };
  const double small = passesOver("small.pdf");
  const double big = passesOver("big.pdf");
  std::printf("peak resident set: %.1f MB over the 100 MB PDF, %.1f MB over a 1 MB PDF: %.1f MB more "
              "(aim: within 16 MB); %.1f MB over a child that only starts\n",
              big / 1e6, small / 1e6, (big - small) / 1e6, (big - idle) / 1e6);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
