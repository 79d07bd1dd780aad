// A SECCOS sign job (the MSE SET pair, PSO HASH, PSO COMPUTE DIGITAL SIGNATURE) through
// qem1seccos, the kernel's token interface and token entry, qem0pcsc, pcscd, vpcd and the card
// simulator, beside the same four APDUs sent with SCardTransmit to the same vpcd reader, in one
// run. The simulator's own time for the four commands (an RSA-2048 signature) is measured in
// process and taken off both before they are compared.
//
// Needs root (the private pcscd runs in a mount namespace). The sign job should cost, beyond
// the simulator's time, at most 1.3 times the direct calls; the ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare_report.h"
#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/kernel_window.h"
#include "kernel/module_list.h"
#include "kernel/reader_mutex.h"
#include "kernel/tests/fixtures/pcsc_reader.h"
#include "kernel/token_list.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

const std::string kSha256Info =
    std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20",
                19) +
    std::string(32, '\xAB');
// The module's four commands for a SHA-256 DigestInfo in mode "SECCOS" with PKCS#1 v1.5.
const std::string kMseHash("\x00\x22\x41\xAA\x04\x89\x02\x14\x30", 9);
const std::string kMseSign("\x00\x22\x41\xB6\x05\x89\x03\x13\x23\x30", 10);
const std::string kPsoHash =
    std::string("\x00\x2A\x90\xA0\x22\x90\x20", 7) + std::string(32, '\xAB');
const std::string kPsoCds("\x00\x2A\x9E\x9A\x00", 5);
const std::string kCommands[] = {kMseHash, kMseSign, kPsoHash, kPsoCds};
const std::string kVerify = std::string("\x00\x20\x00\x81\x06", 5) + "123456";

struct World {
  fs::path base;  // removed at the end
  std::unique_ptr<qem::testing::PcscDaemon> daemon;
  std::unique_ptr<qem::cardsim::CardEngine> engine;
  std::unique_ptr<qem::cardsim::VpcdCard> card;
  std::string reader;
  CqemModule cardOs;
  std::shared_ptr<CqemTokenEntry> entry;
  std::string inputBase64;
};

World& TheWorld() {
  static World world;
  return world;
}

VARIANT I4(DWORD value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return v;
}

VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  const std::u16string wide(text.begin(), text.end());
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// One job of the card-OS module on the kernel's reader entry; its job status.
LONG RunJob(World& world, DWORD type, const std::vector<std::pair<DWORD, VARIANT>>& items) {
  LONG job = 0, status = 0;
  if (static_cast<LONG>(world.cardOs.SetJob(I4(type), 0, &job, &status)) < 0) return 0;
  world.cardOs.SetData(job, I4(QEMJOB_NP_TOKEN_HANDLE_ITEM), I4(world.entry->Token()), 0, nullptr);
  for (const auto& [id, value] : items) world.cardOs.SetData(job, I4(id), value, 0, nullptr);
  status = 0;
  world.cardOs.DoJob(job, I4(0), 0, &status);
  LONG closed = 0;
  world.cardOs.CloseJob(job, 0, &closed);
  return status;
}

bool Prepare(World& world) {
  const fs::path base = world.base =
      fs::temp_directory_path() / ("qem-seccos-bench-" + std::to_string(getpid()));
  fs::create_directories(base / "root");
  fs::create_directories(base / "runtime");
  fs::create_directories(base / "modules");
  setenv("QEM_TEST_TMP", base.c_str(), 1);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  setenv("QEM_TEST_PKI", QEM_BENCH_TEST_PKI, 0);
  const int port = qem::testing::FreePortPair();
  world.daemon = std::make_unique<qem::testing::PcscDaemon>(
      std::vector{qem::testing::VpcdLine("QemBench", port)});
  world.engine = std::make_unique<qem::cardsim::CardEngine>(
      qem::cardsim::SeccosProfile(qem::testing::PkiDir()));
  world.card = std::make_unique<qem::cardsim::VpcdCard>(*world.engine, port);
  world.card->Insert();
  world.reader = qem::testing::VpcdReaderName("QemBench", 0);
  if (!qem::testing::WaitForCard(world.reader, true)) return false;

  // The kernel's reader list over the staged qem0pcsc; its reader jobs take their PC/SC
  // context from its watch.
  const std::string folder = (base / "modules").string() + "/";
  fs::copy_file(fs::path(QEM_STAGE) / "qem0pcsc.so", folder + "qem0pcsc.so");
  CqemKernel().m_dwOsVersion = 500;
  if (!CqemKernelMainWindow().Create()) return false;
  if (CqemKernelTokenModules().LoadTokenModules(folder.c_str()) != QEM_S_OK) return false;
  CqemKernelTokenModules().HandOver(CqemHostInterfaceToken(0xF0010001u));
  if (CqemKernelTokenList().Load(CqemKernelMainWindow().GetHandle()) != QEM_S_OK) return false;
  if (CqemKernelTokenList().StartWatching() != QEM_S_OK) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (DWORD i = 1; i <= CqemKernelTokenList().GetCount() && !world.entry; ++i) {
    std::shared_ptr<CqemTokenEntry> entry;
    if (CqemKernelTokenList().FindByHandle(i, entry) == QEM_S_OK && entry &&
        world.reader == entry->m_strReaderName.GetText())
      world.entry = entry;
  }
  if (!world.entry) return false;

  // Its settings file (the padding per digest) beside it.
  for (const char* name : {"qem1seccos.so", "qem1seccos.ini"})
    fs::copy_file(fs::path(QEM_STAGE) / name, folder + name);
  if (static_cast<LONG>(world.cardOs.Load((folder + "qem1seccos.so").c_str())) <= 0) return false;
  VARIANT host;
  VariantInit(&host);
  host.vt = VT_UI4;
  host.ulVal = CqemHostInterfaceToken(0xF0010001u);
  world.cardOs.SetData(0, I4(0xF0010001u), host, 0, nullptr);

  CqemString raw, encoded;
  if (raw.SetBytes(reinterpret_cast<const BYTE*>(kSha256Info.data()),
                   static_cast<DWORD>(kSha256Info.size())) != 1 ||
      encoded.Base64Encode(raw) != 1)
    return false;
  world.inputBase64.assign(encoded.GetText(), encoded.GetLength());
  return true;
}

void BM_SignJob(benchmark::State& state) {
  World& world = TheWorld();
  if (static_cast<LONG>(CqemReaderMutex::Acquire(*world.entry, 2)) <= 0) {
    state.SkipWithError("no card session");
    return;
  }
  VARIANT pin = Text("123456"), reference = Text("81");
  if (RunJob(world, QEMJOB_JOB_VERIFYPIN,
             {{QEMJOB_NP_PIN_REFERENCE, reference},
              {QEMJOB_NP_PIN_FORMAT, I4(1)},
              {QEMJOB_NP_PIN, pin}}) != static_cast<LONG>(QEM_S_OK))
    state.SkipWithError("the PIN was refused");
  VariantClear(&pin);
  VariantClear(&reference);
  VARIANT input = Text(world.inputBase64), mode = Text("SECCOS");
  for (auto _ : state) {
    if (RunJob(world, QEMJOB_JOB_SIGN,
               {{kQemCardOsInputData, input}, {QEMJOB_NP_SIGN_MODE, mode}}) !=
        static_cast<LONG>(QEM_S_OK))
      state.SkipWithError("the sign job failed");
  }
  VariantClear(&input);
  VariantClear(&mode);
  static_cast<void>(CqemReaderMutex::Release(*world.entry, 2));
}

void BM_DirectSCardTransmit(benchmark::State& state) {
  World& world = TheWorld();
  fixture::PcscReader reader(world.reader);
  std::string atr, response;
  if (!reader.Connect(2, atr) || !reader.Transmit(kVerify, response)) {
    state.SkipWithError("connect or VERIFY failed");
    return;
  }
  for (auto _ : state) {
    for (const std::string& command : kCommands)
      if (!reader.Transmit(command, response)) state.SkipWithError("SCardTransmit failed");
    if (response.size() != 258) state.SkipWithError("no signature");
    benchmark::DoNotOptimize(response);
  }
  reader.PowerOff();
}

// The simulator alone: the same four commands on an engine of the same card in process (one of
// its own: pcscd powers the reader's card down when idle, which forgets the PIN).
void BM_Simulator(benchmark::State& state) {
  qem::cardsim::CardEngine engine(qem::cardsim::SeccosProfile(qem::testing::PkiDir()));
  engine.Transmit(kVerify);
  for (auto _ : state) {
    std::string answer;
    for (const std::string& command : kCommands) answer = engine.Transmit(command);
    if (answer.size() != 258)
      state.SkipWithError(("the simulator refused: " + qem::cardsim::ToHex(answer)).c_str());
    benchmark::DoNotOptimize(answer);
  }
}

BENCHMARK(BM_SignJob)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DirectSCardTransmit)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Simulator)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

QEM_BENCH_COMPARE("BM_SignJob", "BM_DirectSCardTransmit", "with the simulator's time");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare(TheWorld())) {
    std::error_code ignored;
    fs::remove_all(TheWorld().base, ignored);
    std::fprintf(stderr,
                 "seccos_sign_bench: the reader, card or modules are not usable (needs root)\n");
    return 1;
  }
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qem::bench::PrintComparisons(reporter);
  const double job = reporter.Seconds("BM_SignJob").wall,
               direct = reporter.Seconds("BM_DirectSCardTransmit").wall,
               simulator = reporter.Seconds("BM_Simulator").wall;
  if (job > 0 && direct > simulator && simulator > 0)
    std::printf(
        "beyond the simulator (%.1f us): sign job %.1f us, direct %.1f us, ratio %.2fx "
        "(at most 1.3x)\n",
        simulator * 1e6, (job - simulator) * 1e6, (direct - simulator) * 1e6,
        (job - simulator) / (direct - simulator));
  TheWorld().entry.reset();
  CqemKernelTokenList().StopWatching();
  CqemKernelTokenList().Clear();
  CqemKernelTokenModules().DeleteAll();
  CqemKernelMainWindow().Destroy();
  TheWorld().card.reset();
  TheWorld().daemon.reset();
  std::error_code ignored;
  fs::remove_all(TheWorld().base, ignored);
  benchmark::Shutdown();
  return 0;
}
