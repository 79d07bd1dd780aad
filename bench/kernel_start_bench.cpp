// What a user waits for on the staged road (connector qemCnn.so, job server, kernel host qemSEMx,
// kernel with every staged module, options server, tray on the offscreen platform): the kernel's
// start to its first answer, the soft token's key becoming usable after it, and the file signing
// job 0x2000 over a 1 KB document beside EVP_PKEY_sign with the same key (erika.key) over a
// SHA-256 DigestInfo. Goals: the start within 0.3 s, the key within 0.2 s after the first answer,
// the job within 0.1 s beyond the signature.
//
// Each start is a fresh road in a fresh folder (its servers end before the next one starts; the
// wait for them is not timed), so the start runs three times.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "connector/tests/staged_road.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kJobSignFile = 0x2000;
constexpr DWORD kJobCardInfo = 0x3202;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemSignatureFormat = 0x80001090u;
constexpr DWORD kItemReaderName = 0x80001110u;
constexpr DWORD kItemContainer = 0x80001310u;
constexpr LONG kFormatDetached = 1;
constexpr char kSoftReader[] = "Soft-Slot";

std::string TempFolder() {
  char pattern[] = "/tmp/qemstartbench-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_KernelStartToFirstAnswer(benchmark::State& state) {
  double keySeconds = 0;
  for (auto _ : state) {
    const std::string folder = TempFolder();
    if (folder.empty()) return state.SkipWithError("mkdtemp failed");
    std::unique_ptr<qem::testing::StagedRoad> road;
    try {
      const auto start = Clock::now();
      road = std::make_unique<qem::testing::StagedRoad>(QEM_BENCH_STAGE, folder + "/road");
      // The card report of the soft slot: whatever it answers (the soft token's key may not
      // have registered yet), it is the kernel's first answer.
      const DWORD answer = road->Run(kJobCardInfo, {{kItemReaderName, std::string(kSoftReader)}});
      const auto answered = Clock::now();
      state.SetIterationTime(Seconds(answered - start));
      char label[32];
      std::snprintf(label, sizeof label, "first answer 0x%08X", static_cast<unsigned>(answer));
      state.SetLabel(label);
      if (road->SoftTokenContainer().empty()) {
        state.SkipWithError("the soft token's key never appeared");
      } else {
        keySeconds += Seconds(Clock::now() - answered);
      }
      if (!road->Shutdown()) std::fprintf(stderr, "kernel_start_bench: servers stopped\n");
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    road.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (state.error_occurred()) return;
  }
  state.counters["key_after_s"] = keySeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KernelStartToFirstAnswer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// One road for the signing jobs, made at their first benchmark and dropped at the end of main.
struct SignWorld {
  bool ok = false;
  std::string error, folder, document, signature, container;
  std::unique_ptr<qem::testing::StagedRoad> road;

  SignWorld() {
    folder = TempFolder();
    if (folder.empty()) {
      error = "mkdtemp failed";
      return;
    }
    document = folder + "/document.txt";
    signature = document + ".p7s";
    std::ofstream(document, std::ios::binary) << std::string(1024, 'q');
    try {
      road = std::make_unique<qem::testing::StagedRoad>(QEM_BENCH_STAGE, folder + "/road");
      container = road->SoftTokenContainer();
      if (container.empty()) error = "the soft token's key never appeared";
      ok = !container.empty();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ~SignWorld() {
    if (road && !road->Shutdown()) std::fprintf(stderr, "kernel_start_bench: servers stopped\n");
    road.reset();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

std::unique_ptr<SignWorld> g_sign;

void BM_SignJob1KB(benchmark::State& state) {
  if (!g_sign) g_sign = std::make_unique<SignWorld>();
  SignWorld& w = *g_sign;
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove(w.signature, ignored);
    state.ResumeTiming();
    const DWORD result = w.road->Run(kJobSignFile, {{kItemInputFileName, w.document},
                                                    {kItemContainer, w.container},
                                                    {kItemSignatureFormat, kFormatDetached}});
    if (result != kOk || !fs::exists(w.signature)) {
      char text[48];
      std::snprintf(text, sizeof text, "job 0x2000 failed: 0x%08X", static_cast<unsigned>(result));
      return state.SkipWithError(text);
    }
  }
}
// Every job confirms its dialogs from the road's script, which holds a bounded number of answers.
BENCHMARK(BM_SignJob1KB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_EvpSignDigestInfo(benchmark::State& state) {
  const std::string path = std::string(QEM_BENCH_TEST_PKI) + "/erika.key";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return state.SkipWithError("erika.key missing");
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!key) return state.SkipWithError("erika.key unreadable");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  // A SHA-256 DigestInfo (the prefix and 32 bytes of digest).
  std::vector<unsigned char> info = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  info.resize(info.size() + 32, 0x5a);
  std::vector<unsigned char> out(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
  for (auto _ : state) {
    std::size_t length = out.size();
    if (EVP_PKEY_sign(ctx, out.data(), &length, info.data(), info.size()) != 1) {
      state.SkipWithError("EVP_PKEY_sign failed");
      break;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
}
BENCHMARK(BM_EvpSignDigestInfo)->Unit(benchmark::kMillisecond)->UseRealTime();

// A ratio of the whole job to the one signature inside it says nothing; the figure is the
// time the road adds around the signature.
QEM_BENCH_DIFFERENCE("BM_SignJob1KB", "BM_EvpSignDigestInfo",
                     "job 0x2000 over 1 KB through the road less the bare signature "
                     "(goal: the difference within 0.1 s)");

}  // namespace

int main(int argc, char** argv) {
  const int rc = ::qem::bench::RunAndCompare(argc, argv);
  g_sign.reset();
  return rc;
}
