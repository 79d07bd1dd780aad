// What a user waits for when starting the signing application: the staged tenmark from its start
// until its window is mapped on a private X display, beside a bare QMainWindow program started the
// same way in the same run. Goal: within 1.3x the bare window.
//
// Each start is timed from the spawn until `xdotool search --onlyvisible`, asked every 5 ms,
// finds the window (its --sync waits in steps of half a second); the program is then ended and
// reaped outside the timing. The bidding application tendrix is started the same way beside them.
// The *Processor pairs counts instead the processor time the program's
// threads used until then (their schedstat), which the polling and the machine's load move less.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The processor time of the program's threads that still run, in seconds.
double ProcessorSeconds(pid_t pid) {
  double total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long nanoseconds = 0;
    if (in >> nanoseconds) total += static_cast<double>(nanoseconds) * 1e-9;
  }
  return total;
}

qem::testing::XSession& Session() {
  static qem::testing::XSession session;
  return session;
}

void StartUntilMapped(benchmark::State& state, const std::string& program,
                      const std::string& title, bool processorTime = false) {
  PrivateSettings();
  Session();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({program});
    int found = 1;
    int status = 0;
    bool ended = false;
    for (int attempt = 0; attempt < 2000 && found != 0 && !ended; ++attempt) {
      found = Wait(Spawn({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", title}));
      if (found == 0) break;
      ended = pid > 0 && waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(processorTime && found == 0
                               ? ProcessorSeconds(pid)
                               : std::chrono::duration<double>(end - begin).count());
    state.PauseTiming();
    if (ended) {
      const std::string why = "the program ended before its window appeared (" +
                              (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status))) +
                              ")";
      return state.SkipWithError(why.c_str());
    }
    kill(pid, SIGTERM);
    Wait(pid);
    state.ResumeTiming();
    if (pid < 0 || found != 0) return state.SkipWithError("the window did not appear");
  }
}

void BM_TenmarkStart(benchmark::State& state) {
  StartUntilMapped(state, (std::string(QEM_BENCH_STAGE) + "/tenmark").c_str(), "^ten-mark$");
}
void BM_BareWindowStart(benchmark::State& state) {
  StartUntilMapped(state, QEM_BENCH_BARE_WINDOW, "^bare-window$");
}

void BM_TenmarkStartProcessor(benchmark::State& state) {
  StartUntilMapped(state, (std::string(QEM_BENCH_STAGE) + "/tenmark").c_str(), "^ten-mark$", true);
}
void BM_BareWindowStartProcessor(benchmark::State& state) {
  StartUntilMapped(state, QEM_BENCH_BARE_WINDOW, "^bare-window$", true);
}

void BM_TendrixStart(benchmark::State& state) {
  StartUntilMapped(state, (std::string(QEM_BENCH_STAGE) + "/tendrix").c_str(), "^Tendrix$");
}
void BM_TendrixStartProcessor(benchmark::State& state) {
  StartUntilMapped(state, (std::string(QEM_BENCH_STAGE) + "/tendrix").c_str(), "^Tendrix$", true);
}

BENCHMARK(BM_TenmarkStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenmarkStartProcessor)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStartProcessor)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TendrixStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TendrixStartProcessor)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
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
