// Identifying the postal service's card until qem2dp2 has registered its tokens and PINs
// (CqemIdentifyThread's routine: session, ATR, qem1spk3, 2F02, the SigG and PKCS#15 probes,
// qem2dp2's GET DATA, its 34 slot probes, files and registrations, qemRegCert, power-off)
// beside replaying the same APDU sequence with SCardTransmit on the same vpcd reader, in one
// run.
//
// Needs root (the private pcscd runs in a mount namespace), the kernel's test modules, the
// staged qem1spk3 and qem2dp2 and openssl (the card's C000 certificate names the postal
// service as its issuer). The identification should cost at most 1.3 times the replay; the
// ratio is printed at the end. The run's folders lie on /dev/shm when it exists, so that the
// comparison is of the card road and not of the disk's flushes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/compare_report.h"
#include "bench/identification_bench.h"
#include "bench/staged_identification.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/command.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::bench::BM_ReplayWithSCardTransmit;
using qem::bench::IdentificationWorld;

// The card's C000 certificate, made by openssl with the postal service as its issuer.
std::unique_ptr<qem::cardsim::CardEngine> MakePostalCard(const std::filesystem::path& base) {
  const std::string key = (base / "c000.key").string(), der = (base / "c000.der").string();
  if (qem::testing::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                "-keyout", key, "-out", der, "-outform", "DER", "-days", "2",
                                "-subj", "/O=Deutsche Post Com GmbH/CN=Signtrust Bench"})
          .exitCode != 0)
    return nullptr;
  std::ifstream in(der, std::ios::binary);
  const std::string certificate{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  return std::make_unique<qem::cardsim::CardEngine>(
      qem::cardsim::PostalProfile(qem::testing::PkiDir(), certificate, key));
}

bool Prepare(IdentificationWorld& world) {
  return qem::bench::PrepareStagedCard(
      world, {"postal", {"qem1spk3.so", "qem1spk3.ini", "qem2dp2.so"}, &MakePostalCard});
}

void BM_IdentifyPostalCard(benchmark::State& state) {
  IdentificationWorld& world = qem::bench::TheIdentificationWorld();
  for (auto _ : state) {
    if (!qem::bench::IdentifyStagedOnce(world)) state.SkipWithError("identification failed");
  }
  state.counters["apdus"] = static_cast<double>(world.apdus.size());
}

BENCHMARK(BM_IdentifyPostalCard)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplayWithSCardTransmit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_IdentifyPostalCard", "BM_ReplayWithSCardTransmit", "at most 1.3x");

}  // namespace

int main(int argc, char** argv) {
  return qem::bench::RunIdentificationBench(
      argc, argv, &Prepare,
      "postal_identification_bench: the reader, card or modules are not usable "
      "(needs root, openssl, the kernel's test modules and the staged card modules)\n");
}
