// Dynamic thread-local storage under the sanitizer pass's leak check: a loaded module's TLS
// block is scanned wherever the allocator put it. The runtime of GCC 12 guessed a block 16 past
// a page boundary to be glibc 2.19's and read the allocator's chunk header before it as the
// block's bounds; its leak check then scanned a wild range and its tracer died (signal 11).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using LeakCheck = int (*)();

LeakCheck TheLeakCheck() {
  return reinterpret_cast<LeakCheck>(dlsym(RTLD_DEFAULT, "__lsan_do_recoverable_leak_check"));
}

// The threads of this process.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

TEST(DynamicTls, TheLeakCheckScansABlockOnAPageBoundaryAndWhatItHolds) {
  const LeakCheck check = TheLeakCheck();
  if (!check) GTEST_SKIP() << "the leak check is part of the sanitizer build";
  void* module = dlopen(QEM_THREAD_LOCAL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const auto touch = reinterpret_cast<void* (*)()>(dlsym(module, "TouchThreadLocal"));
  const auto release = reinterpret_cast<void (*)()>(dlsym(module, "ReleaseThreadLocal"));
  ASSERT_TRUE(touch && release);
  // Threads one after another until one's block lies 16 past a page boundary (each thread's
  // block is a fresh allocation, so the places move on); that thread waits while the check runs.
  std::mutex mutex;
  std::condition_variable changed;
  bool checked = false;
  bool onBoundary = false;
  for (int attempt = 0; attempt < 4000 && !onBoundary; ++attempt) {
    bool answered = false;
    std::thread thread([&] {
      const auto start = reinterpret_cast<std::uintptr_t>(touch());
      std::unique_lock lock(mutex);
      onBoundary = start % 4096 == 16;
      answered = true;
      changed.notify_all();
      if (onBoundary) changed.wait(lock, [&] { return checked; });
      release();
    });
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return answered; });
    }
    if (onBoundary) {
      // No leak: the heap block is held from the waiting thread's TLS block only.
      EXPECT_EQ(check(), 0);
      std::lock_guard lock(mutex);
      checked = true;
      changed.notify_all();
    }
    thread.join();
  }
  EXPECT_TRUE(onBoundary) << "no thread's block came to lie 16 past a page boundary";
  dlclose(module);
}

// A module unloaded after this thread used its TLS leaves neither a block that the leak check
// walks nor a thread behind.
TEST(DynamicTls, AnUnloadedModuleLeavesNoBlockToWalkAndNoThread) {
  const LeakCheck check = TheLeakCheck();
  if (!check) GTEST_SKIP() << "the leak check is part of the sanitizer build";
  const std::size_t threads = ThreadCount();
  void* module = dlopen(QEM_THREAD_LOCAL_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const auto touch = reinterpret_cast<void* (*)()>(dlsym(module, "TouchThreadLocal"));
  const auto release = reinterpret_cast<void (*)()>(dlsym(module, "ReleaseThreadLocal"));
  ASSERT_TRUE(touch && release);
  ASSERT_NE(touch(), nullptr);
  release();
  ASSERT_EQ(dlclose(module), 0);
  EXPECT_EQ(dlopen(QEM_THREAD_LOCAL_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(ThreadCount(), threads);
}

}  // namespace
