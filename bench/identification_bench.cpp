// The identification benches' shared world, token attachment, replay and main.
#include "bench/identification_bench.h"

#include <cstdio>
#include <string>

#include "bench/compare_report.h"
#include "bench/test_token_reader.h"
#include "kernel/base/kernel.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/testing/fixtures/pcsc_reader.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace qem::bench {

// One world for the whole process, built on the first call. Preparation, benchmarks and teardown
// all work on this same object.
IdentificationWorld& TheIdentificationWorld() {
  static IdentificationWorld world;
  return world;
}

bool AttachTestToken(IdentificationWorld& world) {
  world.entry = qem::bench::OpenTestTokenReader(world.tokenModule, world.reader);
  // On failure the kernel's token list is left as it was, since it is cleared only below.
  if (!world.entry) return false;
  world.entry->m_lCapabilities = 1;
  CqemKernelTokenList().Clear();
  // The empty entry takes index 0, so world.entry lands at index 1, the index IdentifyWith puts in
  // m_lIndex.
  static_cast<void>(CqemKernelTokenList().Add(
      std::shared_ptr<CqemTokenEntry>(std::make_unique<CqemTokenEntry>())));
  static_cast<void>(CqemKernelTokenList().Add(world.entry));
  return true;
}

// Needs an earlier successful AttachTestToken, because world.entry is dereferenced without a
// check.
DWORD IdentifyWith(IdentificationWorld& world, const std::string& folder) {
  // The card layer and the entry's card are reset so that a run does not start with the card found
  // by the one before.
  CqemKernelCardLayer().Clear();
  world.entry->m_pCard = nullptr;
  CqemIdentifyThread thread;
  thread.m_lIndex = 1;
  thread.m_dwRegistrationFlags = 5;
  thread.m_strInstallFolder.SetText(folder.c_str());
  const DWORD status = thread.Identify();
  // Events left by the run are dropped, so they do not pile up over many iterations.
  CqemKernel().m_events.Clear();
  return status;
}

void BM_ReplayWithSCardTransmit(benchmark::State& state) {
  IdentificationWorld& world = TheIdentificationWorld();
  // Constructed outside the loop and so not timed; connecting, sending and powering off are. With
  // no recorded APDUs, a pass is just connect and power off.
  fixture::PcscReader reader(world.reader);
  for (auto _ : state) {
    std::string atr, response;
    if (!reader.Connect(2, atr)) state.SkipWithError("connect failed");
    for (const std::string& apdu : world.apdus)
      benchmark::DoNotOptimize(reader.Transmit(apdu, response));
    reader.PowerOff();
  }
}

int RunIdentificationBench(int argc, char** argv, bool (*prepare)(IdentificationWorld&),
                           const char* failureText) {
  benchmark::Initialize(&argc, argv);
  IdentificationWorld& world = TheIdentificationWorld();
  if (!prepare(world)) {
    std::error_code ignored;
    std::filesystem::remove_all(world.base, ignored);
    std::fputs(failureText, stderr);
    return 1;
  }
  // Collects the results during the run, so the comparisons can be printed only afterwards.
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparisons(reporter);
  // Explicit teardown, since the static world would otherwise last until after main. The kernel's
  // lists are emptied before the token module is unloaded, the card goes before the daemon, and
  // the folder is deleted once both are gone.
  CqemKernelTokenList().Clear();
  CqemKernelCardLayer().Clear();
  CqemKernelCardAppModules().DeleteAll();
  CqemKernelCardOsModules().DeleteAll();
  static_cast<void>(world.tokenModule.Unload());
  world.card.reset();
  world.daemon.reset();
  std::error_code ignored;
  std::filesystem::remove_all(world.base, ignored);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qem::bench
