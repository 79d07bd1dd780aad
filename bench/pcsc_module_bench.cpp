// One APDU round trip through qem0pcsc (SetData and GetData 0x4201 on its reader job) beside a
// direct SCardTransmit of the same APDU to the same vpcd card, in one run.
//
// Needs root (the private pcscd runs in a mount namespace) and the staged qem0pcsc. The module
// should cost at most 1.3 times the direct call; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/compare_report.h"
#include "bench/simulated_card.h"
#include "core/base/bytes_variant.h"
#include "core/config/module.h"
#include "kernel/testing/fixtures/pcsc_reader.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

const std::string kApdu("\x00\xA4\x00\x0C\x02\x3F\x00", 7);

struct World : qem::bench::SimulatedCard {
  CqemModule module;
  LONG job = 0;
};

World& TheWorld() {
  static World world;
  return world;
}

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

bool Prepare(World& world) {
  const fs::path base = world.base =
      fs::temp_directory_path() / ("qem-pcsc-bench-" + std::to_string(getpid()));
  if (!qem::bench::StartSimulatedCard(world, base, &qem::bench::MakeBaseCard)) return false;

  if (static_cast<LONG>(world.module.Load(QEM_STAGE_MODULE)) <= 0) return false;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  const std::u16string wide(world.reader.begin(), world.reader.end());
  name.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  LONG result = 0;
  world.module.SetJob(name, 0, &world.job, &result);
  VariantClear(&name);
  if (result <= 0) return false;
  // The connect uses the watch thread's context.
  world.module.DoJob(0x4102, I4(0), 0x40000000, &result);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  VARIANT atr;
  VariantInit(&atr);
  world.module.GetData(world.job, I4(0x4200), 0, &atr, &result);
  VariantClear(&atr);
  return result > 0;
}

void BM_ModuleRoundTrip(benchmark::State& state) {
  World& world = TheWorld();
  CqemString bytes;
  static_cast<void>(bytes.SetBytes(kApdu.data(), static_cast<DWORD>(kApdu.size())));
  VARIANT command;
  VariantInit(&command);
  CqemBytesToVariant(&command, bytes);
  for (auto _ : state) {
    LONG result = 0;
    world.module.SetData(world.job, I4(0x4201), command, 0, &result);
    VARIANT response;
    VariantInit(&response);
    world.module.GetData(world.job, I4(0x4201), 0, &response, &result);
    if (result <= 0) state.SkipWithError("round trip failed");
    VariantClear(&response);
  }
  VariantClear(&command);
}

void BM_DirectSCardTransmit(benchmark::State& state) {
  World& world = TheWorld();
  // The module's connection holds a transaction on the card; the direct one waits for none.
  LONG result = 0;
  world.module.SetData(world.job, I4(0x4202), I4(0), 0, &result);
  fixture::PcscReader reader(world.reader);
  std::string atr, response;
  if (!reader.Connect(2, atr)) state.SkipWithError("connect failed");
  for (auto _ : state) benchmark::DoNotOptimize(reader.Transmit(kApdu, response));
  reader.PowerOff();
}

BENCHMARK(BM_ModuleRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DirectSCardTransmit)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_ModuleRoundTrip", "BM_DirectSCardTransmit", "at most 1.3x");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare(TheWorld())) {
    std::error_code ignored;
    fs::remove_all(TheWorld().base, ignored);
    std::fprintf(stderr,
                 "pcsc_module_bench: the reader, card or module are not usable (needs root and "
                 "the staged qem0pcsc)\n");
    return 1;
  }
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qem::bench::PrintComparisons(reporter);
  LONG result = 0;
  TheWorld().module.DoJob(0x4103, I4(0), 0x40000000, &result);
  static_cast<void>(TheWorld().module.Unload());
  TheWorld().card.reset();
  TheWorld().daemon.reset();
  std::error_code ignored;
  fs::remove_all(TheWorld().base, ignored);
  benchmark::Shutdown();
  return 0;
}
