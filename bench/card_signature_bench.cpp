// A card signature through the kernel (CqemCardPin::DoSignFile with a verified PIN that may be
// used again: the key's MSE and PSO COMPUTE DIGITAL SIGNATURE through the token entry, the
// libpcsclite test module, pcscd, vpcd and the card simulator) beside the same two APDUs sent
// with SCardTransmit to the same vpcd reader, in one run.
//
// Needs root (the private pcscd runs in a mount namespace) and the kernel's test modules. The
// kernel's signature should cost at most 1.25 times the two direct calls.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "bench/simulated_card.h"
#include "bench/test_token_reader.h"
#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "core/config/options_interface.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "kernel/cards/token_list.h"
#include "kernel/pin/card_pin.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/testing/fixtures/pcsc_reader.h"
#include "kernel/testing/ui_hook.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::cardsim::FromHex;

// Byte for byte the command Prepare() puts into the key's m_apdus2, so both benches select the key
// with the same MSE. Change the two together, or they no longer do the same work.
const std::string kMse = FromHex("00 22 41 B6 06 84 01 84 80 01 12");
// A 19-byte DigestInfo header naming SHA-256, then the 32-byte digest: 51 bytes in all.
const std::string kDigestInfo =
    FromHex("3031300D060960864801650304020105000420") + std::string(32, '\x5A');
// The length byte 0x33 is the 51 bytes of kDigestInfo, and the closing zero is Le, which asks for
// up to 256 bytes. kDigestInfo has to stay defined above this line, since these strings are built
// in order of definition.
const std::string kPso = FromHex("00 2A 9E 9A 33") + kDigestInfo + std::string(1, '\0');
// P2 0x81 is the PIN reference that Prepare() writes in decimal as "129", and the six data bytes
// are the "123456" that TypedPin() answers.
const std::string kVerify = FromHex("00 20 00 81 06 31 32 33 34 35 36");

// The PIN may be used again without limit: option 0x20 with mode 2 for qualified signatures.
class BenchOptions final : public CqemPinOptions {
 public:
  std::map<DWORD, DWORD> values = {{qem::options::kOpenCardForSeveralSteps, 1},
                                   {qem::options::kPinModeQualified, 2},
                                   {qem::options::kPinTimeIndex, 7}};
  // Every value but zero counts as true, so mode 2 reads as true here.
  DWORD GetBool(DWORD id, bool& value) noexcept override {
    DWORD v = 0;
    const DWORD r = GetDword(id, v);
    value = v != 0;
    return r;
  }
  // An id missing from the map gives value 0 and result 0; a known one gives 0x21000001, the code
  // SignOnce()'s callers also take as success.
  DWORD GetDword(DWORD id, DWORD& value) noexcept override {
    const auto it = values.find(id);
    value = it == values.end() ? 0 : it->second;
    return it == values.end() ? 0 : 0x21000001u;
  }
  DWORD GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept override {
    usage = 0;
    return GetDword(id, value);
  }
};

int TypedPin(const CqemPinPromptRequest&, CqemString& pin) {
  pin.SetText("123456");
  return 1;
}

struct World : qem::bench::SimulatedCard {
  CqemModule tokenModule;
  std::shared_ptr<CqemTokenEntry> entry;
  std::shared_ptr<CqemCardEntry> cardEntry;
  // Not owned: it points into cardEntry's m_keys and dangles once cardEntry is released.
  CqemCardKeyEntry* key = nullptr;
  BenchOptions options;
};

// Built on the first call, from main, and destroyed only at program exit; main therefore releases
// the parts itself, in a fixed order.
World& TheWorld() {
  static World world;
  return world;
}

bool Prepare(World& world) {
  // Stored before the first step that can fail, because main removes this folder on failure too.
  // The process id keeps parallel runs apart.
  const fs::path base = world.base =
      fs::temp_directory_path() / ("qem-sign-bench-" + std::to_string(getpid()));
  if (!qem::bench::StartSimulatedCard(world, base, &qem::bench::MakeBaseCard)) return false;
  world.entry = qem::bench::OpenTestTokenReader(world.tokenModule, world.reader);
  if (!world.entry) return false;
  if (CqemKernelTokenList().Add(std::make_shared<CqemTokenEntry>()) != QEM_S_OK ||
      CqemKernelTokenList().Add(world.entry) != QEM_S_OK)
    return false;

  world.cardEntry = std::make_shared<CqemCardEntry>();
  world.cardEntry->m_pTokenEntry = world.entry;
  // A plain pointer that keeps nothing alive; main clears it before it releases cardEntry.
  world.entry->m_pCard = world.cardEntry.get();
  auto pin = std::make_unique<CqemPinEntry>();
  pin->m_strName.SetText("SigG;");
  pin->m_strReferenceId.SetText("129");
  pin->m_strDisplayName.SetText("Signatur-PIN");
  pin->m_dwPinPadBits = 0x2;
  pin->m_lUseLimits[0] = 0;
  world.cardEntry->m_pins.Add(std::move(pin));
  auto key = std::make_unique<CqemCardKeyEntry>();
  std::ifstream in(qem::testing::PkiFile("erika.der"), std::ios::binary);
  const std::string der{std::istreambuf_iterator<char>(in), {}};
  if (key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())) != 1 ||
      key->m_certificate.Decode() != 1)
    return false;
  // Both texts must match the PIN entry's m_strName, semicolon included.
  key->m_strFirstUsePins.SetText("SigG;");
  key->m_strSecondUsePins.SetText("SigG;");
  key->m_strKind2Text.SetText("5");
  key->m_apdus2.Set("002241B606840184800112");
  // Taken before the move below, which leaves the local pointer empty.
  world.key = key.get();
  world.cardEntry->m_keys.Add(std::move(key));
  // The options and the hook are installed after the last step that can fail, so main's failure
  // path has neither to take back.
  CqemSetPinOptions(&world.options);
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, TypedPin);
  return true;
}

// Each call uses a new CqemCardPin, so a PIN verified earlier can be reused only through state
// kept outside it. Copying the digest info is part of the kernel's measured time.
DWORD SignOnce(World& world, CqemString& signature) {
  CqemString data;
  static_cast<void>(data.SetBytes(kDigestInfo.data(), static_cast<DWORD>(kDigestInfo.size())));
  CqemCardPin op;
  return op.DoSignFile(nullptr, world.cardEntry.get(), world.key, data, signature);
}

// One signature before the loop takes the PIN prompt out of the timing. The reader locks still
// held after the loop are released one by one until the count is zero, before the direct bench
// connects to the same reader.
void BM_KernelSignature(benchmark::State& state) {
  World& world = TheWorld();
  CqemString signature;
  if (SignOnce(world, signature) != 0x21000001u) {  // the PIN entry, once
    state.SkipWithError("the first signature failed");
    return;
  }
  for (auto _ : state) {
    if (SignOnce(world, signature) != 0x21000001u || signature.GetLength() != 256)
      state.SkipWithError("signing failed");
  }
  while (world.entry->m_dwLockCount) CqemReaderMutex::Release(*world.entry, 2);
}

void BM_DirectMseAndPso(benchmark::State& state) {
  World& world = TheWorld();
  fixture::PcscReader reader(world.reader);
  std::string atr, response;
  // VERIFY is sent once, outside the timing, to match the kernel bench's untimed first signature.
  if (!reader.Connect(2, atr) || !reader.Transmit(kVerify, response)) {
    state.SkipWithError("connect or VERIFY failed");
    return;
  }
  for (auto _ : state) {
    // 258 bytes are the 256 of the signature plus the two status bytes, which the kernel's result
    // does not carry.
    if (!reader.Transmit(kMse, response) || !reader.Transmit(kPso, response) ||
        response.size() != 258)
      state.SkipWithError("SCardTransmit failed");
    benchmark::DoNotOptimize(response);
  }
  reader.PowerOff();
}

// Most of the work runs in other processes, so CPU time of this thread would miss it. With
// UseRealTime the reporter uses wall-clock time for both columns, and the two printed ratios are
// equal.
BENCHMARK(BM_KernelSignature)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DirectMseAndPso)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The names are the bare function names, as the reporter drops the min_time and real_time
// suffixes. The last text is only printed beside the peer: no code tests the ratio against it, and
// the exit code does not depend on it.
QEM_BENCH_COMPARE("BM_KernelSignature", "BM_DirectMseAndPso", "at most 1.25x");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Prepare(TheWorld())) {
    std::error_code ignored;
    fs::remove_all(TheWorld().base, ignored);
    std::fprintf(stderr,
                 "card_signature_bench: the reader, card or token module is not usable "
                 "(needs root and the kernel's test modules)\n");
    return 1;
  }
  qem::bench::CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  qem::bench::PrintComparisons(reporter);
  // The hook and the options go first, since the options object lives inside the World being taken
  // down.
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, nullptr);
  CqemSetPinOptions(nullptr);
  TheWorld().entry->m_pCard = nullptr;
  // The list shares ownership of the token entry, so it must be emptied for the reset below to
  // drop that reference too.
  CqemKernelTokenList().Clear();
  TheWorld().cardEntry.reset();
  TheWorld().entry.reset();
  // Unloaded only after the entry opened through this module has been let go.
  static_cast<void>(TheWorld().tokenModule.Unload());
  TheWorld().card.reset();
  TheWorld().daemon.reset();
  std::error_code ignored;
  // Last, once the card and the daemon started with this folder are gone; the error code keeps a
  // failed removal from throwing.
  fs::remove_all(TheWorld().base, ignored);
  benchmark::Shutdown();
  return 0;
}
