// What a user waits for when starting the signing application: the staged tenmark from its start
// until its window is mapped on a private X display, beside a bare QMainWindow program started the
// same way in the same run. Goal: within 1.3x the bare window.
//
// Each start is timed from the spawn until the X server reports the map of the program's top-level
// window with the title (a MapNotify on the root window, which the bench listens to; there is no
// window manager); the program is then ended and reaped outside the timing. The bidding
// application tendrix is started the same way beside them. The *Processor pairs count instead the
// processor time the program's threads used until then (the process's processor-time clock, read
// when the map is reported: threads that have ended count too), which the machine's load moves
// less. What a program does once its window is mapped (painting, work it leaves for then) is no
// part of either figure.
// Five repetitions of ten starts each, compared by their medians; with
// --benchmark_enable_random_interleaving=true the repetitions of the six run in a shuffled order,
// so a change in the machine's load falls on all of them alike.
// QEM_BENCH_STAGE in the environment names another stage to start the programs from (a build of
// the main line, for a before and after in one run).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/compare_report.h"
#include "testing/desktop/x_session.h"

extern char** environ;

namespace {

// Started with standard output and error on /dev/null.
pid_t Spawn(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private registry, home and session, and a release-information address that refuses at once.
void PrivateSettings() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tenmarkbench-XXXXXX";
    if (!mkdtemp(pattern)) return std::string("/tmp");
    qem::bench::Leftovers::Add(pattern);
    return std::string(pattern);
  }();
  setenv("QEM_ROOT", (folder + "/root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("HOME", folder.c_str(), 1);
  // The programs are ended by a signal, before their clean-up: what they put into the temp
  // folder goes with this one.
  std::filesystem::create_directories(folder + "/tmp");
  setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
  // A session of its own: the single-instance mutex of a tenmark running elsewhere stays apart.
  std::filesystem::create_directories(folder + "/runtime");
  std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
  std::filesystem::create_directories(folder + "/config/quillbox");
  std::ofstream(folder + "/config/quillbox/hkcu.reg")
      << "Windows Registry Editor Version "
         "5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\pelmoware\\ten-mark]\r\n"
         "\"releaseInfoUrl\"=\"https://127.0.0.1:1/release.txt\"\r\n";
}

// The processor time of all the program's threads so far, those that have already ended too (a
// thread that did start-up work beside the main one counts), in seconds; 0 when it is not known.
double ProcessorSeconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

qem::testing::XSession& Session() {
  static qem::testing::XSession session;
  return session;
}

// The stage the programs are started from.
std::string Stage() {
  const char* other = std::getenv("QEM_BENCH_STAGE");
  return other && *other ? other : QEM_BENCH_STAGE;
}

// A connection to the session's display that hears every map of a top-level window.
class MapListener {
 public:
  MapListener() : m_display(XOpenDisplay(Session().Display().c_str())) {
    if (!m_display) return;
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, True);
  }
  ~MapListener() {
    if (m_display) XCloseDisplay(m_display);
  }
  MapListener(const MapListener&) = delete;
  MapListener& operator=(const MapListener&) = delete;

  bool open() const { return m_display != nullptr; }
  // Forgets the maps of earlier starts.
  void drain() { XSync(m_display, True); }
  // True once a top-level window named `title` is mapped; false after `milliseconds` without.
  bool waitForMap(const std::string& title, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        const bool named = XFetchName(m_display, event.xmap.window, &name) && name;
        const bool match = named && title == name;
        if (name) XFree(name);
        if (match) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
      if (ended && ended()) return false;
    }
  }
  // Asked while waiting: true when the program has ended.
  std::function<bool()> ended;

 private:
  Display* m_display;
};

void StartUntilMapped(benchmark::State& state, const std::string& program,
                      const std::string& title, bool processorTime = false) {
  PrivateSettings();
  Session();
  MapListener listener;
  if (!listener.open()) return state.SkipWithError("the private display cannot be opened");
  for (auto _ : state) {
    listener.drain();
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({program});
    int status = 0;
    bool ended = false;
    listener.ended = [&] {
      ended = ended || (pid > 0 && waitpid(pid, &status, WNOHANG) == pid);
      return ended;
    };
    const bool mapped = pid > 0 && listener.waitForMap(title, 10000);
    const double processor = mapped ? ProcessorSeconds(pid) : 0;
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(processorTime ? processor
                                         : std::chrono::duration<double>(end - begin).count());
    state.PauseTiming();
    if (ended) {
      const std::string why = "the program ended before its window appeared (" +
                              (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status))) +
                              ")";
      return state.SkipWithError(why.c_str());
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      Wait(pid);
    }
    state.ResumeTiming();
    if (!mapped) return state.SkipWithError("the window did not appear");
  }
}

void BM_TenmarkStart(benchmark::State& state) {
  StartUntilMapped(state, Stage() + "/tenmark", "ten-mark");
}
void BM_BareWindowStart(benchmark::State& state) {
  StartUntilMapped(state, QEM_BENCH_BARE_WINDOW, "bare-window");
}

void BM_TenmarkStartProcessor(benchmark::State& state) {
  StartUntilMapped(state, Stage() + "/tenmark", "ten-mark", true);
}
void BM_BareWindowStartProcessor(benchmark::State& state) {
  StartUntilMapped(state, QEM_BENCH_BARE_WINDOW, "bare-window", true);
}

void BM_TendrixStart(benchmark::State& state) {
  StartUntilMapped(state, Stage() + "/tendrix", "Tendrix");
}
void BM_TendrixStartProcessor(benchmark::State& state) {
  StartUntilMapped(state, Stage() + "/tendrix", "Tendrix", true);
}

BENCHMARK(BM_TenmarkStart)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenmarkStartProcessor)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStartProcessor)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TendrixStart)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TendrixStartProcessor)->UseManualTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);
QEM_BENCH_COMPARE("BM_TenmarkStart", "BM_BareWindowStart",
                  "spawn until the window is mapped; at most 1.3x");
QEM_BENCH_COMPARE("BM_TenmarkStartProcessor", "BM_BareWindowStartProcessor",
                  "the program's processor time until its window is mapped; at most 1.3x");
QEM_BENCH_COMPARE("BM_TendrixStart", "BM_BareWindowStart",
                  "spawn until the window is mapped; at most 1.3x");
QEM_BENCH_COMPARE("BM_TendrixStartProcessor", "BM_BareWindowStartProcessor",
                  "the program's processor time until its window is mapped; at most 1.3x");

}  // namespace

QEM_BENCH_MAIN()
