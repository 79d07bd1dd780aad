// CqemFileAnswerCache: the kept answer holds while the file is unchanged; every change of the
// file (rewritten in place at the same size, replaced, removed, added) asks again.
#include "kernel/jobs/file_answer_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// The steps run in order on one path and one cache, and each builds on the file the previous step
// left, so they can't be reordered.
TEST(FileAnswerCache, EveryChangeOfTheFileAsksAgain) {
  const fs::path folder = qem::testing::TestTempDir() / "file_answer_cache";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string path = (folder / "qemVReport.so").string();
  CqemFileAnswerCache cache;
  int asked = 0;
  bool answer = false;
  // Stands in for the costly question: asked counts the calls, and answer is read at the time of
  // the call because it is captured by reference.
  const auto ask = [&] {
    ++asked;
    return answer;
  };
  struct Step {
    const char* change;
    std::function<void()> make;
    bool asksAgain;
  };
  // A missing file is a state that is kept too: the second step must not ask again, and neither
  // must the last one after the removal.
  const Step steps[] = {
      {"first question, no file", [] {}, true},
      {"nothing changed", [] {}, false},
      {"the file appears", [&] { std::ofstream(path, std::ios::binary) << "module one"; }, true},
      {"nothing changed", [] {}, false},
      {"rewritten in place, same size",
       [&] {
         // Opening with in and out doesn't truncate. "MODULE" overwrites six bytes of "module
         // one", which stays ten bytes long, so the size can't reveal the change.
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f << "MODULE";
       },
       true},
      {"replaced by a renamed file",
       [&] {
         // "module two" also has ten bytes, but the rename puts a different file at the path.
         std::ofstream(path + ".new", std::ios::binary) << "module two";
         fs::rename(path + ".new", path);
       },
       true},
      {"removed", [&] { fs::remove(path); }, true},
      {"nothing changed", [] {}, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.make();
    answer = !answer;  // a fresh question answers differently from the kept one
    const int before = asked;
    const bool got = cache.Answer(path, ask);
    // The count proves whether the cache asked. At "the file appears" the flipped answer is true
    // again, equal to the kept one, so the value alone would not show it.
    EXPECT_EQ(asked - before, step.asksAgain ? 1 : 0);
    if (step.asksAgain) EXPECT_EQ(got, answer);
    else EXPECT_NE(got, answer) << "the kept answer";
  }
}

TEST(FileAnswerCache, ThreadsAskingAtOnceGetTheOneAnswer) {
  const fs::path folder = qem::testing::TestTempDir() / "file_answer_cache_threads";
  fs::create_directories(folder);
  const std::string path = (folder / "module.so").string();
  std::ofstream(path, std::ios::binary) << "module";
  CqemFileAnswerCache cache;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The file never changes and the callback returns true, so a false among the 8000 calls
      // could only come from the cache itself.
      for (int i = 0; i < 2000; ++i)
        if (!cache.Answer(path, [] { return true; })) ++wrong;
    });
  // The threads use cache, path and wrong by reference, so they are joined before wrong is read
  // and the locals go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
