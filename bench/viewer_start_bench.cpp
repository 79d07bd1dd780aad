// From start to a mapped main window under Xvfb: the staged qemView (with a document) beside
// a bare Qt 6 main window program started the same way, in the same run. The time ends at the
// X server's MapNotify of the program's first window wider than 100 pixels.
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/compare_report.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "testing/desktop/x_session.h"

namespace {

qem::testing::XSession& Session() {
  static qem::testing::XSession session(1024, 768);
  return session;
}

// Waits for the MapNotify of a window wider than 100 pixels: true when one came within 20 s.
bool WaitForMainWindow(xcb_connection_t* connection) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection),
                                                                     &std::free);
    if (!event) {
      if (xcb_connection_has_error(connection)) return false;
      continue;
    }
    if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, map->window), nullptr),
        &std::free);
    if (geometry && geometry->width > 100) return true;
  }
  return false;
}

// A temp folder of the bench's own for the programs it starts: they are ended without their
// clean-up, and what they leave goes with the bench's folder.
void PrivateTempFolder() {
  static const bool made = [] {
    char pattern[] = "/tmp/viewer_start_bench-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    qem::bench::Leftovers::Add(pattern);
    setenv("TMPDIR", pattern, 1);
    return true;
  }();
  static_cast<void>(made);
}

void StartToMappedWindow(benchmark::State& state, const std::vector<std::string>& argv) {
  PrivateTempFolder();
  Session();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  xcb_connection_t* connection = xcb_connect(Session().Display().c_str(), nullptr);
  if (xcb_connection_has_error(connection)) {
    state.SkipWithError("no X connection");
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    HANDLE process = platform::SpawnProcess(argv, platform::SpawnOptions{});
    if (!process) {
      state.SkipWithError("the program did not start");
      break;
    }
    const bool mapped = WaitForMainWindow(connection);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    static_cast<void>(TerminateProcess(process, 0));
    static_cast<void>(WaitForSingleObject(process, 5000));
    static_cast<void>(CloseHandle(process));
    if (!mapped) {
      state.SkipWithError("no main window was mapped");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  xcb_disconnect(connection);
}

void BM_BareQtMainWindow(benchmark::State& state) {
  StartToMappedWindow(state, {QEM_BARE_MAIN_WINDOW});
}

void BM_ViewerMainWindow(benchmark::State& state) {
  static const std::string document = [] {
    PrivateTempFolder();
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/viewer_start_bench.txt";
    std::ofstream(path) << "a document\n";
    return path;
  }();
  StartToMappedWindow(state, {std::string(QEM_STAGE) + "/qemView", document});
}

}  // namespace

BENCHMARK(BM_BareQtMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ViewerMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
QEM_BENCH_COMPARE("BM_ViewerMainWindow", "BM_BareQtMainWindow",
                  "start until the first main window is mapped, a text document open");
QEM_BENCH_MAIN()
