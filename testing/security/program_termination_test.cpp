// The Qt programs as a session ends them: started as staged on a private X display with a
// temporary folder of their own, asked to end by SIGTERM or SIGINT once their window is up.
// Each ends through its normal exit and leaves nothing in the temporary folder; working folders
// a killed start of the program left there (named after a process that has ended) go as well.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* path;
  const char* leftoverPrefix;  // a working folder it makes at its start, as a killed start leaves it
  int exitCode;                // what it answers when it ends with nothing to save
};

const Program kPrograms[] = {
    {"tenmark", QEM_TENMARK_PATH, "quillbox-settings-", 0},
    {"tendrix", QEM_TENDRIX_PATH, nullptr, 255},
    {"qemView", QEM_VIEWER_PATH, "qemView-", 0},
};

const std::pair<int, const char*> kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  return child;
}

// The program's exit code when it ends within the limit, 1000 + the signal when a signal ended
// it; -1 (after SIGKILL) when it did not end.
int WaitForEnd(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(ProgramTermination, SigtermAndSigintEndTheQtProgramsWithoutLeftovers) {
  // tenmark's release information is asked of a port that refuses, so its start stays quiet.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char url[] = "https://127.0.0.1:1/release.txt";
  RegSetValueExA(key, "releaseInfoUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url), sizeof url);
  RegCloseKey(key);
  qem::testing::TempFolder home("termination-home");
  setenv("HOME", home.path().c_str(), 1);
  qem::testing::XSession session;
  for (const Program& program : kPrograms) {
    for (const auto& [signalNumber, signalName] : kSignals) {
      SCOPED_TRACE(std::string(program.name) + ", " + signalName);
      const fs::path temporary = qem::testing::FreshTempPath(std::string("termination-tmp-") + program.name);
      fs::create_directories(temporary);
      if (program.leftoverPrefix) {
        char leftover[64];
        std::snprintf(leftover, sizeof leftover, "%s%08x-AbC123", program.leftoverPrefix,
                      static_cast<unsigned>(EndedProcess()));
        fs::create_directories(temporary / leftover / "HKCU");
      }
      const std::string errors = (temporary.parent_path() / (std::string(program.name) + ".err")).string();
      setenv("TMPDIR", temporary.c_str(), 1);
      std::vector<std::string> arguments = {program.path};
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      pid_t pid = -1;
      const int spawned = posix_spawn(&pid, program.path, &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      unsetenv("TMPDIR");
      ASSERT_EQ(spawned, 0);
      const auto shown = qem::testing::RunCommand(
          {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)});
      EXPECT_EQ(shown.exitCode, 0) << "its window is up\n" << qem::testing::ReadFileOrEmpty(errors);
      kill(pid, signalNumber);
      EXPECT_EQ(WaitForEnd(pid, std::chrono::seconds(20)), program.exitCode) << qem::testing::ReadFileOrEmpty(errors);
      EXPECT_EQ(Entries(temporary), std::vector<std::string>{}) << qem::testing::ReadFileOrEmpty(errors);
    }
  }
}

}  // namespace
