// A signature through the soft-token road (qem1pfx's sign job, the kernel's host token
// interface, qem0pfx and its key container) beside EVP_PKEY_sign with erika.key over the same
// SHA-256 DigestInfo, in one run. The road should cost at most 1.2 times the bare signature;
// the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/host/host_token_module.h"
#include "modules/cardos/card_os_frame.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

CqemHostTokenModule g_tokens;
CqemModuleToken* g_tokensToken = nullptr;
DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  if (static_cast<DWORD>(lJob) != 0xF0010002u) return *plResult = 0, 0;
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = g_tokensToken->Get();
  *plResult = 1;
  return 0;
}
CqemModule g_host;

struct World {
  fs::path folder;
  CqemModule* qem1pfx = nullptr;
  LONG job = 0;
  std::string info;  // the SHA-256 DigestInfo
  EVP_PKEY* key = nullptr;
};

World& TheWorld() {
  static World world;
  return world;
}

bool Prepare(World& w) {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  const fs::path stageDir = stage ? stage : QEM_BENCH_STAGE;
  const fs::path pki = QEM_BENCH_TEST_PKI;
  w.folder = fs::temp_directory_path() / ("qem_soft_token_bench." + std::to_string(getpid()));
  fs::create_directories(w.folder / "Data");
  for (const char* name : {"qem0pfx.so", "qem1pfx.so"}) fs::copy_file(stageDir / name, w.folder / name);
  fs::copy_file(pki / "erika.p12", w.folder / "Data" / "erika.p12");
  std::string pin;
  std::ifstream pins(pki / "test_pin.conf");
  for (std::string line; std::getline(pins, line);)
    if (line.rfind("pin=", 0) == 0) pin = line.substr(4);
  std::ofstream(w.folder / "qem0pfx.ini")
      << "[qem0pfx.dll]\nName=" << (w.folder / "Data" / "erika.p12").string() << "\nPIN=" << pin << "\n";

  CqemKernel().m_dwOsVersion = 500;
  if (!CqemKernelMainWindow().Create()) return false;
  const std::string folder = w.folder.string() + "/";
  CqemKernelTokenModules().LoadTokenModules(folder.c_str());
  CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle());
  std::shared_ptr<CqemTokenEntry> entry;
  if (CqemKernelTokenList().FindByHandle(1, entry) != 0x21000001u) return false;
  CqemKernelTokenList().StartWatching();
  if (static_cast<LONG>(CqemReaderMutex::Acquire(*entry, 2)) <= 0) return false;
  CqemKernelCardOsModules().LoadCardOsModules(folder.c_str());
  CqemCardModuleEntry* os = nullptr;
  CqemKernelCardOsModules().FindCardOsModule(entry.get(), entry->m_strAtr, &os);
  CqemReaderMutex::Release(*entry, 2);
  if (!os) return false;
  w.qem1pfx = &os->m_module;

  g_tokensToken = new CqemModuleToken(g_tokens);
  g_host.GetData = HostGetData;
  g_host.m_bLoaded = 1;
  static CqemModuleToken hostToken(g_host);
  VARIANT host;
  VariantInit(&host);
  host.vt = VT_UI4;
  host.ulVal = hostToken.Get();
  w.qem1pfx->SetData(0, I4(static_cast<LONG>(0xF0010001u)), host, 0, nullptr);

  w.info.assign("\x30\x31\x30\x0D\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  w.info.append(32, '\x5A');
  LONG status = 0;
  if (w.qem1pfx->SetJob(I4(0x01000208), 0, &w.job, &status) != 0x21000001u) return false;
  w.qem1pfx->SetData(w.job, I4(static_cast<LONG>(0xF0020002u)), I4(static_cast<LONG>(entry->Token())), 0, nullptr);
  VARIANT input = Text(qem::cardos::Base64Of(reinterpret_cast<const BYTE*>(w.info.data()), w.info.size()));
  w.qem1pfx->SetData(w.job, I4(static_cast<LONG>(0x800010C0u)), input, 0, nullptr);
  VariantClear(&input);
  VARIANT mode = Text(qem::testing::Sha1HexOfFile((pki / "erika.der").string()));
  w.qem1pfx->SetData(w.job, I4(static_cast<LONG>(0x80001360u)), mode, 0, nullptr);
  VariantClear(&mode);

  FILE* keyFile = std::fopen((pki / "erika.key").c_str(), "r");
  if (!keyFile) return false;
  w.key = PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr);
  std::fclose(keyFile);
  return w.key != nullptr;
}

void BM_SoftTokenRoadSign(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    LONG status = 0;
    if (w.qem1pfx->DoJob(w.job, I4(0), 0, &status) != 0x21000001u) {
      state.SkipWithError("the sign job failed");
      break;
    }
    VARIANT out;
    VariantInit(&out);
    w.qem1pfx->GetData(w.job, I4(static_cast<LONG>(0x800010D0u)), 0, &out, &status);
    benchmark::DoNotOptimize(out.bstrVal);
    VariantClear(&out);
  }
}

void BM_EvpPkeySign(benchmark::State& state) {
  World& w = TheWorld();
  unsigned char signature[512];
  for (auto _ : state) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(w.key, nullptr);
    std::size_t length = sizeof signature;
    if (!ctx || EVP_PKEY_sign_init(ctx) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(w.info.data()),
                      w.info.size()) != 1) {
      state.SkipWithError("EVP_PKEY_sign failed");
      EVP_PKEY_CTX_free(ctx);
      break;
    }
    EVP_PKEY_CTX_free(ctx);
    benchmark::DoNotOptimize(signature);
  }
}

BENCHMARK(BM_SoftTokenRoadSign)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_EvpPkeySign)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

QEM_BENCH_COMPARE("BM_SoftTokenRoadSign", "BM_EvpPkeySign", "at most 1.2x");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare(TheWorld())) {
    std::fprintf(stderr, "soft_token_bench: the soft token road could not be set up\n");
    return 1;
  }
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qem::bench::PrintComparisons(reporter);
  CqemKernelTokenList().StopWatching();
  CqemKernelTokenList().Clear();
  CqemKernelCardOsModules().DeleteAll();
  CqemKernelTokenModules().DeleteAll();
  EVP_PKEY_free(TheWorld().key);
  std::error_code ignored;
  fs::remove_all(TheWorld().folder, ignored);
  return 0;
}
