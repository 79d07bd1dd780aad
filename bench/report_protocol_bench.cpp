// Job 0x2100 on a signature of 20 signers through the staged road, with the verification
// protocol (output mode "XMLTXT": the kernel binds qemVReport, which builds the protocol and
// hands it back) beside the same job without it, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "connector/tests/staged_road.h"

namespace {

namespace fs = std::filesystem;

// Each item number below is the key under which a value goes into or comes out of the job; the
// numbers are passed on unchanged.
constexpr DWORD kJobVerifyFile = 0x2100;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemSignatureFileName = 0x80001050u;
constexpr DWORD kItemFlags = 0x80001060u;
constexpr DWORD kItemOutputMode = 0x80008000u;
constexpr DWORD kItemProtocolXml = 0x8000800Fu;
// Only the top bit is set, so as a signed LONG the value is -2147483648; the cast keeps the bit
// pattern.
constexpr LONG kNoDialogs = static_cast<LONG>(0x80000000u);
constexpr int kSigners = 20;

struct World {
  bool ok = false;
  std::string error, folder, document, signature;
  std::unique_ptr<qem::testing::StagedRoad> road;

  // Works through the setup in order and stops at the first step that fails, leaving its text in
  // error. ok turns true only at the very end, so a half-built World makes the benchmarks skip
  // with that text.
  World() {
    char pattern[] = "/tmp/qemreportbench-XXXXXX";
    // mkdtemp writes the final name over the X's, so pattern has to be a writable array and is
    // copied to folder only afterwards.
    if (!mkdtemp(pattern)) {
      error = "mkdtemp failed";
      return;
    }
    folder = pattern;
    document = folder + "/Angebot.txt";
    signature = document + ".p7s";
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before openssl reads it.
    std::ofstream(document, std::ios::binary) << "Angebot fuer Los 7, Summe 9.876,54 EUR\r\n";
    // openssl adds a repeated signer's certificate once: -nocerts and the certificate given once.
    const std::string pki = QEM_BENCH_TEST_PKI;
    std::string command = "openssl cms -sign -binary -outform DER -md sha256 -nocerts -in '" + document +
                          "' -out '" + signature + "' -certfile '" + pki + "/chain_rsa.pem'";
    // Each pass adds one more signer with the same certificate and key, so 20 passes give one
    // signature with 20 signer entries to verify.
    for (int i = 0; i < kSigners; ++i) command += " -signer '" + pki + "/erika.pem' -inkey '" + pki + "/erika.key'";
    command += " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      error = "openssl cms -sign failed";
      return;
    }
    // An exception leaving the constructor would keep ~World from running and the folder would
    // stay behind; caught here, it becomes an ordinary setup error.
    try {
      road = std::make_unique<qem::testing::StagedRoad>(QEM_BENCH_STAGE, folder + "/road");
    } catch (const std::exception& e) {
      error = e.what();
      return;
    }
    ok = true;
  }
  // The road goes down first because its own folder lies inside the one removed afterwards.
  ~World() {
    if (road) {
      if (!road->Shutdown()) std::fprintf(stderr, "report_protocol_bench: servers stopped\n");
      road.reset();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// A pointer instead of a function static, so that main can end the World at a chosen point, before
// it returns.
std::unique_ptr<World> g_world;

World& TheWorld() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

// Both benchmarks share this body, so they differ only in the output mode item and in fetching the
// protocol. TheWorld is called before the loop, which keeps the setup out of the measured time.
void Verify(benchmark::State& state, bool protocol) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  qem::testing::StagedRoad::Items items{{kItemInputFileName, w.document},
                                        {kItemSignatureFileName, w.signature},
                                        {kItemFlags, kNoDialogs}};
  if (protocol) items.emplace_back(kItemOutputMode, std::string("XMLTXT"));
  size_t xmlBytes = 0;
  for (auto _ : state) {
    // The protocol is fetched in the callback, inside the timed loop, so its transfer counts
    // towards the job with protocol.
    const DWORD result = w.road->Run(kJobVerifyFile, items, [&] {
      if (protocol) xmlBytes = w.road->Item(kItemProtocolXml).size();
    });
    if (result == 0) return state.SkipWithError("job 0x2100 gave no result");
    if (protocol && xmlBytes == 0) return state.SkipWithError("no protocol came back");
  }
  if (protocol) state.counters["protocol_bytes"] = static_cast<double>(xmlBytes);
}

void BM_VerifyWithProtocol(benchmark::State& state) { Verify(state, true); }
void BM_VerifyWithoutProtocol(benchmark::State& state) { Verify(state, false); }
// Real time also counts waiting for work done outside this thread, which the thread's CPU time
// would leave out.
BENCHMARK(BM_VerifyWithProtocol)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_VerifyWithoutProtocol)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_VerifyWithProtocol", "BM_VerifyWithoutProtocol",
                  "job 0x2100 of 20 signers with the verification protocol against the same job "
                  "without it (goal: within 1.3x)");

}  // namespace

int main(int argc, char** argv) {
  const int rc = ::qem::bench::RunAndCompare(argc, argv);
  g_world.reset();
  return rc;
}
