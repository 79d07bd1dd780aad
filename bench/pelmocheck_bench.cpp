// The installation verifier over 500 MB in 50 files signed by the test PKI's maker_signer,
// beside sha256sum over the same files plus `openssl cms -verify -binary -content` of each
// signature, in the same run (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>

#include "bench/bench_folder.h"
#include "bench/compare_report.h"
#include "tender/tools/pelmocheck/pelmoware_verificator.h"

namespace {

namespace fs = std::filesystem;

// Times PelmowareVerificator on a folder of signed files against one shell chain of sha256sum and
// openssl over the same folder. Both benchmarks take their input from BenchFolder, which makes the
// files and their .pcheck signatures on first use, before the timed loop, and then hands out the
// same path. The benchmark names appear again as strings in QEM_BENCH_COMPARE, so a renamed
// function has to be renamed there too.
constexpr int kFiles = 50;
// A folder that has its "done" marker is reused as it stands, so a new value here or in kFiles
// takes effect only where the marker is absent.
constexpr std::size_t kFileBytes = 10 * 1000 * 1000;

std::string Pki(const std::string& name) { return std::string(QEM_BENCH_TEST_PKI) + "/" + name; }

// The folder of 50 signed files, made once per bench folder.
const fs::path& BenchFolder() {
  static const fs::path folder = [] {
    const fs::path made = qem::bench::InputFolder("qem-pelmocheck-bench");
    // The marker is written last, after all files are signed; a run that stopped midway leaves
    // none, and the next one starts over from file 0.
    if (fs::exists(made / "done")) return made;
    fs::create_directories(made);
    std::vector<char> block(kFileBytes);
    unsigned seed = 7;
    for (int i = 0; i < kFiles; ++i) {
      // The fixed seed gives the same bytes on every run, and the sequence runs on from file to
      // file. The top byte is taken because the low bits of such a generator repeat after short
      // periods.
      for (char& c : block) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
      const fs::path file = made / ("lib" + std::to_string(i) + ".so");
      // The temporary stream is closed at the end of this statement, so openssl reads a complete
      // file.
      std::ofstream(file, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
      // openssl leaves the content out of the signature by default, which is why the peer has to
      // name the file again with -content.
      const std::string command = "openssl cms -sign -binary -outform DER -md sha256 -in '" + file.string() +
                                  "' -out '" + file.string() + ".pcheck' -signer '" + Pki("maker_signer.pem") +
                                  "' -inkey '" + Pki("maker_signer.key") + "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot sign %s\n", file.c_str());
        std::exit(1);
      }
    }
    std::ofstream(made / "done") << "ok";
    return made;
  }();
  return folder;
}

void BM_PelmocheckFolder(benchmark::State& state) {
  const QDir folder(QString::fromStdString(BenchFolder().string()));
  for (auto _ : state) {
    pelmocheck::PelmowareVerificator verificator;
    verificator.check(folder);
    // The required files are absent here; every signed file must pass.
    int passed = 0;
    for (const auto& result : verificator.results()) passed += result.ok ? 1 : 0;
    if (passed != kFiles) state.SkipWithError("a signed file did not pass");
  }
}
BENCHMARK(BM_PelmocheckFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256sumAndCmsVerify(benchmark::State& state) {
  const std::string dir = BenchFolder().string();
  // The && links end the chain at the first failing command and pass its status on to std::system.
  std::string command = "cd '" + dir + "' && sha256sum lib*.so > /dev/null";
  for (int i = 0; i < kFiles; ++i) {
    const std::string file = "lib" + std::to_string(i) + ".so";
    // -noverify leaves out the check of the signer's certificate chain; the signature and the
    // content's digest are still checked.
    command += " && openssl cms -verify -binary -inform DER -noverify -in " + file + ".pcheck -content " + file +
               " -out /dev/null 2>/dev/null";
  }
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the peer failed");
  }
}
BENCHMARK(BM_Sha256sumAndCmsVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QEM_BENCH_COMPARE("BM_PelmocheckFolder", "BM_Sha256sumAndCmsVerify",
                  "pelmocheck over 500 MB in 50 files against sha256sum plus openssl cms -verify (goal: within 1.2x)");

}  // namespace

int main(int argc, char** argv) { return ::qem::bench::RunAndCompare(argc, argv); }
