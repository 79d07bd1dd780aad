// IDispatch::Invoke round trips into a local server, beside a plain Unix-socket ping-pong with a
// child process, and the same call in-process.
//
// The server is this program started with -Embedding through its LocalServer32 entry; the
// registry, profile and runtime folders are private temporary ones, so the user's session sees
// none of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/compare_report.h"
#include "bench/one_core.h"
#include "bench/socket_ping_pong.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/local_server.h"
#include "platform/automation/safe_array.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"

namespace {

constexpr CLSID kBenchClass = {
    0x7C3B9E40, 0x1D2A, 0x4B6F, {0x8E, 0x55, 0x3A, 0x90, 0x12, 0x6C, 0xF4, 0x01}};
constexpr DISPID kAdd = 1;    // Add(a, b) = a + b
constexpr DISPID kCount = 2;  // Count(bytes) = the number of bytes

class Calculator final : public platform::DispatchObject {
 public:
  Calculator() : DispatchObject("Bench.Calculator") {
    AddMethod(
        "Add", kAdd,
        [](platform::DispArgs& args, VARIANT* result) {
          result->vt = VT_I4;
          result->lVal = args.Long(0) + args.Long(1);
          return S_OK;
        },
        2, 2);
    AddMethod(
        "Count", kCount,
        [](platform::DispArgs& args, VARIANT* result) {
          result->vt = VT_I4;
          result->lVal = static_cast<LONG>(args.Bytes(0).size());
          return S_OK;
        },
        1, 1);
  }
};

int RunServer() {
  if (CoInitialize(nullptr) != S_OK) return 3;
  auto factory = platform::MakeComObject<platform::ClassFactory>(
      [] { return platform::ComPtr<IUnknown>(platform::MakeComObject<Calculator>()); });
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(kBenchClass, factory.Get(), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie)))
    return 4;
  platform::SetLocalServerIdleHandler([] { PostQuitMessage(0); });
  const int rc = platform::RunMessageLoop();
  CoRevokeClassObject(cookie);
  CoUninitialize();
  return rc;
}

IDispatch* g_remote = nullptr;
IDispatch* g_local = nullptr;
qem::bench::SocketEchoPeer* g_echo = nullptr;

void Add(benchmark::State& state, IDispatch* target) {
  VARIANT args[2];
  args[0].vt = VT_I4;
  args[0].lVal = 2;
  args[1].vt = VT_I4;
  args[1].lVal = 3;
  DISPPARAMS params{args, nullptr, 2, 0};
  for (auto _ : state) {
    VARIANT result;
    result.vt = VT_EMPTY;
    if (target->Invoke(kAdd, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr) !=
            S_OK ||
        result.lVal != 5) {
      state.SkipWithError("Add failed");
      break;
    }
  }
}

void BM_InvokeAcrossProcesses(benchmark::State& state) { Add(state, g_remote); }
BENCHMARK(BM_InvokeAcrossProcesses)->UseRealTime();

void BM_InvokeInProcess(benchmark::State& state) { Add(state, g_local); }
BENCHMARK(BM_InvokeInProcess);

void BM_SocketPingPongAcrossProcesses(benchmark::State& state) {
  for (auto _ : state)
    if (!g_echo->RoundTrip()) {
      state.SkipWithError("the echo process has gone");
      break;
    }
}
BENCHMARK(BM_SocketPingPongAcrossProcesses)->UseRealTime();

QEM_BENCH_COMPARE(
    "BM_InvokeAcrossProcesses", "BM_SocketPingPongAcrossProcesses",
    "a 64-byte message echoed by a child process over a socket pair, blocking read and write");

void Count(benchmark::State& state, IDispatch* target) {
  const auto size = static_cast<ULONG>(state.range(0));
  VARIANT arg;
  arg.vt = VT_ARRAY | VT_UI1;
  arg.parray = SafeArrayCreateVector(VT_UI1, 0, size);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  for (auto _ : state) {
    VARIANT result;
    result.vt = VT_EMPTY;
    if (target->Invoke(kCount, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr) !=
            S_OK ||
        result.lVal != static_cast<LONG>(size)) {
      state.SkipWithError("Count failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  SafeArrayDestroy(arg.parray);
}

void BM_InvokeBytesAcrossProcesses(benchmark::State& state) { Count(state, g_remote); }
BENCHMARK(BM_InvokeBytesAcrossProcesses)->Arg(64 << 10)->Arg(4 << 20)->UseRealTime();

void BM_InvokeBytesInProcess(benchmark::State& state) { Count(state, g_local); }
BENCHMARK(BM_InvokeBytesInProcess)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace

int main(int argc, char** argv) {
  // The arguments as given: the benchmark library takes its own out of argv.
  std::vector<char*> given(argv, argv + argc + 1);
  if (argc > 1 && std::strcmp(argv[1], "-Embedding") == 0) return RunServer();
  if (argc > 1 && std::strcmp(argv[1], qem::bench::kSocketEchoFlag) == 0)
    return qem::bench::RunSocketEcho();

  namespace fs = std::filesystem;
  char pattern[] = "/tmp/qembench-XXXXXX";
  const char* base = mkdtemp(pattern);
  if (!base) return 2;
  const fs::path root(base);
  fs::create_directories(root / "root" / "registry");
  fs::create_directories(root / "config");
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QEM_ROOT", (root / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);

  int rc = 1;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (CoInitialize(nullptr) == S_OK && !error &&
      platform::RegisterLocalServer(kBenchClass, "", "\"" + self.string() + "\"",
                                    "benchmark server") == S_OK) {
    platform::ComPtr<IDispatch> remote;
    const HRESULT hr = CoCreateInstance(kBenchClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                        remote.PutVoid());
    const auto local = platform::MakeComObject<Calculator>();
    qem::bench::SocketEchoPeer echo;
    if (SUCCEEDED(hr) && !echo.Start(argv[0])) {
      std::fprintf(stderr, "automation_call_bench: the echo process did not start\n");
    } else if (SUCCEEDED(hr)) {
      g_remote = remote.Get();
      g_local = local.Get();
      g_echo = &echo;
      rc = qem::bench::RunAndCompare(argc, argv);
      g_echo = nullptr;
    } else {
      std::fprintf(stderr, "automation_call_bench: the server did not start (0x%08X)\n",
                   static_cast<unsigned>(hr));
    }
    g_remote = nullptr;
  }
  CoUninitialize();  // the server ends once it is released
  fs::remove_all(root, error);
  // The steadier figure: the same again with both sides on one processor.
  if (rc == 0 && qem::bench::RunAgainOnOneCore(given.data()) != 0) rc = 1;
  return rc;
}
