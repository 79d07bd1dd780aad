// The verification job 0x2100 through the staged road (connector qemCnn.so, job server, kernel
// host qemSEMx, kernel) on a detached signature of a large file, beside
// `openssl cms -verify -binary -content` on the same two files (the peer, a process per
// verification, so both are compared by wall-clock time). The signature is made once, by job
// 0x2000 with the bundled soft token through the same road. Goal: within 0.8x.
//
// A verification counts only with the answer 0x21002FFF (valid, every status established): after
// the signature the test PKI's CAs publish their next revocation lists into the CRL folder of a
// private installation (the stage laid out again), and each verification checks as of the
// signing time. No result dialog opens per verification: the connector keeps the job's flags
// item (its split flags), so the calls themselves ask the kernel's job for no dialogs.
//
// The counter "passes" is the bytes the kernel host read during one verification divided by the
// document's size (the host reads the document; the connector hands it the names).
//
// The counter "cpu_ms" is the processor time per verification of the kernel host and of the
// openssl processes, which a loaded machine leaves comparable where the wall-clock time is not.
//
// The size is 100 MB unless --size_mb=N is given.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare_report.h"
#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "platform/os/process.h"
#include "testing/pki/revocation_lists.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kValidSignature = 0x21002FFFu;
constexpr DWORD kJobSignFile = 0x2000;
constexpr DWORD kJobVerifyFile = 0x2100;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemSignatureFileName = 0x80001050u;
constexpr DWORD kItemFlags = 0x80001060u;
constexpr DWORD kItemVerificationTime = 0x80002001u;
// No result dialog, whatever the verification finds.
constexpr LONG kFlagsNoResultDialog = static_cast<LONG>(0xC0000000u);
// The connector keeps the job's flags item for itself; the calls' own flags reach the kernel's
// job (no dialogs at all).
constexpr LONG kCallsNoDialogs = static_cast<LONG>(0x80000000u);
constexpr DWORD kItemSignatureFormat = 0x80001090u;
constexpr DWORD kItemContainer = 0x80001310u;
constexpr LONG kFormatDetached = 1;

long long g_sizeMb = 100;


// The time as the verification items give it, "YYYYMMDDhhmmssZ" (UTC).
std::string UtcText(std::time_t at) {
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[20];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

// Bytes a process has read so far (rchar of its /proc io file); 0 when it cannot be read.
long long BytesReadBy(DWORD pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);)
    if (line.rfind("rchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// Processor time so far of a process (user and system, /proc stat), in milliseconds.
double CpuMsOf(DWORD pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state is field 3, utime 14 and stime 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor time so far of this process's waited-for children, in milliseconds.
double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct World {
  bool ok = false;
  std::string error;
  std::string folder, document, signature, pki, signedAt;
  long long bytes = 0;
  DWORD lastResult = 0;
  std::unique_ptr<qem::testing::PrivateInstallation> installation;
  std::unique_ptr<qem::testing::StagedRoad> road;

  World() {
    char pattern[] = "/tmp/qemcnnbench-XXXXXX";
    if (!mkdtemp(pattern)) {
      error = "mkdtemp failed";
      return;
    }
    folder = pattern;
    pki = QEM_BENCH_TEST_PKI;
    document = folder + "/document.bin";
    signature = document + ".p7s";
    {
      // Deterministic, not all one byte: a file of repeating 64 KiB pseudo-random blocks.
      std::vector<char> block(1 << 16);
      unsigned x = 0x2545F491u;
      for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
      }
      std::ofstream out(document, std::ios::binary);
      bytes = g_sizeMb << 20;
      for (long long left = bytes; left > 0; left -= static_cast<long long>(block.size()))
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<long long>(left, static_cast<long long>(block.size()))));
    }
    try {
      installation = std::make_unique<qem::testing::PrivateInstallation>(QEM_BENCH_STAGE, folder + "/installation");
      road = std::make_unique<qem::testing::StagedRoad>(installation->Folder(), folder + "/road");
      const std::string container = road->SoftTokenContainer();
      if (container.empty()) {
        error = "the soft token's key never appeared";
        return;
      }
      const std::time_t before = std::time(nullptr);
      signedAt = UtcText(before);
      const DWORD signedFile = road->Run(kJobSignFile, {{kItemInputFileName, document},
                                                        {kItemContainer, container},
                                                        {kItemSignatureFormat, kFormatDetached}});
      if (signedFile != kOk || !fs::exists(signature)) {
        char text[64];
        std::snprintf(text, sizeof text, "job 0x2000 failed: 0x%08X", static_cast<unsigned>(signedFile));
        error = text;
        return;
      }
      // A list establishes a status only when issued after the time checked.
      while (std::time(nullptr) <= before + 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (qem::testing::PublishNextRevocationLists(pki, installation->Folder() + "/Data/CRLs", folder).empty()) {
        error = "the revocation lists could not be made (openssl ca -gencrl)";
        return;
      }
      ok = true;
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  ~World() {
    if (road) {
      if (!road->Shutdown()) std::fprintf(stderr, "connector_verify_bench: servers stopped\n");
      road.reset();
    }
    installation.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// Made at the first benchmark, dropped at the end of main: the road's servers end while the
// process still runs normally.
std::unique_ptr<World> g_world;

World& TheWorld() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

void BM_ConnectorVerifyDetached(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  const std::vector<DWORD> hosts = platform::FindSessionProcesses("qemSEMx");
  const DWORD host = hosts.size() == 1 ? hosts.front() : 0;
  long long read = 0;
  const double cpuBefore = host ? CpuMsOf(host) : 0;
  for (auto _ : state) {
    const long long before = host ? BytesReadBy(host) : 0;
    w.lastResult = w.road->Run(kJobVerifyFile, {{kItemInputFileName, w.document},
                                                {kItemSignatureFileName, w.signature},
                                                {kItemVerificationTime, w.signedAt},
                                                {kItemFlags, kFlagsNoResultDialog}},
                                 kCallsNoDialogs);
    if (host) read += BytesReadBy(host) - before;
    if (w.lastResult != kValidSignature) {
      char text[48];
      std::snprintf(text, sizeof text, "job 0x2100 answered 0x%08X, not 0x21002FFF",
                    static_cast<unsigned>(w.lastResult));
      return state.SkipWithError(text);
    }
  }
  char label[32];
  std::snprintf(label, sizeof label, "0x%08X", static_cast<unsigned>(w.lastResult));
  state.SetLabel(label);
  if (host) {
    state.counters["passes"] = static_cast<double>(read) / static_cast<double>(w.bytes) /
                               static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (CpuMsOf(host) - cpuBefore) / static_cast<double>(state.iterations());
  }
  state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_ConnectorVerifyDetached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslCmsVerifyDetached(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError(w.error.c_str());
  const std::string command = "openssl cms -verify -binary -inform DER -in '" + w.signature +
                              "' -content '" + w.document + "' -CAfile '" + w.pki +
                              "/root_rsa.pem' -out /dev/null >/dev/null 2>&1";
  const double cpuBefore = ChildrenCpuMs();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("openssl cms -verify failed");
  state.counters["cpu_ms"] = (ChildrenCpuMs() - cpuBefore) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * w.bytes);
}
BENCHMARK(BM_OpensslCmsVerifyDetached)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

QEM_BENCH_COMPARE("BM_ConnectorVerifyDetached", "BM_OpensslCmsVerifyDetached",
                  "job 0x2100 through connector, job server and kernel host against openssl "
                  "cms -verify on the same files (goal: within 0.8x)");

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size_mb=", 10) == 0)
      g_sizeMb = std::atoll(argv[i] + 10);
    else
      rest.push_back(argv[i]);
  }
  if (g_sizeMb <= 0) g_sizeMb = 100;
  int count = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  const int rc = ::qem::bench::RunAndCompare(count, rest.data());
  g_world.reset();
  return rc;
}
