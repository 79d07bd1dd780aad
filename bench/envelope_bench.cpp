// The envelope job 0x2301 over a 100 MB file for two recipients (AES-256-CBC), beside
// `openssl cms -encrypt -aes256 -binary` for the same certificates over the same file (the peer,
// a process per envelope, so both are compared by wall-clock time). The goal is 1.5x.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/workflow_job.h"
#include "platform/contract/signing_ids.h"

namespace {

namespace fs = std::filesystem;

constexpr long long kBytes = 100LL * 1000 * 1000;
const std::string kPki = QEM_BENCH_TEST_PKI;

// The recipients dialog as the user answers it: Erika's encryption certificate and Karla's.
int Recipients(HWND, const char*, CqemWrapIqemJob*, std::vector<CqemString>& certificates,
               DWORD& choice, DWORD& mode) {
  // The order of names is the order of recipients in the list, and the same two certificates go to
  // openssl in BM_OpensslCmsEncrypt as PEM files, so both sides wrap the content key for the same
  // pair.
  for (const char* name : {"erika_enc.der", "card.der"}) {
    std::ifstream in(kPki + "/" + name, std::ios::binary);
    // The empty braces are the end-of-stream iterator, so the whole file is read as raw bytes,
    // zeros included.
    const std::string der{std::istreambuf_iterator<char>(in), {}};
    certificates.emplace_back();
    static_cast<void>(certificates.back().SetBytes(der.data(), static_cast<DWORD>(der.size())));
  }
  choice = 1332;
  mode = 1402;
  return 1;
}

// Owns the input folder and the dialog hooks. The hooks are registered by address, so this object
// has to outlive each job that may ask for recipients.
struct World {
  fs::path folder;
  std::string file;
  CqemUiHooks dialogs;
  bool ok = false;

  World() {
    // The process id keeps two benches running at once out of each other's folder, which the
    // destructor deletes whole.
    folder = fs::temp_directory_path() / ("qem_envelope_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    file = (folder / "large.bin").string();
    const std::string make = "head -c " + std::to_string(kBytes) + " /dev/urandom > '" + file + "'";
    // A failure is kept in ok rather than thrown, and both benchmarks test it before their loops.
    ok = std::system(make.c_str()) == 0;
    dialogs.chooseRecipients = Recipients;
    CqemSetUiHooks(&dialogs);
  }
  ~World() {
    // Unregistered first, because dialogs is destroyed right after this body and the kernel would
    // keep a dangling pointer.
    CqemSetUiHooks(nullptr);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

World& TheWorld() {
  // Built on the first call and shared by both benchmarks, so the file is made once and outside
  // any timed loop.
  static World world;
  return world;
}

void BM_EnvelopeFileJob(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("the file could not be made");
  const CqemString input(w.file.c_str()), output((w.file + ".p7m").c_str());
  for (auto _ : state) {
    // Job and worker are new in each pass, so their construction, setup and destruction count in
    // the time, as process start does for the peer.
    CqemWrapIqemJob job;
    static_cast<void>(job.SetString(QEMJOB_NP_INPUTFILENAME, input, 0));
    static_cast<void>(job.SetString(QEMJOB_NP_OUTPUTFILENAME, output, 0));
    static_cast<void>(job.SetNumber(QEMJOB_NP_FILETYPE, 1));
    CqemFileJob worker(4, CqemKernel());
    if (worker.Run(&job) != QEM_S_OK) return state.SkipWithError("job 0x2301 failed");
  }
  // Turns the time into a rate: 3 iterations, for example, report 300,000,000 bytes processed.
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_EnvelopeFileJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsEncrypt(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("the file could not be made");
  // The output name differs from the job's ".p7m", so neither side overwrites the other's
  // envelope. The single quotes keep paths with spaces whole in the shell.
  const std::string command = "openssl cms -encrypt -aes256 -binary -outform DER -in '" + w.file + "' -out '" +
                              w.file + ".openssl.p7m' '" + kPki + "/erika_enc.pem' '" + kPki +
                              "/card.pem' >/dev/null 2>&1";
  // std::system returns only once the shell has ended, so the time covers starting the shell and
  // openssl as well as the encryption.
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("openssl cms -encrypt failed");
  state.SetBytesProcessed(state.iterations() * kBytes);
}
// Real time is essential here: the work happens in a child process, whose CPU time the benchmark's
// own CPU clock would not count.
BENCHMARK(BM_OpensslCmsEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_EnvelopeFileJob", "BM_OpensslCmsEncrypt",
                  "job 0x2301 for two recipients against openssl cms -encrypt -aes256 (goal: within 1.5x)");

}  // namespace

int main(int argc, char** argv) { return ::qem::bench::RunAndCompare(argc, argv); }
