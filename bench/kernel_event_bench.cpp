// Reader events posted from another process to the kernel window (its window procedure and
// reader-event handler, a reader being removed and plugged in again), against the same number
// of bare posted messages to a window that does nothing with them (as message_bench posts
// them), in one run.
//
// The peer is this program run with --peer: on each request it posts a batch to the window it
// is told, then a closing message. Both use a private runtime folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bench/compare_report.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_window.h"
#include "platform/automation/apartment.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

extern char** environ;

namespace {

constexpr const char* kPeerClass = "QemEventBenchPeer";
constexpr const char* kBareClass = "QemEventBenchBare";
constexpr UINT kGo = WM_USER + 1;    // to the peer: post a batch to the window in wParam
constexpr UINT kDone = WM_USER + 2;  // the peer's last message of a batch
constexpr UINT kBare = WM_USER + 3;  // a bare message
constexpr int kBatch = 1000;
constexpr UINT kReaderOne = 0x8001;  // reader index 1
constexpr LPARAM kReaderRemoved = 0x8096;
constexpr LPARAM kReaderPluggedIn = 0x8097;

HWND g_peer = nullptr;
HWND g_bare = nullptr;
long g_bareSeen = 0;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kGo) {
    const HWND target = reinterpret_cast<HWND>(wParam);
    const bool kernel = lParam != 0;
    for (int i = 0; i < kBatch; ++i) {
      if (kernel)
        PostMessageA(target, kReaderOne, 0, (i & 1) ? kReaderPluggedIn : kReaderRemoved);
      else
        PostMessageA(target, kBare, 0, i);
    }
    PostMessageA(target, kDone, 0, 0);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK BareProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kBare) {
    ++g_bareSeen;
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int RunPeer() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = kPeerClass;
  if (!RegisterClassA(&wc)) return 3;
  if (!CreateWindowExA(0, kPeerClass, "event bench peer", 0, 0, 0, 0, 0, nullptr, nullptr,
                       nullptr, nullptr))
    return 4;
  [[maybe_unused]] auto n = write(1, "ready\n", 6);
  return platform::RunMessageLoop();
}

// One batch to the window, handled as they arrive, up to the closing message.
void Batch(benchmark::State& state, HWND target, bool kernel) {
  MSG msg{};
  for (auto _ : state) {
    PostMessageA(g_peer, kGo, reinterpret_cast<WPARAM>(target), kernel ? 1 : 0);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != kDone) DispatchMessageA(&msg);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ReaderEventsToTheKernelWindow(benchmark::State& state) {
  Batch(state, CqemKernelMainWindow().GetHandle(), true);
}
BENCHMARK(BM_ReaderEventsToTheKernelWindow)->UseRealTime();

void BM_BarePostedMessages(benchmark::State& state) { Batch(state, g_bare, false); }
BENCHMARK(BM_BarePostedMessages)->UseRealTime();

QEM_BENCH_COMPARE("BM_ReaderEventsToTheKernelWindow", "BM_BarePostedMessages",
                  "1000 posted from another process; target ratio at most 1.25");

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return RunPeer();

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
  close(out[0]);

  int rc = 1;
  static_cast<void>(CoInitialize(nullptr));
  WNDCLASSA wc{};
  wc.lpfnWndProc = BareProc;
  wc.lpszClassName = kBareClass;
  if (started && RegisterClassA(&wc) && CqemKernelMainWindow().Create()) {
    g_peer = FindWindowA(kPeerClass, nullptr);
    g_bare = CreateWindowExA(0, kBareClass, "bare", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    // The placeholder and reader 1, whose events the kernel window handles.
    CqemKernelTokenList().Add(std::make_shared<CqemTokenEntry>());
    auto reader = std::make_shared<CqemTokenEntry>();
    reader->m_strReaderName.SetText("Bench Reader 00");
    reader->m_strDisplayName.SetText("Bench Reader");
    CqemKernelTokenList().Add(reader);
    if (g_peer && g_bare) {
      rc = qem::bench::RunAndCompare(argc, argv);
      // Each batch ends with the reader plugged in: the handler saw the events.
      if (rc == 0 && (reader->m_dwReaderFlags & 1u) == 0) {
        std::fprintf(stderr, "kernel_event_bench: the kernel window handled no reader event\n");
        rc = 1;
      }
    } else {
      std::fprintf(stderr, "kernel_event_bench: no peer window\n");
    }
    CqemKernelTokenList().Clear();
    CqemKernelMainWindow().Destroy();
  } else {
    std::fprintf(stderr, "kernel_event_bench: the peer or the kernel window did not start\n");
  }
  if (peer > 0) {
    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
  }
  if (g_bare) DestroyWindow(g_bare);
  CoUninitialize();
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return rc;
}
