// The driver of the card sign benches (card_sign_bench.h).
#include "bench/card_sign_bench.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/compare_report.h"
#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/fixtures/pcsc_reader.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace qem::bench {
namespace {

namespace fs = std::filesystem;

const std::string kVerify = std::string("\x00\x20\x00\x81\x06", 5) + "123456";

struct World {
  const CardSignBench* card = nullptr;
  fs::path base;  // removed at the end
  std::unique_ptr<qem::testing::PcscDaemon> daemon;
  std::unique_ptr<qem::cardsim::CardEngine> engine;
  std::unique_ptr<qem::cardsim::VpcdCard> vpcdCard;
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
  world.cardOs.SetData(job, I4(QEMJOB_NP_TOKEN_HANDLE), I4(world.entry->Token()), 0, nullptr);
  for (const auto& [id, value] : items) world.cardOs.SetData(job, I4(id), value, 0, nullptr);
  status = 0;
  world.cardOs.DoJob(job, I4(0), 0, &status);
  LONG closed = 0;
  world.cardOs.CloseJob(job, 0, &closed);
  return status;
}

bool Prepare(World& world) {
  const fs::path base = world.base =
      fs::temp_directory_path() / (world.card->folderPrefix + std::to_string(getpid()));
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
  world.engine = std::make_unique<qem::cardsim::CardEngine>(world.card->profile());
  world.vpcdCard = std::make_unique<qem::cardsim::VpcdCard>(*world.engine, port);
  world.vpcdCard->Insert();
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

  // The card-OS module with its settings files beside it.
  for (const char* name : world.card->moduleFiles)
    fs::copy_file(fs::path(QEM_STAGE) / name, folder + name);
  if (static_cast<LONG>(world.cardOs.Load((folder + world.card->moduleFiles.front()).c_str())) <= 0)
    return false;
  VARIANT host;
  VariantInit(&host);
  host.vt = VT_UI4;
  host.ulVal = CqemHostInterfaceToken(0xF0010001u);
  world.cardOs.SetData(0, I4(0xF0010001u), host, 0, nullptr);

  CqemString raw, encoded;
  const std::string& input = SignedDigestInfo();
  if (raw.SetBytes(reinterpret_cast<const BYTE*>(input.data()), static_cast<DWORD>(input.size())) != 1 ||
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
             {{QEMJOB_NP_PIN_REFERENCE, reference}, {QEMJOB_NP_PIN_FORMAT, I4(1)}, {QEMJOB_NP_PIN, pin}}) !=
      static_cast<LONG>(QEM_S_OK))
    state.SkipWithError("the PIN was refused");
  VariantClear(&pin);
  VariantClear(&reference);
  VARIANT input = Text(world.inputBase64);
  std::vector<std::pair<DWORD, VARIANT>> items = {{QEMJOB_NP_INPUTDATA, input}};
  if (world.card->signMode) items.push_back({QEMJOB_NP_SIGN_MODE, Text(world.card->signMode)});
  for (auto _ : state) {
    if (RunJob(world, QEMJOB_JOB_SIGN, items) != static_cast<LONG>(QEM_S_OK))
      state.SkipWithError("the sign job failed");
  }
  for (auto& [id, value] : items) VariantClear(&value);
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
    for (const std::string& command : world.card->commands)
      if (!reader.Transmit(command, response)) state.SkipWithError("SCardTransmit failed");
    if (response.size() != 258) state.SkipWithError("no signature");
    benchmark::DoNotOptimize(response);
  }
  reader.PowerOff();
}

// The simulator alone: the same commands on an engine of the same card in process (one of its
// own: pcscd powers the reader's card down when idle, which forgets the PIN).
void BM_Simulator(benchmark::State& state) {
  qem::cardsim::CardEngine engine(TheWorld().card->profile());
  engine.Transmit(kVerify);
  for (auto _ : state) {
    std::string answer;
    for (const std::string& command : TheWorld().card->commands) answer = engine.Transmit(command);
    if (answer.size() != 258)
      state.SkipWithError(("the simulator refused: " + qem::cardsim::ToHex(answer)).c_str());
    benchmark::DoNotOptimize(answer);
  }
}

}  // namespace

const std::string& SignedDigestInfo() {
  static const std::string info =
      std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19) +
      std::string(32, '\xAB');
  return info;
}

int RunCardSignBench(const CardSignBench& card, int argc, char** argv) {
  for (auto* bench : {benchmark::RegisterBenchmark("BM_SignJob", &BM_SignJob),
                      benchmark::RegisterBenchmark("BM_DirectSCardTransmit", &BM_DirectSCardTransmit),
                      benchmark::RegisterBenchmark("BM_Simulator", &BM_Simulator)})
    bench->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
  AddPair("BM_SignJob", "BM_DirectSCardTransmit", "with the simulator's time");

  benchmark::Initialize(&argc, argv);
  World& world = TheWorld();
  world.card = &card;
  if (!Prepare(world)) {
    std::error_code ignored;
    fs::remove_all(world.base, ignored);
    std::fprintf(stderr, "%s: the reader, card or modules are not usable (needs root)\n", card.program);
    return 1;
  }
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintComparisons(reporter);
  const double job = reporter.Seconds("BM_SignJob").wall,
               direct = reporter.Seconds("BM_DirectSCardTransmit").wall,
               simulator = reporter.Seconds("BM_Simulator").wall;
  if (job > 0 && direct > simulator && simulator > 0)
    std::printf("beyond the simulator (%.1f us): sign job %.1f us, direct %.1f us, ratio %.2fx "
                "(at most 1.3x)\n",
                simulator * 1e6, (job - simulator) * 1e6, (direct - simulator) * 1e6,
                (job - simulator) / (direct - simulator));
  world.entry.reset();
  CqemKernelTokenList().StopWatching();
  CqemKernelTokenList().Clear();
  CqemKernelTokenModules().DeleteAll();
  CqemKernelMainWindow().Destroy();
  world.vpcdCard.reset();
  world.daemon.reset();
  std::error_code ignored;
  fs::remove_all(world.base, ignored);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qem::bench
