// Test fixture piece: a writing child process killed (SIGKILL) at random moments, round after round.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"

namespace qem::testing {

// The files of folder whose name starts with prefix (temporary files left beside a target).
inline std::size_t FilesStartingWith(const std::string& folder, std::string_view prefix) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.path().filename().string().rfind(prefix, 0) == 0;
  return count;
}

// Runs commandLine (Windows' quoting) `rounds` times, with readyFile appended as the last
// argument: the child creates that file when it starts writing. Each round calls before(round),
// starts the child, waits for it to be ready, kills it with TerminateProcess (SIGKILL) after a
// random delay of up to maxDelay and calls after(round) once it has ended. The seed is printed,
// so a failure can be replayed.
inline void KillWhileWriting(const std::string& commandLine, const std::string& readyFile,
                             int rounds, std::chrono::microseconds maxDelay,
                             const std::function<void(int)>& before,
                             const std::function<void(int)>& after) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Cubed, so a third of the kills land in the first tenth of maxDelay, where first writes are.
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const auto delay = [&] {
    const double u = uniform(random);
    return std::chrono::microseconds(static_cast<long long>(u * u * u * double(maxDelay.count())));
  };
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    before(round);
    std::filesystem::remove(readyFile);
    std::string line = commandLine + " \"" + readyFile + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &child));
    const auto readyBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(readyFile) &&
           WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < readyBy)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const bool ready = std::filesystem::exists(readyFile);
    if (ready) std::this_thread::sleep_for(delay());
    TerminateProcess(child.hProcess, 9);
    const DWORD waited = WaitForSingleObject(child.hProcess, 20000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_TRUE(ready) << "the child started writing";
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the killed child ended";
    after(round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace qem::testing
