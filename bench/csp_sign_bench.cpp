// CryptSignHash through CryptoAPI's host and the registered shim qemcsp (SHA-256 over 1 KB: the
// provider's hash, its job object with the caller challenge, job 0x2001) beside job 0x2001 on a
// Quillbox.Job1 object of this process with the same container and a SHA-256 DigestInfo, on one
// staged road. Goal: the provider within 1.2 times the job.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "bench/digest_sign_job.h"
#include "connector/tests/staged_road.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/owned_variant.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/contract/job_ids.h"
#include "platform/os/library.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProvider[] = "Quillbox CSP";
// Repetitions of five signatures per side, interleaved, their medians compared: the machine's
// load moves within a run, and a handful of repetitions let one slow stretch decide the ratio.
constexpr int kSignaturesPerRepetition = 5;
constexpr int kRepetitions = 16;
// Every signature confirms a dialog: the timed ones and one untimed per side.
constexpr int kConfirmations = 2 * (kRepetitions * kSignaturesPerRepetition + 1);

// Script steps that confirm the bench's dialogs (the road's own confirm some more).
std::string ConfirmingSteps() {
  std::string steps;
  for (int i = 0; i < kConfirmations; ++i) steps += "[*]\nbutton=IDOK\n";
  return steps;
}

// The road, the registered provider and a context of the soft token's container, made once.
struct CspWorld {
  bool ok = false;
  std::string error, folder, container;
  std::unique_ptr<qem::testing::StagedRoad> road;
  HMODULE shim = nullptr;
  HCRYPTPROV context = 0;

  CspWorld() {
    char pattern[] = "/tmp/csp_sign_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "mkdtemp failed";
      return;
    }
    folder = pattern;
    try {
      road = std::make_unique<qem::testing::StagedRoad>(
          QEM_BENCH_STAGE, folder + "/road", std::vector<std::pair<DWORD, DWORD>>{},
          std::vector<qem::testing::PcscReaderLine>{}, ConfirmingSteps());
      container = road->SoftTokenContainer();
    } catch (const std::exception& e) {
      error = e.what();
      return;
    }
    if (container.empty()) {
      error = "the soft token's key never appeared";
      return;
    }
    shim = LoadLibraryA((std::string(QEM_BENCH_STAGE) + "/qemcsp.so").c_str());
    const auto registerServer =
        shim ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(shim, "DllRegisterServer")) : nullptr;
    HCRYPTPROV verify = 0;
    if (!registerServer || registerServer() != S_OK ||
        !CryptAcquireContextA(&verify, nullptr, kProvider, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
      error = "the provider is not usable";
      return;
    }
    char name[256] = {};
    DWORD length = sizeof name;
    const BOOL listed = CryptGetProvParam(verify, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name),
                                          &length, CRYPT_FIRST);
    (void)CryptReleaseContext(verify, 0);
    ok = listed && CryptAcquireContextA(&context, name, kProvider, PROV_RSA_FULL, 0);
    if (!ok) error = "no container";
  }
  ~CspWorld() {
    if (context) (void)CryptReleaseContext(context, 0);
    if (shim) (void)FreeLibrary(shim);
    if (road && !road->Shutdown()) std::fprintf(stderr, "csp_sign_bench: servers stopped\n");
    road.reset();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

std::unique_ptr<CspWorld> g_cspWorld;

CspWorld& World() {
  if (!g_cspWorld) g_cspWorld = std::make_unique<CspWorld>();
  return *g_cspWorld;
}

bool CspSignOnce(const CspWorld& w, const std::string& data, std::vector<BYTE>& signature) {
  HCRYPTHASH hash = 0;
  DWORD length = static_cast<DWORD>(signature.size());
  const bool signedOk =
      CryptCreateHash(w.context, CALG_SHA_256, 0, 0, &hash) &&
      CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                    static_cast<DWORD>(data.size()), 0) &&
      CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &length);
  if (hash) (void)CryptDestroyHash(hash);
  return signedOk;
}

void BM_CspSign1KB(benchmark::State& state) {
  CspWorld& w = World();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  const std::string data(1024, 'q');
  std::vector<BYTE> signature(512);
  // The first signature of a run builds the kernel's dialog and reads the key; whichever side
  // ran first paid for it. One untimed signature per side.
  if (!CspSignOnce(w, data, signature)) return state.SkipWithError("CryptSignHash failed");
  for (auto _ : state)
    if (!CspSignOnce(w, data, signature)) return state.SkipWithError("CryptSignHash failed");
}
// The two sides' repetitions interleaved (main).
BENCHMARK(BM_CspSign1KB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kSignaturesPerRepetition)
    ->Repetitions(kRepetitions);

void BM_CspJob2001(benchmark::State& state) {
  CspWorld& w = World();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  if (!qem::bench::SignDigestJobOnce(w.container)) return state.SkipWithError("job 0x2001 failed");  // untimed, as above
  for (auto _ : state)
    if (!qem::bench::SignDigestJobOnce(w.container)) return state.SkipWithError("job 0x2001 failed");
}
BENCHMARK(BM_CspJob2001)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kSignaturesPerRepetition)
    ->Repetitions(kRepetitions);

QEM_BENCH_COMPARE("BM_CspSign1KB", "BM_CspJob2001",
                  "CryptSignHash through the host and qemcsp against job 0x2001 on a job object "
                  "(goal: within 1.2x)");

}  // namespace

int main(int argc, char** argv) {
  // The machine's load moves while a side runs: interleaved repetitions share it out, and the
  // medians are compared.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  const int rc = ::qem::bench::RunAndCompare(count, args.data());
  g_cspWorld.reset();
  return rc;
}
