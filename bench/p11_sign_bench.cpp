// C_Sign through qemP11 (SHA-256 over 1 KB: the module's digest, its job object with the caller
// challenge, job 0x2001) beside job 0x2001 on a Quillbox.Job1 object of this process with the same
// container and a SHA-256 DigestInfo, on one staged road. Goal: qemP11 within 1.2 times the job.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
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
#include "platform/contract/job_ids.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

namespace fs = std::filesystem;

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

// The road, the loaded module and the soft token's private key, made once.
struct P11World {
  bool ok = false;
  std::string error, folder, container;
  std::unique_ptr<qem::testing::StagedRoad> road;
  void* library = nullptr;
  CK_FUNCTION_LIST* p11 = nullptr;
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;

  P11World() {
    char pattern[] = "/tmp/p11_sign_bench.XXXXXX";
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
    library = dlopen((std::string(QEM_BENCH_STAGE) + "/qemP11.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto getList =
        library ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"))
                : nullptr;
    if (!getList || getList(&p11) != CKR_OK || p11->C_Initialize(nullptr) != CKR_OK) {
      error = "qemP11 not usable";
      return;
    }
    CK_SLOT_ID slots[16];
    CK_ULONG count = 16;
    if (p11->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK || count == 0 ||
        p11->C_OpenSession(slots[0], CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) {
      error = "no token";
      return;
    }
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE templ{CKA_CLASS, &privateKey, sizeof privateKey};
    CK_ULONG found = 0;
    p11->C_FindObjectsInit(session, &templ, 1);
    p11->C_FindObjects(session, &key, 1, &found);
    p11->C_FindObjectsFinal(session);
    ok = found == 1;
    if (!ok) error = "no private key";
  }
  ~P11World() {
    if (p11) p11->C_Finalize(nullptr);
    if (library) dlclose(library);
    if (road && !road->Shutdown()) std::fprintf(stderr, "p11_sign_bench: servers stopped\n");
    road.reset();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

std::unique_ptr<P11World> g_world;

P11World& World() {
  if (!g_world) g_world = std::make_unique<P11World>();
  return *g_world;
}

// False when the module's signature fails.
bool P11SignOnce(const P11World& w, std::string& data, std::vector<CK_BYTE>& signature) {
  CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  CK_ULONG length = signature.size();
  return w.p11->C_SignInit(w.session, &mechanism, w.key) == CKR_OK &&
         w.p11->C_Sign(w.session, reinterpret_cast<CK_BYTE*>(data.data()), data.size(),
                       signature.data(), &length) == CKR_OK;
}

void BM_P11Sign1KB(benchmark::State& state) {
  P11World& w = World();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  std::string data(1024, 'q');
  std::vector<CK_BYTE> signature(512);
  // The first signature of a run builds the kernel's dialog and reads the key; whichever side
  // ran first paid for it. One untimed signature per side.
  if (!P11SignOnce(w, data, signature)) return state.SkipWithError("C_Sign failed");
  for (auto _ : state)
    if (!P11SignOnce(w, data, signature)) return state.SkipWithError("C_Sign failed");
}
// The two sides' repetitions interleaved (main).
BENCHMARK(BM_P11Sign1KB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kSignaturesPerRepetition)
    ->Repetitions(kRepetitions);

void BM_Job2001(benchmark::State& state) {
  P11World& w = World();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  if (!qem::bench::SignDigestJobOnce(w.container)) return state.SkipWithError("job 0x2001 failed");  // untimed, as above
  for (auto _ : state)
    if (!qem::bench::SignDigestJobOnce(w.container)) return state.SkipWithError("job 0x2001 failed");
}
BENCHMARK(BM_Job2001)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kSignaturesPerRepetition)
    ->Repetitions(kRepetitions);

QEM_BENCH_COMPARE("BM_P11Sign1KB", "BM_Job2001",
                  "C_Sign through qemP11 against job 0x2001 on a job object (goal: within 1.2x)");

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
  g_world.reset();
  return rc;
}
