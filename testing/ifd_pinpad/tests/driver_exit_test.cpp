// The driver as pcscd ends it: on SIGTERM pcscd's signal thread calls exit while a reader thread
// still polls the card's presence, so the driver's state has to stay usable through exit.
#include <gtest/gtest.h>

#include <PCSC/wintypes.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "testing/files.h"
#include "testing/ifd_pinpad/pinpad_reader.h"

namespace {

using namespace std::chrono_literals;
using CreateChannelByName = long (*)(DWORD, LPSTR);
using IccPresence = long (*)(DWORD);

std::atomic<long> g_polls{0};

// In the child: the driver loaded as pcscd loads it, one thread polling it without pause, and
// exit once that thread runs. Exit codes 3 to 5 tell a driver that could not be set up.
void ExitWhilePolled(const std::string& device) {
  void* driver = dlopen(QEM_IFD_PINPAD_PATH, RTLD_NOW);
  if (!driver) std::_Exit(3);
  const auto create =
      reinterpret_cast<CreateChannelByName>(dlsym(driver, "IFDHCreateChannelByName"));
  const auto presence = reinterpret_cast<IccPresence>(dlsym(driver, "IFDHICCPresence"));
  if (!create || !presence) std::_Exit(4);
  std::string name = device;
  if (create(0, name.data()) != 0) std::_Exit(5);
  std::thread([presence] {
    for (;;) {
      presence(0);
      ++g_polls;
    }
  }).detach();
  while (g_polls < 50) std::this_thread::yield();
  std::exit(0);
}

// The child's wait status, or -1 when it had not ended within limit (it is killed then: a
// sanitizer report from the poller can deadlock with the leak check of the exit).
int Ended(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto end = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(PinpadDriverExit, ReaderThreadPollsThroughTheHostsExit) {
  const qem::testing::PinpadScript script(qem::testing::TempPath("pad.script"));
  const std::string output = qem::testing::TempPath("exit.err");
  // Each round is one exit racing the poller; a few of them make a miss unlikely.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string device = std::to_string(qem::testing::FreePortPair()) + ":" + script.Path();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) dup2(fd, STDERR_FILENO);
      ExitWhilePolled(device);
    }
    const int status = Ended(pid, 10s);
    std::ifstream in(output);
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << ", the child said:\n"
        << said;
  }
}

}  // namespace
