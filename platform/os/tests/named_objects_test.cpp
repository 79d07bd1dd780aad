// Named mutexes, events and semaphores across processes: existence, abandonment, who is released.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/sync.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/temp_folder.h"

namespace {

using platform::testing::Child;
using platform::testing::kLong;
using platform::testing::kShort;
using platform::testing::ScopedHandle;

class NamedAcrossProcesses : public platform::testing::TempFolderTest {
 protected:
  // A name of this test's own, so tests run in one program never meet.
  static std::string Name(const char* what) {
    return std::string("qemtest ") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + " " + what;
  }
};

// Named objects live in the session's table or nowhere: a table this build cannot map (another
// version's, of another size) leaves no objects private to each process behind it, whose
// single-instance guards would let every instance through. The program says why and ends.
TEST_F(NamedAcrossProcesses, ATableOfAnotherVersionEndsTheSuitesProgramThatNeedsIt) {
  namespace fs = std::filesystem;
  const char* own = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = own ? own : "";
  const std::string runtime = Path("runtime");
  fs::create_directories(runtime + "/quillbox");
  fs::permissions(runtime + "/quillbox", fs::perms::owner_all, fs::perm_options::replace);
  const std::string table = runtime + "/quillbox/named-objects.v1";
  Write(table, std::string(4096, '\0'));
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // A program of the suite ends; another vendor's program that loads the suite's libraries
  // (no version record, no choice made) gets the failure back and goes on (the child's answer
  // for a failed call is 0x100 + the error).
  const struct {
    const char* name;
    bool anotherVendor;
    DWORD code;
  } cases[] = {{"the suite's program", false, static_cast<DWORD>(platform::kRuntimeRefusedExitCode)},
               {"another vendor's program", true, 0x100u + ERROR_ACCESS_DENIED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anotherVendor) setenv("QEM_TEST_CHILD_OF_ANOTHER_VENDOR", "1", 1);
    ::testing::internal::CaptureStderr();  // the child writes to the same standard error
    DWORD code = 0;
    {
      Child child("create-mutex \"" + Name("mutex") + "\"");
      code = child.ExitCode();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    unsetenv("QEM_TEST_CHILD_OF_ANOTHER_VENDOR");
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(said, "quillbox: " + table + " is not a named-object table of this version: refused\n");
    EXPECT_EQ(Read(table), std::string(4096, '\0')) << "left as it is";
  }
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST_F(NamedAcrossProcesses, SecondCreateInAnotherProcessFindsTheMutex) {
  const std::string name = Name("mutex");
  {
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
    ASSERT_TRUE(mutex.valid());
    EXPECT_EQ(GetLastError(), 0u);
    Child child("create-mutex \"" + name + "\"");
    EXPECT_EQ(child.ExitCode(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  }
  Child child("create-mutex \"" + name + "\"");
  EXPECT_EQ(child.ExitCode(), 0u) << "gone with the last handle, so the child made a new one";
  EXPECT_FALSE(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
      << "and the child's went with it";
}

// The waiter may begin before or after the kill: either way it must be told the mutex was abandoned.
TEST_F(NamedAcrossProcesses, MutexOfAKilledHolderIsAbandoned) {
  struct Case {
    const char* name;
    bool withOthers;  // alone the wait blocks in the mutex; with others it sleeps on the session
    DWORD expected;
  };
  const Case kCases[] = {
      {"alone", false, WAIT_ABANDONED},
      {"after an unsignalled in-process event", true, WAIT_ABANDONED_0 + 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = Name(c.withOthers ? "mutex among others" : "mutex alone");
    ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str()));
    Child holder("hold-mutex \"" + name + "\"");
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(WaitForSingleObject(ready.handle, kLong), WAIT_OBJECT_0)
        << "the child holds the mutex";
    ScopedHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
    ScopedHandle local(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(mutex.valid() && local.valid());
    EXPECT_EQ(WaitForSingleObject(mutex.handle, 0), WAIT_TIMEOUT) << "owned by the child";
    EXPECT_FALSE(ReleaseMutex(mutex.handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    DWORD first = 0, released = FALSE, again = 0;
    std::thread waiter([&] {
      const HANDLE set[] = {local.handle, mutex.handle};
      first = c.withOthers ? WaitForMultipleObjects(2, set, FALSE, kLong)
                           : WaitForSingleObject(mutex.handle, kLong);
      released = ReleaseMutex(mutex.handle);
      again = WaitForSingleObject(mutex.handle, 0);  // and ends holding it
    });
    ASSERT_TRUE(TerminateProcess(holder.process(), 9));
    waiter.join();
    EXPECT_EQ(first, c.expected);
    EXPECT_TRUE(released) << "the waiter owns it now";
    EXPECT_EQ(again, WAIT_OBJECT_0) << "abandoned only once";
    EXPECT_EQ(WaitForSingleObject(mutex.handle, kLong), WAIT_ABANDONED)
        << "its thread ended holding it";
    EXPECT_TRUE(ReleaseMutex(mutex.handle));
  }
}

TEST_F(NamedAcrossProcesses, WaitForAllTakesNothingWhileAnotherProcessHoldsTheMutex) {
  const std::string name = Name("mutex");
  ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, (name + ".ready").c_str()));
  Child holder("hold-mutex \"" + name + "\"");
  ASSERT_EQ(WaitForSingleObject(ready.handle, kLong), WAIT_OBJECT_0);
  ScopedHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
  ScopedHandle local(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  ASSERT_TRUE(mutex.valid() && local.valid());
  const HANDLE set[] = {local.handle, mutex.handle};
  EXPECT_EQ(WaitForMultipleObjects(2, set, TRUE, kShort), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(local.handle, 0), WAIT_OBJECT_0) << "the event was not taken";
  ASSERT_TRUE(SetEvent(local.handle));

  ASSERT_TRUE(TerminateProcess(holder.process(), 9));
  EXPECT_EQ(WaitForMultipleObjects(2, set, TRUE, kLong), WAIT_ABANDONED_0 + 1);
  EXPECT_EQ(WaitForSingleObject(local.handle, 0), WAIT_TIMEOUT) << "both taken in the one step";
  EXPECT_TRUE(ReleaseMutex(mutex.handle));
}

// Such a wait sleeps on the session's word, which an in-process change must bump as well.
TEST_F(NamedAcrossProcesses, InProcessChangesWakeWaitsThatHoldNamedObjects) {
  ScopedHandle named(CreateEventA(nullptr, FALSE, FALSE, Name("event").c_str()));
  ScopedHandle local(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(named.valid() && local.valid());
  ScopedHandle finished(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  DWORD result = 0;
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    const HANDLE set[] = {named.handle, local.handle};
    waiting = true;
    result = WaitForMultipleObjects(2, set, FALSE, kLong);
    SetEvent(finished.handle);
  });
  while (!waiting) std::this_thread::yield();
  Sleep(50);  // lets the waiter fall asleep; were it not asleep yet, the test would pass anyway
  ASSERT_TRUE(SetEvent(local.handle));
  // Its own time-out ends a wait that missed the set as well, so only an early end shows the wake-up.
  EXPECT_EQ(WaitForSingleObject(finished.handle, kLong / 2), WAIT_OBJECT_0) << "woken by the set";
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(named.handle, 0), WAIT_TIMEOUT);
}

TEST_F(NamedAcrossProcesses, AutoResetEventReleasesOneWaitingProcessPerSet) {
  const std::string name = Name("event");
  ScopedHandle event(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
  ASSERT_TRUE(event.valid());
  Child first("wait-event \"" + name + "\"");
  Child second("wait-event \"" + name + "\"");
  ASSERT_TRUE(first.started() && second.started());
  ASSERT_TRUE(SetEvent(event.handle));
  const HANDLE both[] = {first.process(), second.process()};
  const DWORD ended = WaitForMultipleObjects(2, both, FALSE, kLong);
  ASSERT_LT(ended, 2u);
  const Child& released = ended == 0 ? first : second;
  const Child& waiting = ended == 0 ? second : first;
  EXPECT_EQ(released.ExitCode(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(waiting.process(), kShort), WAIT_TIMEOUT)
      << "the other one still waits";
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(waiting.process(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(SetEvent(event.handle));
  EXPECT_EQ(waiting.ExitCode(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_TIMEOUT) << "each set was taken once";
}

TEST_F(NamedAcrossProcesses, ManualResetEventSetByAnotherProcessReleasesEveryWaiter) {
  const std::string name = Name("event");
  ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_TRUE(event.valid());
  Child waiting("wait-event \"" + name + "\"");
  DWORD here = 0;
  std::thread waiter([&] { here = WaitForSingleObject(event.handle, kLong); });
  Child setter("set-event \"" + name + "\"");
  EXPECT_EQ(setter.ExitCode(), 0u);
  waiter.join();
  EXPECT_EQ(here, WAIT_OBJECT_0) << "a waiter in this process";
  EXPECT_EQ(waiting.ExitCode(), WAIT_OBJECT_0) << "a waiter in another process";
  EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_OBJECT_0) << "still set";
}

TEST_F(NamedAcrossProcesses, ObjectsOfDeadProcessesAreCleanedUp) {
  const std::string name = Name("event");
  {
    ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    Child holder("hold-event \"" + name + "\"");
    ASSERT_EQ(WaitForSingleObject(event.handle, kLong), WAIT_OBJECT_0)
        << "the child opened and set it";
    CloseHandle(event.handle);
    event.handle = nullptr;
    ScopedHandle stillThere(OpenEventA(SYNCHRONIZE, FALSE, name.c_str()));
    EXPECT_TRUE(stillThere.valid()) << "the child holds it";
  }  // the child is killed here, its handle still open
  EXPECT_FALSE(OpenEventA(SYNCHRONIZE, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ScopedHandle fresh(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), 0u) << "a new object";
  EXPECT_EQ(WaitForSingleObject(fresh.handle, 0), WAIT_TIMEOUT) << "with its own state";
}

TEST_F(NamedAcrossProcesses, SemaphoreCountIsSharedAndKindsShareTheNamespace) {
  const std::string name = Name("semaphore");
  ScopedHandle semaphore(CreateSemaphoreA(nullptr, 0, 2, name.c_str()));
  ScopedHandle again(CreateSemaphoreA(nullptr, 2, 2, name.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(again.handle, 0), WAIT_TIMEOUT) << "the first create's count";
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(semaphore.handle, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(again.handle, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(WaitForSingleObject(again.handle, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CreateEventA(nullptr, FALSE, FALSE, std::string(300, 'n').c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
