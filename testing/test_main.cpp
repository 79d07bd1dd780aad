// Test main: every test program runs with its own QEM_ROOT and XDG_CONFIG_HOME.
//
// A private temporary root keeps tests away from the developer's registry, profile files and
// runtime sockets, and lets parallel test programs run side by side.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include "lsan_suppressions.h"

// LeakSanitizer's suppressions of this program (testing/lsan.supp).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return kLeakSuppressions;
}

// The runtime's __tls_get_addr interceptor (GCC 12) takes a loaded module's TLS block that lies
// 16 past a page boundary for one of glibc 2.19 and reads the allocator's chunk header before it
// as the block's bounds; the leak check then scans that wild range and its tracer dies (signal
// 11), in whichever program the allocator happened to put a block there. Without it the leak
// check still scans those blocks: glibc allocates them in the loader, whose allocations the
// check treats as live and scans (testing/tests/dynamic_tls_test.cpp shows both).
constexpr const char kNoTlsGuess[] = "intercept_tls_get_addr=0";
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return kNoTlsGuess;
}
#endif

namespace {

// The processes other than this one that run in the session of the runtime folder `entry` names.
std::vector<pid_t> SessionProcesses(const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = item.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == getpid()) continue;
    std::ifstream environ(item.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environ, variable, '\0');)
      if (variable == entry) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

// The servers the tests started (options server, kernel host, tray, job server) share this
// program's runtime folder; left alone they hold its output open until their idle timers end,
// and the test runner waits that long for every program.
void EndSessionProcesses(const std::string& runtime) {
  const std::string entry = "XDG_RUNTIME_DIR=" + runtime;
  std::vector<pid_t> left = SessionProcesses(entry);
  for (pid_t pid : left) kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!left.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = SessionProcesses(entry);
  }
  for (pid_t pid : left) kill(pid, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
  // The processes the tests start (the private pcscd) read the same file.
  setenv("LSAN_OPTIONS", ("suppressions=" + std::string(QEM_LSAN_SUPPRESSIONS)).c_str(), 0);
  // The programs the tests start, ours and those that load our modules, leave the guess off too.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  if (!asanOptions || !*asanOptions)
    setenv("ASAN_OPTIONS", kNoTlsGuess, 1);
  else if (!std::strstr(asanOptions, "intercept_tls_get_addr"))
    setenv("ASAN_OPTIONS", (std::string(asanOptions) + ":" + kNoTlsGuess).c_str(), 1);
  // The OpenMP runtime (Crypto++ brings it) keeps a block from its start-up that is unreachable
  // once a module that loaded it is unloaded again; held here it stays loaded, as in a kernel.
  static_cast<void>(dlopen("libgomp.so.1", RTLD_NOW | RTLD_NODELETE));
#endif
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "qemtest-XXXXXX").string();
  const char* root = mkdtemp(pattern.data());
  if (!root) return 2;
  const fs::path base(root);
  fs::create_directories(base / "root" / "registry");
  fs::create_directories(base / "root" / "windows");
  fs::create_directories(base / "config");
  fs::create_directories(base / "runtime");
  fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  setenv("QEM_TEST_TMP", base.c_str(), 1);
  setenv("QEM_STAGE_DIR", QEM_DEFAULT_STAGE_DIR, 0);
  setenv("QEM_TEST_PKI", QEM_DEFAULT_TEST_PKI, 0);
  // The local servers the tests start pause after revoking their class object, for calls still
  // on their way; no test looks at that pause, and each road would wait for it.
  setenv("QEM_SERVER_PAUSE_MS", "100", 0);

  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  EndSessionProcesses((base / "runtime").string());

  std::error_code ignored;
  if (!std::getenv("QEM_KEEP_TEST_TMP")) fs::remove_all(base, ignored);
#if defined(__SANITIZE_ADDRESS__)
  // The leak check now, while the program's threads stand still: at exit the library's threads
  // end during static destruction, and LeakSanitizer's tracer then crashed now and then. The
  // check at exit does not run again.
  __lsan_do_leak_check();
#endif
  return rc;
}
