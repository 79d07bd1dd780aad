// One copy of the program at a time: a second start ends with 1, and a killed first copy frees
// the name for the next.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "tender/signer/gui_util/single_application.h"
#include "testing/files.h"

namespace {

struct Started {
  HANDLE process = nullptr;
  bool ready = false;
};

// Starts the child and waits until it owns the name (its ready file) or ends.
Started Start(const std::string& ready) {
  std::filesystem::remove(ready);
  platform::SpawnOptions options;
  options.environment = {"QT_QPA_PLATFORM=offscreen"};
  Started s;
  s.process = platform::SpawnProcess({SINGLE_APP_CHILD, ready}, options);
  if (!s.process) return s;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(ready) && WaitForSingleObject(s.process, 0) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s.ready = std::filesystem::exists(ready);
  return s;
}

DWORD ExitCodeOf(HANDLE process) {
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

void Kill(HANDLE process) {
  TerminateProcess(process, 9);
  WaitForSingleObject(process, 20000);
  CloseHandle(process);
}

TEST(SingleApplication, SecondStartEndsAndAKilledFirstFreesTheName) {
  EXPECT_STREQ(SingleApplication::staticMetaObject.className(), "SingleApplication");
  const std::string ready = qem::testing::TempPath("single_ready");
  Started first = Start(ready);
  ASSERT_TRUE(first.ready);

  Started second = Start(ready + "2");
  ASSERT_NE(second.process, nullptr);
  EXPECT_FALSE(second.ready);
  EXPECT_EQ(ExitCodeOf(second.process), 1u);
  CloseHandle(second.process);

  Kill(first.process);  // SIGKILL: no destructor closes the mutex
  Started third = Start(ready + "3");
  EXPECT_TRUE(third.ready) << "the next start owns the mutex";
  Kill(third.process);
}

}  // namespace
