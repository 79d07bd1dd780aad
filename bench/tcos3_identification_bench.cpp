// Identifying the TCOS 3.0 signature card until qem2nks432 has registered its tokens and PINs
// (CqemIdentifyThread's routine: session, ATR, qem1tcos3x2, EF.GDO, the SigG and PKCS#15
// probes, qem2nks432's EF.DIR and certificate files, the registrations, qemRegCert, power-off)
// beside replaying the same APDU sequence with SCardTransmit on the same vpcd reader, in one
// run.
//
// Needs root (the private pcscd runs in a mount namespace), the kernel's test modules and the
// staged qem1tcos3x2 and qem2nks432. The identification should cost at most 1.3 times the
// replay; the ratio is printed at the end. Each pass registers the card anew and the kernel
// writes its certificate files every time: the run's folders lie on /dev/shm when it exists,
// so that the comparison is of the card road and not of the disk's flushes.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/compare_report.h"
#include "bench/identification_bench.h"
#include "bench/staged_identification.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::bench::BM_ReplayWithSCardTransmit;
using qem::bench::IdentificationWorld;

std::unique_ptr<qem::cardsim::CardEngine> MakeTcos3Card(const std::filesystem::path&) {
  return std::make_unique<qem::cardsim::CardEngine>(
      qem::cardsim::FamilyProfile("tcos3-nks", qem::testing::PkiDir()));
}

bool Prepare(IdentificationWorld& world) {
  return qem::bench::PrepareStagedCard(
      world, {"tcos3", {"qem1tcos3x2.so", "qem2nks432.so"}, &MakeTcos3Card});
}

void BM_IdentifyTcos3Card(benchmark::State& state) {
  IdentificationWorld& world = qem::bench::TheIdentificationWorld();
  for (auto _ : state) {
    if (!qem::bench::IdentifyStagedOnce(world)) state.SkipWithError("identification failed");
  }
  state.counters["apdus"] = static_cast<double>(world.apdus.size());
}

BENCHMARK(BM_IdentifyTcos3Card)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplayWithSCardTransmit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_IdentifyTcos3Card", "BM_ReplayWithSCardTransmit", "at most 1.3x");

}  // namespace

int main(int argc, char** argv) {
  return qem::bench::RunIdentificationBench(
      argc, argv, &Prepare,
      "tcos3_identification_bench: the reader, card or modules are not usable "
      "(needs root, the kernel's test modules and the staged card modules)\n");
}
