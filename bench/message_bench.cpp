// Message round trips: posted and sent across processes, beside a plain Unix-socket ping-pong
// with a child process, and posted within a thread as baseline.
//
// The peer is this program run with --peer; both use a private runtime folder, so the user's
// session sees none of it.
//
// The counter "switches" is the context switches of both processes (all their threads) per
// round trip: the ping-pong's floor is two (the blocking one takes about three, its writer being
// preempted before it reads). What ours take beyond two are the socket threads' ticks while they
// lend their connections to the waiting threads, and their wake-ups when they take one back.
// The counter "cpu_us" is the processor time of both processes per round trip, which compares
// ours with the ping-pong also where other work shares the processor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <system_error>

#include "bench/compare_report.h"
#include "bench/one_core.h"
#include "bench/socket_ping_pong.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kPeerClass = "QemBenchPeer";
constexpr const char* kLocalClass = "QemBenchLocal";
constexpr UINT kPing = WM_USER + 1;  // peer posts kPong back to the window in wParam
constexpr UINT kPong = WM_USER + 2;
constexpr UINT kAdd = WM_USER + 3;  // peer returns wParam + lParam

HWND g_peer = nullptr;
pid_t g_peerPid = -1;
HWND g_local = nullptr;
qem::bench::SocketEchoPeer* g_echo = nullptr;
qem::bench::SocketEchoPeer* g_epollEcho = nullptr;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing) return PostMessageA(reinterpret_cast<HWND>(wParam), kPong, 0, lParam);
  if (message == kAdd) return static_cast<LRESULT>(wParam) + lParam;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool Register(const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

int RunPeer() {
  if (!Register(kPeerClass)) return 3;
  if (!CreateWindowExA(0, kPeerClass, "bench peer", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                       nullptr))
    return 4;
  [[maybe_unused]] auto n = write(1, "ready\n", 6);
  return platform::RunMessageLoop();
}

// Context switches so far of every thread of a process (voluntary and not).
long long SwitchesOf(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::atoll(line.c_str() + line.find(':') + 1);
  }
  return total;
}

// Processor time so far of every thread of a process, in nanoseconds (schedstat's first field:
// exact, where the stat file counts clock ticks).
long long CpuNsOf(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    long long ns = 0;
    if (schedstat >> ns) total += ns;
  }
  return total;
}

// Sets the counters of switches and of both processes' processor time (microseconds) per trip
// over the loop the body runs; the time stays comparable on a loaded machine, the wall clock not.
template <class Body>
void CountSwitches(benchmark::State& state, pid_t peer, Body body) {
  const long long before = SwitchesOf(getpid()) + SwitchesOf(peer);
  const long long cpuBefore = CpuNsOf(getpid()) + CpuNsOf(peer);
  body();
  const long long after = SwitchesOf(getpid()) + SwitchesOf(peer);
  const long long cpuAfter = CpuNsOf(getpid()) + CpuNsOf(peer);
  if (state.iterations() > 0) {
    const auto trips = static_cast<double>(state.iterations());
    state.counters["switches"] = static_cast<double>(after - before) / trips;
    state.counters["cpu_us"] = static_cast<double>(cpuAfter - cpuBefore) / 1000.0 / trips;
  }
}

void BM_PostedRoundTripAcrossProcesses(benchmark::State& state) {
  MSG msg{};
  CountSwitches(state, g_peerPid, [&] {
    for (auto _ : state) {
      PostMessageA(g_peer, kPing, reinterpret_cast<WPARAM>(g_local), 0);
      while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != kPong) DispatchMessageA(&msg);
    }
  });
}
BENCHMARK(BM_PostedRoundTripAcrossProcesses)->UseRealTime();

void BM_SentAcrossProcesses(benchmark::State& state) {
  CountSwitches(state, g_peerPid, [&] {
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(g_peer, kAdd, 1, 2));
  });
}
BENCHMARK(BM_SentAcrossProcesses)->UseRealTime();

void BM_SocketPingPongAcrossProcesses(benchmark::State& state) {
  CountSwitches(state, g_echo->Child(), [&] {
    for (auto _ : state)
      if (!g_echo->RoundTrip()) {
        state.SkipWithError("the echo process has gone");
        break;
      }
  });
}
BENCHMARK(BM_SocketPingPongAcrossProcesses)->UseRealTime();

// The same ping-pong with both ends waiting in epoll before they read, as our threads wait (they
// watch their own queue and every connection): the share of our trips that such a wait costs.
void BM_SocketPingPongWithEpollWaits(benchmark::State& state) {
  CountSwitches(state, g_epollEcho->Child(), [&] {
    for (auto _ : state)
      if (!g_epollEcho->RoundTrip()) {
        state.SkipWithError("the echo process has gone");
        break;
      }
  });
}
BENCHMARK(BM_SocketPingPongWithEpollWaits)->UseRealTime();

constexpr const char* kPeerNote =
    "a 64-byte message echoed by a child process over a socket pair, blocking read and write";
QEM_BENCH_COMPARE("BM_PostedRoundTripAcrossProcesses", "BM_SocketPingPongAcrossProcesses",
                  kPeerNote);
QEM_BENCH_COMPARE("BM_SentAcrossProcesses", "BM_SocketPingPongAcrossProcesses", kPeerNote);

void BM_PostedWithinThread(benchmark::State& state) {
  MSG msg{};
  for (auto _ : state) {
    PostMessageA(g_local, kPong, 0, 0);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  }
}
BENCHMARK(BM_PostedWithinThread);

}  // namespace

int main(int argc, char** argv) {
  // The arguments as given: the benchmark library takes its own out of argv.
  std::vector<char*> given(argv, argv + argc + 1);
  if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return RunPeer();
  if (argc > 1 && std::strcmp(argv[1], qem::bench::kSocketEchoFlag) == 0)
    return qem::bench::RunSocketEcho();
  if (argc > 1 && std::strcmp(argv[1], qem::bench::kSocketEchoEpollFlag) == 0)
    return qem::bench::RunSocketEcho(true);

  char pattern[] = "/tmp/qembench-XXXXXX";
  const char* runtime = mkdtemp(pattern);
  if (!runtime) return 2;
  setenv("XDG_RUNTIME_DIR", runtime, 1);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char self[] = "/proc/self/exe";
  char peerFlag[] = "--peer";
  char* peerArgs[] = {argv[0], peerFlag, nullptr};
  pid_t peer = -1;
  const int spawned = posix_spawn(&peer, self, &actions, nullptr, peerArgs, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char ready[8] = {};
  const bool started = spawned == 0 && read(out[0], ready, 6) == 6;
  g_peerPid = peer;
  close(out[0]);

  int rc = 1;
  if (started && Register(kLocalClass)) {
    g_peer = FindWindowA(kPeerClass, nullptr);
    g_local =
        CreateWindowExA(0, kLocalClass, "bench", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    qem::bench::SocketEchoPeer echo, epollEcho;
    if (!g_peer || !g_local) {
      std::fprintf(stderr, "message_bench: no peer window\n");
    } else if (!echo.Start(argv[0]) || !epollEcho.Start(argv[0], true)) {
      std::fprintf(stderr, "message_bench: the echo process did not start\n");
    } else {
      g_echo = &echo;
      g_epollEcho = &epollEcho;
      rc = qem::bench::RunAndCompare(argc, argv);
      g_echo = nullptr;
      g_epollEcho = nullptr;
    }
  } else {
    std::fprintf(stderr, "message_bench: the peer did not start\n");
  }
  if (peer > 0) {
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
  }
  if (g_local) DestroyWindow(g_local);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  // The steadier figure: the same again with both sides on one processor.
  if (rc == 0 && qem::bench::RunAgainOnOneCore(given.data()) != 0) rc = 1;
  return rc;
}
