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
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "core/config/module.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_list.h"
#include "kernel/testing/fixtures/pcsc_reader.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/second_family_profiles.h"
#include "testing/command.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

struct World {
  fs::path base;  // removed at the end
  std::unique_ptr<qem::testing::PcscDaemon> daemon;
  std::unique_ptr<qem::cardsim::CardEngine> engine;
  std::unique_ptr<qem::cardsim::VpcdCard> card;
  std::string reader, modules;
  CqemModule tokenModule;
  std::shared_ptr<CqemTokenEntry> entry;
  std::vector<std::string> apdus;  // one identification's commands
};

World& TheWorld() {
  static World world;
  return world;
}

// One identification; true when qem2dp2 claimed the card and registered its tokens.
bool IdentifyOnce(World& world) {
  CqemKernelCardLayer().Clear();
  world.entry->m_pCard = nullptr;
  CqemIdentifyThread thread;
  thread.m_lIndex = 1;
  thread.m_dwRegistrationFlags = 5;
  thread.m_strInstallFolder.SetText(world.modules.c_str());
  const DWORD status = thread.Identify();
  CqemKernel().m_events.Clear();
  const auto cards = CqemKernelCardLayer().Cards();
  return status == 0x21000001u && cards.size() == 1 && cards[0]->m_pCardAppModule &&
         cards[0]->m_keys.GetCount() > 0;
}

bool Prepare(World& world) {
  std::error_code ec;
  const fs::path folder =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path base = world.base = folder / ("qem-postal-bench-" + std::to_string(getpid()));
  fs::create_directories(base / "root");
  fs::create_directories(base / "runtime");
  fs::create_directories(base / "Documents");
  fs::create_directories(base / "data");
  setenv("QEM_TEST_TMP", base.c_str(), 1);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (base / "Documents").c_str(), 1);
  setenv("QEM_TEST_PKI", QEM_BENCH_TEST_PKI, 0);
  const int port = qem::testing::FreePortPair();
  world.daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemBench", port)});
  const std::string key = (base / "c000.key").string(), der = (base / "c000.der").string();
  if (qem::testing::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                "-keyout", key, "-out", der, "-outform", "DER", "-days", "2",
                                "-subj", "/O=Deutsche Post Com GmbH/CN=Signtrust Bench"})
          .exitCode != 0)
    return false;
  std::ifstream in(der, std::ios::binary);
  const std::string certificate{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  world.engine = std::make_unique<qem::cardsim::CardEngine>(
      qem::cardsim::PostalProfile(qem::testing::PkiDir(), certificate, key));
  world.card = std::make_unique<qem::cardsim::VpcdCard>(*world.engine, port);
  world.card->Insert();
  world.reader = qem::testing::VpcdReaderName("QemBench", 0);
  if (!qem::testing::WaitForCard(world.reader, true)) return false;

  world.modules = (base / "modules").string() + "/";
  fs::create_directories(world.modules);
  for (const char* name : {"qem1spk3.so", "qem1spk3.ini", "qem2dp2.so"})
    fs::copy_file(fs::path(QEM_STAGE) / name, fs::path(world.modules) / name,
                  fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(QEM_CARD_MODULES) / "qemRegCert.so",
                fs::path(world.modules) / "qemRegCert.so", fs::copy_options::overwrite_existing);
  static_cast<void>(CqemKernelCardOsModules().LoadCardOsModules(world.modules.c_str()));
  static_cast<void>(CqemKernelCardAppModules().LoadCardAppModules(world.modules.c_str()));
  for (CqemModuleList* list : {&CqemKernelCardOsModules(), &CqemKernelCardAppModules()})
    list->HandOver(CqemHostInterfaceToken(0xF0010001u));
  CqemKernel().m_strCertBasePath.SetText((base / "data").string().append("/").c_str());
  if (static_cast<LONG>(world.tokenModule.Load((std::string(QEM_KERNEL_FIXTURES) + "/qem0test.so").c_str())) <= 0)
    return false;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  const std::u16string wide(world.reader.begin(), world.reader.end());
  name.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  LONG job = 0, result = 0;
  world.tokenModule.SetJob(name, 0, &job, &result);
  VariantClear(&name);
  CqemKernelTokenList().Clear();
  static_cast<void>(CqemKernelTokenList().Add(
      std::shared_ptr<CqemTokenEntry>(std::make_unique<CqemTokenEntry>())));
  world.entry = std::shared_ptr<CqemTokenEntry>(std::make_unique<CqemTokenEntry>());
  world.entry->m_pTokenModule = &world.tokenModule;
  world.entry->m_lReaderJob = job;
  world.entry->m_strReaderName.SetText(world.reader.c_str());
  world.entry->m_lTokenKind = 8;
  world.entry->m_lCapabilities = 1;
  world.entry->m_dwOsClass = 500;
  static_cast<void>(CqemKernelTokenList().Add(world.entry));

  world.engine->ClearLog();
  if (!IdentifyOnce(world)) return false;
  for (const auto& record : world.engine->Log())
    if (!record.apdu.empty()) world.apdus.push_back(record.apdu);
  return !world.apdus.empty();
}

void BM_IdentifyPostalCard(benchmark::State& state) {
  World& world = TheWorld();
  for (auto _ : state) {
    if (!IdentifyOnce(world)) state.SkipWithError("identification failed");
  }
  state.counters["apdus"] = static_cast<double>(world.apdus.size());
}

void BM_ReplayWithSCardTransmit(benchmark::State& state) {
  World& world = TheWorld();
  fixture::PcscReader reader(world.reader);
  for (auto _ : state) {
    std::string atr, response;
    if (!reader.Connect(2, atr)) state.SkipWithError("connect failed");
    for (const std::string& apdu : world.apdus)
      benchmark::DoNotOptimize(reader.Transmit(apdu, response));
    reader.PowerOff();
  }
}

BENCHMARK(BM_IdentifyPostalCard)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReplayWithSCardTransmit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_IdentifyPostalCard", "BM_ReplayWithSCardTransmit", "at most 1.3x");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare(TheWorld())) {
    std::error_code ignored;
    fs::remove_all(TheWorld().base, ignored);
    std::fprintf(stderr,
                 "postal_identification_bench: the reader, card or modules are not usable "
                 "(needs root, openssl, the kernel's test modules and the staged card modules)\n");
    return 1;
  }
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qem::bench::PrintComparisons(reporter);
  CqemKernelTokenList().Clear();
  CqemKernelCardLayer().Clear();
  CqemKernelCardAppModules().DeleteAll();
  CqemKernelCardOsModules().DeleteAll();
  static_cast<void>(TheWorld().tokenModule.Unload());
  TheWorld().card.reset();
  TheWorld().daemon.reset();
  std::error_code ignored;
  fs::remove_all(TheWorld().base, ignored);
  benchmark::Shutdown();
  return 0;
}
