// What a user waits for when starting the signing application: the staged tenmark from its start
// until its window is mapped on a private X display, beside a bare QMainWindow program started the
// same way in the same run. Goal: within 1.5x the bare window.
//
// Each start is timed from the spawn until `xdotool search --onlyvisible`, asked every 5 ms,
// finds the window (its --sync waits in steps of half a second); the program is then ended and
// reaped outside the timing.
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

qem::testing::XSession& Session() {
  static qem::testing::XSession session;
  return session;
}

void StartUntilMapped(benchmark::State& state, const std::string& program,
                      const std::string& title) {
  PrivateSettings();
  Session();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({program});
    int found = 1;
    for (int attempt = 0; attempt < 2000 && found != 0; ++attempt) {
      found = Wait(Spawn({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", title}));
      if (found != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    state.PauseTiming();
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

BENCHMARK(BM_TenmarkStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
QEM_BENCH_COMPARE("BM_TenmarkStart", "BM_BareWindowStart", "at most 1.5x");

}  // namespace

QEM_BENCH_MAIN()
