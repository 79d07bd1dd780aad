// Identifying the notaries' card until qem2dbnk has registered its tokens and PINs
// (CqemIdentifyThread's routine: session, ATR, qem1spk35, 2F02, the SigG and PKCS#15 probes,
// qem2dbnk's probe, files and registrations, qemRegCert, power-off) beside replaying the same
// APDU sequence with SCardTransmit on the same vpcd reader, in one run.
//
// Needs root (the private pcscd runs in a mount namespace), the kernel's test modules and the
// staged qem1spk35 and qem2dbnk. The identification should cost at most 1.3 times the replay;
// the ratio is printed at the end. Each pass registers the card anew, so the kernel writes its
// seven certificate files (each flushed to disk) every time: the run's folders lie on /dev/shm
// when it exists, so that the comparison is of the card road and not of the disk's flushes
// (on a loaded disk they cost several times the APDUs).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "bench/compare_report.h"
#include "bench/identification_bench.h"
#include "bench/staged_identification.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::bench::BM_ReplayWithSCardTransmit;
using qem::bench::IdentificationWorld;

std::unique_ptr<qem::cardsim::CardEngine> MakeNotaryCard(const std::filesystem::path&) {
  return std::make_unique<qem::cardsim::CardEngine>(
      qem::cardsim::NotaryProfile(qem::testing::PkiDir()));
}

// qem2dbnk's option 0x14 from the script beside it, in file mode: everything registered.
void WriteOptions(const std::filesystem::path& modules) {
  std::ofstream(modules / "qemOptions.reg")
      << "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n\"Value\"=dword:"
         "00000001\n";
}

bool Prepare(IdentificationWorld& world) {
  return qem::bench::PrepareStagedCard(
      world, {"notary", {"qem1spk35.so", "qem2dbnk.so"}, &MakeNotaryCard, &WriteOptions});
}

void BM_IdentifyNotaryCard(benchmark::State& state) {
  IdentificationWorld& world = qem::bench::TheIdentificationWorld();
  for (auto _ : state) {
    if (!qem::bench::IdentifyStagedOnce(world)) state.SkipWithError("identification failed");
  }
  state.counters["apdus"] = static_cast<double>(world.apdus.size());
}

BENCHMARK(BM_IdentifyNotaryCard)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplayWithSCardTransmit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_IdentifyNotaryCard", "BM_ReplayWithSCardTransmit", "at most 1.3x");

}  // namespace

int main(int argc, char** argv) {
  return qem::bench::RunIdentificationBench(
      argc, argv, &Prepare,
      "notary_identification_bench: the reader, card or modules are not usable "
      "(needs root, the kernel's test modules and the staged card modules)\n");
}
