// Identifying the base-profile card (CqemIdentifyThread's routine: session, ATR, card-OS
// module, 2F02, SigG and PKCS#15 data, card-application module, qemRegCert, power-off) beside
// replaying the same APDU sequence with SCardTransmit on the same vpcd reader, in one run.
//
// Needs root (the private pcscd runs in a mount namespace) and the kernel's test modules. The
// identification should cost at most 1.3 times the replay; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "bench/identification_bench.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "testing/cardsim/card_engine.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

using qem::bench::BM_ReplayWithSCardTransmit;
using qem::bench::IdentificationWorld;

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char byte : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  return hex;
}

DWORD IdentifyOnce(IdentificationWorld& world) {
  return qem::bench::IdentifyWith(world, std::string(QEM_CARD_MODULES) + "/");
}

bool Prepare(IdentificationWorld& world) {
  const fs::path base = world.base =
      fs::temp_directory_path() / ("qem-identify-bench-" + std::to_string(getpid()));
  if (!qem::bench::StartSimulatedCard(world, base, &qem::bench::MakeBaseCard)) return false;
  setenv("QEM_SIM_ATR", Hex(world.engine->Atr()).c_str(), 1);

  const std::string modules = (base / "modules").string() + "/";
  fs::create_directories(modules);
  for (const char* name : {"qem1sim.so", "qem2sim.so"})
    fs::copy_file(fs::path(QEM_CARD_MODULES) / name, fs::path(modules) / name,
                  fs::copy_options::overwrite_existing);
  static_cast<void>(CqemKernelCardOsModules().LoadCardOsModules(modules.c_str()));
  static_cast<void>(CqemKernelCardAppModules().LoadCardAppModules(modules.c_str()));
  if (!qem::bench::AttachTestToken(world)) return false;

  world.engine->ClearLog();
  if (IdentifyOnce(world) != 0x21000001u) return false;
  for (const auto& record : world.engine->Log())
    if (!record.apdu.empty()) world.apdus.push_back(record.apdu);
  return !world.apdus.empty();
}

void BM_IdentifyCard(benchmark::State& state) {
  IdentificationWorld& world = qem::bench::TheIdentificationWorld();
  for (auto _ : state) {
    if (IdentifyOnce(world) != 0x21000001u) state.SkipWithError("identification failed");
  }
  state.counters["apdus"] = static_cast<double>(world.apdus.size());
}

BENCHMARK(BM_IdentifyCard)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplayWithSCardTransmit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_IdentifyCard", "BM_ReplayWithSCardTransmit", "at most 1.3x");

}  // namespace

int main(int argc, char** argv) {
  return qem::bench::RunIdentificationBench(
      argc, argv, &Prepare,
      "card_identification_bench: the reader, card or modules are not usable "
      "(needs root and the kernel's test modules)\n");
}
