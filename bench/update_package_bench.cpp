// The update package check over a 50 MB package: CqemUpdVerifyPackage (digest, signature, signer
// certificate under the built-in key, content written to a new file) beside `openssl cms -verify
// -binary` on the same file (digest, signature, chain to the same key, content written out).
// Both report MB/s of package.
//
// The archive (zip -0 of 50 MB of random bytes as update.exe) and the package, signed by the test
// PKI's package signer, are made once in a temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/result_codes.h"
#include "testing/pki/test_pki.h"
#include "tools/update/package_verify.h"

namespace {

constexpr long long kPayloadBytes = 50LL * 1000 * 1000;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

struct Files {
  std::string dir;
  std::string package;
  std::string output;
  long long packageBytes = 0;
  bool ok = false;

  Files() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "qemupdbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    package = dir + "/package.p7m";
    output = dir + "/update.zip.out";
    const std::string command =
        "cd " + Quote(dir) + " && head -c " + std::to_string(kPayloadBytes) +
        " /dev/urandom > update.exe && zip -q -0 update.zip update.exe && openssl cms -sign "
        "-binary -nodetach -outform DER -md sha256 -in update.zip -signer " +
        Quote(qem::testing::PkiFile(qem::testing::kPackageSignerCert)) + " -inkey " +
        Quote(qem::testing::PkiFile(qem::testing::kPackageSignerKey)) + " -out package.p7m";
    ok = std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
    std::error_code ignored;
    if (ok) packageBytes = static_cast<long long>(fs::file_size(package, ignored));
  }
  ~Files() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

const Files& GetFiles() {
  static const Files files;
  return files;
}

void BM_UpdVerifyPackage(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) {
    state.SkipWithError("zip and the openssl command line could not make the package");
    return;
  }
  for (auto _ : state) {
    const bool verified =
        CqemSucceeded(CqemUpdVerifyPackage(files.output.c_str(), files.package.c_str()));
    state.PauseTiming();
    std::filesystem::remove(files.output);
    state.ResumeTiming();
    if (!verified) {
      state.SkipWithError(
          "the package did not verify (is the build's package key the test PKI's?)");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * files.packageBytes);
}
BENCHMARK(BM_UpdVerifyPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsVerifyPackage(benchmark::State& state) {
  const Files& files = GetFiles();
  if (!files.ok) {
    state.SkipWithError("zip and the openssl command line could not make the package");
    return;
  }
  const std::string command = "openssl cms -verify -binary -inform DER -purpose any -in " +
                              Quote(files.package) + " -CAfile " +
                              Quote(qem::testing::PkiFile(qem::testing::kPackageKeyCert)) +
                              " -out " + Quote(files.output) + " >/dev/null 2>&1";
  for (auto _ : state) {
    const bool verified = std::system(command.c_str()) == 0;
    state.PauseTiming();
    std::filesystem::remove(files.output);
    state.ResumeTiming();
    if (!verified) {
      state.SkipWithError("openssl cms -verify failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * files.packageBytes);
}
BENCHMARK(BM_OpensslCmsVerifyPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
