// Calls into the real tray through Quillbox.TrayO (the staged qemTray, offscreen), against bare
// cross-process Invokes of the same run: a card-state call against one, a StartSEMRotation /
// StopSEMRotation pair against two.
//
// The bare server is this program started with -Embedding through its LocalServer32 entry, as
// automation_call_bench times it. The tray is the staged qemTray registered by its own
// -RegServer; it serves the kernel's typed IqemTraySvr proxy. Registry, profile and runtime
// folders are private temporary ones. Ends with 1 when a ratio is above 1.5.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/compare_report.h"
#include "kernel/base/tray_interface.h"
#include "kernel/base/tray_proxy.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/local_server.h"
#include "platform/os/registry.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"

namespace {

// The same program is server and client, so both sides take the class id and the DISPID below from
// these constants.
constexpr CLSID kBareClass = {
    0x5D1A7C22, 0x93E4, 0x4F0B, {0xA6, 0x11, 0x2C, 0x7E, 0x40, 0x9B, 0xD3, 0x58}};
constexpr DISPID kAdd = 1;

// The least work a cross-process call can carry: one addition, so the time of a bare Invoke is
// nearly all transport.
class Calculator final : public platform::DispatchObject {
 public:
  Calculator() : DispatchObject("Bench.TrayBare") {
    AddMethod(
        "Add", kAdd,
        [](platform::DispArgs& args, VARIANT* result) {
          result->vt = VT_I4;
          result->lVal = args.Long(0) + args.Long(1);
          return S_OK;
        },
        2, 2);
  }
};

// The program's role when it is started as the bare server. Returns 3 when COM does not start, 4
// when the class cannot be registered, and otherwise the message loop's own code.
int RunServer() {
  if (CoInitialize(nullptr) != S_OK) return 3;
  auto factory = platform::MakeComObject<platform::ClassFactory>(
      [] { return platform::ComPtr<IUnknown>(platform::MakeComObject<Calculator>()); });
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(kBareClass, factory.Get(), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie)))
    return 4;
  // Set before the loop starts: when the server becomes idle, the posted quit message ends
  // RunMessageLoop, and the process cleans up and exits.
  platform::SetLocalServerIdleHandler([] { PostQuitMessage(0); });
  const int rc = platform::RunMessageLoop();
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return rc;
}

// Both interface pointers are borrowed from ComPtrs in main, which sets them just before the
// benchmarks run and clears them afterwards. g_reader is owned: main allocates it and frees it.
IDispatch* g_bare = nullptr;
IqemTraySvr* g_tray = nullptr;
BSTR g_reader = nullptr;

// Sends 2 and 3 and accepts only S_OK together with a sum of 5, so a call that returns without
// having reached the method does not count as a success.
bool BareInvoke() {
  VARIANT args[2];
  args[0].vt = VT_I4;
  args[0].lVal = 2;
  args[1].vt = VT_I4;
  args[1].lVal = 3;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  // The result must be a valid empty VARIANT before the call, as its type field would otherwise be
  // random.
  result.vt = VT_EMPTY;
  return g_bare->Invoke(kAdd, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr) ==
             S_OK &&
         result.lVal == 5;
}

void BM_BareInvoke(benchmark::State& state) {
  for (auto _ : state)
    if (!BareInvoke()) {
      state.SkipWithError("Invoke failed");
      // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
      break;
    }
}
BENCHMARK(BM_BareInvoke)->UseRealTime();

// Two round trips in each iteration, to match the start and the stop in BM_RotationPair.
void BM_TwoBareInvokes(benchmark::State& state) {
  for (auto _ : state)
    if (!BareInvoke() || !BareInvoke()) {
      state.SkipWithError("Invoke failed");
      break;
    }
}
BENCHMARK(BM_TwoBareInvokes)->UseRealTime();

// The reader's icon changes each time: identified, then present, as the kernel calls them.
void BM_CardStateCall(benchmark::State& state) {
  bool present = false;
  for (auto _ : state) {
    // Flipping the flag before each call means that no two calls in a row ask for the same state.
    present = !present;
    if ((present ? g_tray->qemCardPresent(g_reader, 1) : g_tray->qemCardIdentify(g_reader, 1)) !=
        S_OK) {
      state.SkipWithError("card state call failed");
      break;
    }
  }
}
BENCHMARK(BM_CardStateCall)->UseRealTime();

void BM_RotationPair(benchmark::State& state) {
  // The stop follows the start within the same iteration, so each one begins with the rotation
  // stopped.
  for (auto _ : state)
    if (g_tray->qemStartSEMRotation() != S_OK || g_tray->qemStopSEMRotation() != S_OK) {
      state.SkipWithError("rotation call failed");
      break;
    }
}
BENCHMARK(BM_RotationPair)->UseRealTime();

// The names must match the registered benchmarks exactly. The text is only a label here; main
// enforces the limit with its own list of the same pairs.
QEM_BENCH_COMPARE("BM_CardStateCall", "BM_BareInvoke", "limit 1.5");
QEM_BENCH_COMPARE("BM_RotationPair", "BM_TwoBareInvokes", "limit 1.5");

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything else, so a process started as the server uses the environment it
  // inherits and makes no folders of its own.
  if (argc > 1 && std::strcmp(argv[1], "-Embedding") == 0) return RunServer();

  namespace fs = std::filesystem;
  char pattern[] = "/tmp/qembench-XXXXXX";
  const char* base = mkdtemp(pattern);
  if (!base) return 2;
  const fs::path root(base);
  fs::create_directories(root / "root" / "registry");
  fs::create_directories(root / "config");
  fs::create_directories(root / "runtime");
  // The runtime folder must be accessible to its owner alone, as the XDG rules demand.
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // The variables are set before the first child process starts and before this process uses the
  // registry, so the client, the tray and the bare server all work in the same private folders.
  setenv("QEM_ROOT", (root / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  unsetenv("DISPLAY");  // the tray takes the offscreen platform
  unsetenv("WAYLAND_DISPLAY");

  // Stays 1 unless the benchmarks really run, so any failed setup step below falls through to the
  // cleanup and still reports a failure.
  int rc = 1;
  std::error_code error;
  // The bare server's registration needs the full path of this program, because the server is
  // launched from that entry.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  const std::string tray = std::string(QEM_STAGE) + "/qemTray";
  if (!error && std::system(("'" + tray + "' -RegServer").c_str()) == 0) {
    platform::RegistryReset();
    if (CoInitialize(nullptr) == S_OK && qem::tray::RegisterTrayInterface() == S_OK &&
        platform::RegisterLocalServer(kBareClass, "", "\"" + self.string() + "\"",
                                      "benchmark server") == S_OK) {
      // Declared inside this block so that both proxies are released before CoUninitialize is
      // called.
      platform::ComPtr<IDispatch> bare;
      platform::ComPtr<IqemTraySvr> server;
      const HRESULT bareHr =
          CoCreateInstance(kBareClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, bare.PutVoid());
      const HRESULT trayHr = CoCreateInstance(CLSID_QuillboxTrayO, nullptr, CLSCTX_LOCAL_SERVER,
                                              IID_IqemTraySvr, server.PutVoid());
      g_reader = SysAllocString(u"Bench Reader 00 00");
      if (SUCCEEDED(bareHr) && SUCCEEDED(trayHr) && server->qemStartTrayApplication(0) == S_OK &&
          server->qemAddChipTray(g_reader, 1) == S_OK) {
        g_bare = bare.Get();
        g_tray = server.Get();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        qem::bench::CompareReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        qem::bench::PrintComparisons(reporter);
        // Success is assumed from here on, and either pair over the limit sets the code back to 1.
        rc = 0;
        for (const auto& [ours, peer] : {std::pair{"BM_CardStateCall", "BM_BareInvoke"},
                                         std::pair{"BM_RotationPair", "BM_TwoBareInvokes"}}) {
          const auto a = reporter.Seconds(ours), b = reporter.Seconds(peer);
          // A time of zero means there is nothing to compare, for instance when a filter left a
          // benchmark out, and also guards the division. 90 us against 50 us gives 1.80 and fails;
          // exactly 1.5 passes.
          if (a.wall > 0 && b.wall > 0 && a.wall / b.wall > 1.5) {
            std::fprintf(stderr, "tray_call_bench: %s is %.2fx %s (limit 1.5)\n", ours,
                         a.wall / b.wall, peer);
            rc = 1;
          }
        }
        // The tray is told to stop while its proxy is still held, after the last measured call.
        server->qemStopTrayApplication();
      } else {
        std::fprintf(stderr, "tray_call_bench: the servers did not serve (0x%08X, 0x%08X)\n",
                     static_cast<unsigned>(bareHr), static_cast<unsigned>(trayHr));
      }
      SysFreeString(g_reader);
      g_bare = nullptr;
      g_tray = nullptr;
    }
    CoUninitialize();  // both servers end once released
  }
  // Comes last, once COM is shut down, because the servers use these folders. The error code
  // overload keeps a failed removal from throwing and from changing the result.
  fs::remove_all(root, error);
  return rc;
}
