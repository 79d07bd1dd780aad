// One APDU through the kernel's token interface (SetData 0x4201 with the command as base64,
// GetData 0x4204 for the response: token entry, the libpcsclite test module, pcscd, vpcd, the
// card simulator) beside the same APDU sent with SCardTransmit to the same vpcd reader, in one
// run.
//
// Needs root (the private pcscd runs in a mount namespace) and the kernel's test modules. The
// token interface should cost at most 1.2 times the direct call; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "bench/simulated_card.h"
#include "bench/test_token_reader.h"
#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "kernel/host/host_token_module.h"
#include "kernel/testing/fixtures/pcsc_reader.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

constexpr LONG kHostCall = 0x40000000;
// SELECT of EF 2F02 by file id: a short command that every profile answers with 9000.
const std::string kApdu("\x00\xA4\x02\x0C\x02\x2F\x02", 7);

struct World : qem::bench::SimulatedCard {
  CqemModule tokenModule;
  std::shared_ptr<CqemTokenEntry> entry;
  CqemHostTokenModule tokenInterface;
  std::u16string apduBase64;
};

World& TheWorld() {
  static World world;
  return world;
}

VARIANT Bstr(const std::u16string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return v;
}

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The status word the token interface answered, or -1 when the response was not fetched.
LONG SendThroughInterface(World& world) {
  VARIANT command = Bstr(world.apduBase64);
  const VARIANT token = I4(static_cast<LONG>(world.entry->Token()));
  LONG result = 0;
  world.tokenInterface.SetData(0x4201, token, command, kHostCall, &result);
  VariantClear(&command);
  VARIANT response;
  VariantInit(&response);
  LONG fetched = 0;
  world.tokenInterface.GetData(0x4204, token, kHostCall, &response, &fetched);
  const bool ok = response.vt == VT_BSTR;
  VariantClear(&response);
  return ok ? result : -1;
}

bool Prepare(World& world) {
  const fs::path base = world.base =
      fs::temp_directory_path() / ("qem-apdu-bench-" + std::to_string(getpid()));
  if (!qem::bench::StartSimulatedCard(world, base, &qem::bench::MakeBaseCard)) return false;

  world.entry = qem::bench::OpenTestTokenReader(world.tokenModule, world.reader);
  if (!world.entry) return false;
  if (CqemKernelTokenList().Add(world.entry) != QEM_S_OK) return false;

  CqemString raw, encoded;
  if (raw.SetBytes(reinterpret_cast<const BYTE*>(kApdu.data()),
                   static_cast<DWORD>(kApdu.size())) != 1 ||
      encoded.Base64Encode(raw) != 1)
    return false;
  const std::string text(encoded.GetText(), encoded.GetLength());
  world.apduBase64.assign(text.begin(), text.end());
  return true;
}

void BM_TokenInterface(benchmark::State& state) {
  World& world = TheWorld();
  if (static_cast<LONG>(CqemReaderMutex::Acquire(*world.entry, 2)) <= 0) {
    state.SkipWithError("no card session");
    return;
  }
  for (auto _ : state) {
    if (SendThroughInterface(world) != 0x9000) state.SkipWithError("the APDU failed");
  }
  static_cast<void>(CqemReaderMutex::Release(*world.entry, 2));
}

void BM_DirectSCardTransmit(benchmark::State& state) {
  World& world = TheWorld();
  fixture::PcscReader reader(world.reader);
  std::string atr, response;
  if (!reader.Connect(2, atr)) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) {
    if (!reader.Transmit(kApdu, response)) state.SkipWithError("SCardTransmit failed");
    benchmark::DoNotOptimize(response);
  }
  reader.PowerOff();
}

BENCHMARK(BM_TokenInterface)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DirectSCardTransmit)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_TokenInterface", "BM_DirectSCardTransmit", "at most 1.2x");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare(TheWorld())) {
    std::error_code ignored;
    fs::remove_all(TheWorld().base, ignored);
    std::fprintf(stderr,
                 "apdu_transport_bench: the reader, card or token module is not usable "
                 "(needs root and the kernel's test modules)\n");
    return 1;
  }
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qem::bench::PrintComparisons(reporter);
  CqemKernelTokenList().Clear();
  TheWorld().entry.reset();
  static_cast<void>(TheWorld().tokenModule.Unload());
  TheWorld().card.reset();
  TheWorld().daemon.reset();
  std::error_code ignored;
  fs::remove_all(TheWorld().base, ignored);
  benchmark::Shutdown();
  return 0;
}
