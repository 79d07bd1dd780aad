// Processes: command lines, exit codes, termination, inherited handles and mappings, enumeration,
// OpenProcess and ShellExecute.
#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/file_mapping.h"
#include "platform/os/last_error.h"
#include "platform/os/shell_execute.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/temp_folder.h"
#include "platform/os/time.h"

namespace {

using platform::testing::Child;
using platform::testing::kLong;
using platform::testing::kShort;
using platform::testing::ScopedEnv;
using platform::testing::ScopedHandle;
using Args = std::vector<std::string>;

// Starts real processes, mostly a helper program told by its arguments what to do, and checks what
// returns through exit codes, files, events and shared memory. A test first creates the objects
// the child will look for, then starts it, waits for its end and compares the code or the record
// it wrote. Waits use kLong for something that must happen and kShort to show that something has
// not happened yet. The tests of opening documents extend this fixture with a fake xdg-open and an
// event that tells when its record is complete.
class ProcessTest : public platform::testing::TempFolderTest {
 protected:
  // The record of write-args (or the fake xdg-open): its arguments, then "cwd=..." and "env=...".
  Args ReadRecord(const std::string& path) {
    const std::string text = Read(path);
    Args fields;
    // Every field, the last one included, must end in a NUL, because the next start is taken from
    // the position found. Empty fields are kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b".
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\0', start);
      fields.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return fields;
  }

  static bool Contains(const std::vector<DWORD>& pids, DWORD pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
  }

  // The handle as a number for the child's command line; an inherited handle has the same value
  // there.
  static std::string Value(HANDLE handle) {
    return std::to_string(platform::HandleToToken(handle));
  }
};

// Splits text only; no process is started. Quotes may open and close inside an argument, so a"b
// c"d becomes the one argument ab cd. An empty pair of quotes is an argument, an empty line has
// none, and a quote left open runs to the end of the line.
TEST(SplitCommandLine, FollowsWindowsRules) {
  struct Case {
    const char* line;
    Args expected;
  };
  // Backslashes count only in front of a quote. Two of them give one backslash and the quote still
  // opens or closes; three give one backslash and a literal quote; without a quote after them they
  // all stay. Shell characters such as $( and ; have no meaning.
  const Case kCases[] = {
      {R"(prog a b)", {"prog", "a", "b"}},
      {"  prog \t a  ", {"prog", "a"}},
      {"", {}},
      {R"("C:\Program Files\x.exe" arg)", {R"(C:\Program Files\x.exe)", "arg"}},
      {R"(C:\dir\prog.exe "a b" c)", {R"(C:\dir\prog.exe)", "a b", "c"}},
      {R"(p "")", {"p", ""}},
      {R"(p "" "")", {"p", "", ""}},
      {R"(p a"b c"d)", {"p", "ab cd"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p a\\b\ c)", {"p", R"(a\\b\)", "c"}},
      {R"(p "end\\")", {"p", R"(end\)"}},
      // "" inside quotes: a literal '"' that ends the quoting, so the next '"' opens it again
      // (the C runtime since 2008 stays quoted there and would split off "c").
      {R"(p "a""b" c)", {"p", R"(a"b c)"}},
      {R"(p "a"""b c")", {"p", R"(a"b c)"}},
      {R"(p "a"" b)", {"p", R"(a")", "b"}},
      {R"("unclosed program)", {"unclosed program"}},
      {R"(p "unclosed arg)", {"p", "unclosed arg"}},
      {R"(p $(rm -rf x) ;|&)", {"p", "$(rm", "-rf", "x)", ";|&"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.expected);
  }
}

TEST_F(ProcessTest, ExitCodesReachTheParentWhole) {
  struct Case {
    const char* arguments;
    DWORD expected;
  };
  // "exit" takes its code in hexadecimal and all 32 bits must arrive. "return" ends with a plain
  // exit status, so 300, which is 256 + 44, arrives as 44.
  const Case kCases[] = {
      {"exit 21000001", 0x21000001u},
      {"exit FFFFFFFF", 0xFFFFFFFFu},
      {"exit 0", 0u},
      {"return 7", 7u},
      {"return 300", 300u & 0xFFu},  // a plain exit status has 8 bits
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments);
    Child child(c.arguments);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.ExitCode(), c.expected);
    // The process has ended by now, so a wait of 0 is enough to see the thread handle signalled
    // too.
    EXPECT_EQ(WaitForSingleObject(child.thread(), 0), WAIT_OBJECT_0)
        << "the primary thread ended with it";
  }
}

TEST_F(ProcessTest, StillActiveUntilTheChildEnds) {
  const std::string name = "qemtest still active";
  // Created before the child starts, because the child looks it up by name. Manual reset keeps it
  // set even if the child waits later.
  ScopedHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  Child child("wait-event \"" + name + "\"");
  ASSERT_TRUE(child.started());
  EXPECT_EQ(WaitForSingleObject(child.process(), kShort), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.process(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(SetEvent(event.handle));
  // The child returns the result of its wait as its exit code, so this value also shows that it
  // saw the event.
  EXPECT_EQ(child.ExitCode(), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE) << "this process";
}

TEST_F(ProcessTest, TerminateProcessEndsItWithTheGivenCode) {
  Child child("sleep");
  ASSERT_TRUE(child.started());
  // A process ended from outside supplies no code itself, so the value passed here is the one to
  // be reported, with all its 32 bits.
  ASSERT_TRUE(TerminateProcess(child.process(), 0xC0DE0001u));
  EXPECT_EQ(child.ExitCode(), 0xC0DE0001u);
  EXPECT_FALSE(TerminateProcess(child.process(), 1)) << "it has ended";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(child.process(), &code));
  EXPECT_EQ(code, 0xC0DE0001u) << "unchanged by the refused call";
}

TEST_F(ProcessTest, ArgumentsFolderAndEnvironmentReachTheChildWithoutAShell) {
  const std::string record = Path("args.bin");
  // After the record's path come the hard cases: a blank inside quotes, an escaped quote, an empty
  // argument and a command substitution. Single quotes do not group under Windows rules, so 'x y'
  // becomes two arguments, and the star is not expanded to file names.
  std::string line = "qemoschild.exe write-args \"" + record + "\" \"a b\" c\\\"d \"\" \"$(touch " +
                     Path("pwned") + ")\" 'x y' *";
  // Entries end in a NUL and the block in one more; the second comes from the string literal
  // itself.
  const char environment[] = "QEM_TEST_VALUE=from the block\0OTHER=1\0";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // With no application name the program is taken from the first word of the line, which has to be
  // writable memory.
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                             const_cast<char*>(environment), m_folder.c_str(), &startup, &info))
      << GetLastError();
  // Both handles belong to the caller, who has to close each of them.
  ScopedHandle process(info.hProcess), thread(info.hThread);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, kLong), WAIT_OBJECT_0);
  // The record leaves out the program, the command and the record's own path, and ends with the
  // folder and the variable the child saw.
  const Args expected = {"a b",
                         "c\"d",
                         "",
                         "$(touch " + Path("pwned") + ")",
                         "'x",
                         "y'",
                         "*",
                         "cwd=" + std::filesystem::canonical(m_folder).string(),
                         "env=from the block"};
  EXPECT_EQ(ReadRecord(record), expected);
  // The file would exist if a shell had run the substitution.
  EXPECT_FALSE(Exists(Path("pwned")));
}

TEST_F(ProcessTest, StartFailuresAreReported) {
  struct Case {
    const char* name;
    std::string application;  // empty: none
    std::string line;
    DWORD flags;
    DWORD error;
  };
  Write(Path("not-a-program"), "text");
  // Without the execute bit the file is found but cannot be started, which must be told apart from
  // a missing program.
  chmod(Path("not-a-program").c_str(), 0644);
  // An unknown bare name is a missing file, while a path whose folder does not exist is a missing
  // path. Suspended creation is refused outright, not carried out as a normal start.
  const Case kCases[] = {
      {"unknown program", "", "qemtest-no-such-program.exe", 0, ERROR_FILE_NOT_FOUND},
      {"missing path", "", Path("missing/prog"), 0, ERROR_PATH_NOT_FOUND},
      {"not executable", Path("not-a-program"), "x", 0, ERROR_ACCESS_DENIED},
      {"empty command line", "", "", 0, ERROR_INVALID_PARAMETER},
      {"suspended", "", "qemoschild.exe exit 0", CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A copy, because the call wants a writable line and the table is const.
    std::string line = c.line;
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessA(c.application.empty() ? nullptr : c.application.c_str(),
                                line.data(), nullptr, nullptr, FALSE, c.flags, nullptr, nullptr,
                                nullptr, &info));
    EXPECT_EQ(GetLastError(), c.error);
  }
  DWORD pid = 0;
  SetLastError(0);
  platform::SpawnOptions options;
  // A missing working directory has an error of its own, so it is not mistaken for a missing
  // program.
  options.currentDirectory = Path("missing");
  EXPECT_FALSE(platform::SpawnProcess({"qemoschild", "exit", "0"}, options, &pid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(ProcessTest, InheritableHandlesReachTheChildAtTheirValues) {
  // The last member is bInheritHandle; the private mapping below is made without these attributes
  // and stays with this process.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ScopedHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0, 8192, nullptr));
  ScopedHandle privateMapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, nullptr));
  ASSERT_TRUE(mapping.valid() && privateMapping.valid());
  // Both mappings get the same text, so the private one can fail in the child only because of its
  // handle. The text outlasts the view, as the mapping handle stays open.
  for (HANDLE h : {mapping.handle, privateMapping.handle}) {
    void* view = MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_TRUE(view);
    std::strcpy(static_cast<char*>(view), "bytes from the parent");
    EXPECT_TRUE(UnmapViewOfFile(view));
  }
  Write(Path("data.txt"), "file content");
  ScopedHandle file(CreateFileA(Path("data.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());

  struct Case {
    const char* name;
    std::string arguments;
    BOOL inherit;
    DWORD expected;
  };
  // Two conditions must hold: the handle was created inheritable and the child was started with
  // inheritance on. The second and third rows each drop one of them, and the child finds an
  // invalid handle. It reports a failed call as 0x100 plus the error, which keeps failures apart
  // from 0.
  const Case kCases[] = {
      {"mapping", "read-mapping " + Value(mapping.handle) + " \"bytes from the parent\"", TRUE, 0},
      {"mapping without bInheritHandles", "read-mapping " + Value(mapping.handle) + " x", FALSE,
       0x100u + ERROR_INVALID_HANDLE},
      {"mapping that is not inheritable", "read-mapping " + Value(privateMapping.handle) + " x",
       TRUE, 0x100u + ERROR_INVALID_HANDLE},
      {"file", "read-file " + Value(file.handle) + " \"file content\"", TRUE, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Child child(c.arguments, c.inherit);
    EXPECT_EQ(child.ExitCode(), c.expected);
  }
}

// A child started with files for its standard descriptors and closeOtherDescriptors reads and
// writes those files and holds none of the parent's other descriptors (one left inheritable by
// mistake included); the exit pipe still reports its end.
TEST_F(ProcessTest, ChildWithOwnFilesKeepsNoDescriptorOfTheParent) {
  Write(Path("in.txt"), "from the file\n");
  // Text written beforehand shows that the error file is appended to and not emptied.
  Write(Path("err.log"), "before\n");
  // Far above the numbers the child's shell uses itself.
  const int opened = open(Path("leaked.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(opened, 0);
  // F_DUPFD returns the lowest free descriptor from 50 up, without the close-on-exec flag. It
  // would therefore survive into the child unless the start closes it.
  const int leaked = fcntl(opened, F_DUPFD, 50);
  close(opened);
  ASSERT_GE(leaked, 50);
  platform::SpawnOptions options;
  options.standardInputFile = Path("in.txt");
  options.standardOutputFile = Path("out.txt");
  options.standardErrorFile = Path("err.log");
  options.closeOtherDescriptors = true;
  ScopedHandle process(platform::SpawnProcess(
      {"/bin/sh", "-c", "read line; echo \"$line\"; for f in /proc/$$/fd/*; do echo ${f##*/}; done; echo err >&2"},
      options));
  ASSERT_TRUE(process.valid()) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(process.handle, kLong), WAIT_OBJECT_0);
  // Closed only now, so it was open in this process throughout the child's start and run.
  close(leaked);
  const std::string out = Read(Path("out.txt"));
  // The shell lists its own descriptors: the three standard ones and the 3 it opens to read the
  // folder while expanding the pattern.
  EXPECT_EQ(out.rfind("from the file\n0\n1\n2\n3\n", 0), 0u) << out;
  // The line breaks on both sides keep a number such as 50 from matching inside a longer one.
  EXPECT_EQ(out.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << out;
  EXPECT_EQ(Read(Path("err.log")), "before\nerr\n");
  // If a standard file cannot be opened the start fails; the child does not run without it.
  options.standardOutputFile = Path("missing/out.txt");
  EXPECT_FALSE(platform::SpawnProcess({"/bin/sh", "-c", "exit 0"}, options));
}

TEST_F(ProcessTest, NamedMappingsAreSharedInTheSession) {
  const char* kName = "qemtest shared mapping";
  // Shows that no mapping of this name is left from elsewhere, which would spoil the create below.
  EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, kName));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ScopedHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, kName));
  ASSERT_TRUE(mapping.valid());
  // The failed open left an error behind, so creating a new object has to reset it to 0 for
  // callers who test for ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), 0u);
  auto* view = static_cast<char*>(MapViewOfFile(mapping.handle, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_TRUE(view);

  Child writer(std::string("write-mapping \"") + kName + "\" \"from the child\"");
  EXPECT_EQ(writer.ExitCode(), 0u);
  // The view was mapped before the child wrote, so the text can only have come through shared
  // memory.
  EXPECT_STREQ(view, "from the child");

  // Asks for 1 MiB under a name that already has 4096 bytes. The call gives a handle to the
  // existing object and the requested size is ignored, which is why a view of 8192 bytes fails
  // below.
  ScopedHandle again(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1 << 20, kName));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* second = static_cast<char*>(MapViewOfFile(again.handle, FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(second);
  EXPECT_STREQ(second, "from the child") << "the same memory";
  EXPECT_FALSE(MapViewOfFile(again.handle, FILE_MAP_READ, 0, 0, 8192)) << "its first size stays";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(UnmapViewOfFile(second));
  EXPECT_TRUE(UnmapViewOfFile(view));
  // An address that has been unmapped is no longer known, so a second call is refused.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

  ScopedHandle readOnly(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr));
  // The protection given at creation limits the views: a read-only mapping cannot be mapped for
  // writing.
  EXPECT_FALSE(MapViewOfFile(readOnly.handle, FILE_MAP_WRITE, 0, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ScopedHandle event(CreateEventA(nullptr, FALSE, FALSE, "qemtest event name"));
  EXPECT_FALSE(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                  "qemtest event name"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE))
      << "one namespace with the sync objects";
}

TEST_F(ProcessTest, EnumerationFindsTheChildByItsProgramName) {
  Child child("sleep");
  ASSERT_TRUE(child.started());
  // The helper runs as "qemoschild", so the .exe ending is left out of the comparison. Passing
  // false lets a different letter case match, and the name one letter short shows that the whole
  // name counts.
  EXPECT_TRUE(Contains(platform::FindProcesses("qemoschild.exe", true), child.pid()));
  EXPECT_TRUE(Contains(platform::FindProcesses("QEMOSCHILD.EXE", false), child.pid()));
  EXPECT_FALSE(Contains(platform::FindProcesses("qemoschil.exe", true), child.pid()));

  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  ASSERT_TRUE(snapshot.valid());
  PROCESSENTRY32 entry{};
  // The caller must fill in the structure's size; one byte too few is refused before any entry is
  // given.
  entry.dwSize = sizeof entry - 1;
  EXPECT_FALSE(Process32First(snapshot.handle, &entry));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32First(snapshot.handle, &entry); more;
       more = Process32Next(snapshot.handle, &entry)) {
    // The loop goes on to the end of the snapshot even after a match, because ERROR_NO_MORE_FILES
    // is checked after it.
    if (entry.th32ProcessID != child.pid()) continue;
    found = true;
    EXPECT_STREQ(entry.szExeFile, "qemoschild");
    EXPECT_EQ(entry.th32ParentProcessID, GetCurrentProcessId());
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(found);

  std::vector<DWORD> pids(65536);
  DWORD bytes = 0;
  ASSERT_TRUE(EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes));
  // The call reports bytes, not entries: 800 bytes are 200 process ids.
  pids.resize(bytes / sizeof(DWORD));
  EXPECT_TRUE(Contains(pids, child.pid()));
  char name[MAX_PATH] = {};
  EXPECT_EQ(GetModuleBaseNameA(child.process(), nullptr, name, sizeof name),
            std::strlen("qemoschild"));
  EXPECT_STREQ(name, "qemoschild");

  ASSERT_TRUE(TerminateProcess(child.process(), 1));
  // The process must be seen to end before the next listing, as termination need not be complete
  // when the call returns.
  ASSERT_EQ(WaitForSingleObject(child.process(), kLong), WAIT_OBJECT_0);
  EXPECT_FALSE(Contains(platform::FindProcesses("qemoschild", true), child.pid()))
      << "ended processes drop out";
}

// A process this one did not start through the platform: its pidfd still tells when it ends.
TEST_F(ProcessTest, OpenProcessWatchesAndEndsAnyProcess) {
  // A bare fork, so the platform layer has no record of this process and must find it by its id.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The child only sleeps, and would leave through _exit: it must not run on into the test code
    // or the exit handlers copied from the parent.
    pause();
    _exit(0);
  }
  HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE,
                              static_cast<DWORD>(other));
  ASSERT_TRUE(opened);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateProcess(opened, 5));
  EXPECT_EQ(WaitForSingleObject(opened, kLong), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(opened, &code));
  // The process died of a signal and has no exit code of its own; the 5 is the value given to
  // TerminateProcess.
  EXPECT_EQ(code, 5u);
  int status = 0;
  // This process is the real parent and has to collect the child. That waitpid still succeeds
  // shows that the calls on the handle did not collect it first.
  EXPECT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  CloseHandle(opened);
  EXPECT_FALSE(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0u))
      << "above any pid_max: no such process";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  Child child("sleep");
  // A second, separate handle to a child that the platform started; the end comes through one
  // handle and is read through the other.
  ScopedHandle same(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, child.pid()));
  ASSERT_TRUE(same.valid());
  ASSERT_TRUE(TerminateProcess(child.process(), 0x1234));
  EXPECT_EQ(WaitForSingleObject(same.handle, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(same.handle, &code));
  EXPECT_EQ(code, 0x1234u) << "our child's handle from OpenProcess knows the code";
}

// Links the helper program into the fixture's bin folder under the name xdg-open and owns the
// event that reports a finished record. The folder is not on PATH by itself: each test sets PATH
// to decide which xdg-open, if any, can be found.
class ShellExecuteTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    std::filesystem::create_directories(Path("bin"));
    std::filesystem::create_symlink(platform::testing::HelperPath(), Path("bin/xdg-open"));
    // Auto reset, so a successful wait uses up the signal and the next case waits for its own.
    m_done.handle = CreateEventA(nullptr, FALSE, FALSE, kDoneEvent);
  }

  void TearDown() override {
    CloseHandle(m_done.handle);
    // Cleared after the explicit close, so the ScopedHandle no longer refers to a closed handle.
    m_done.handle = nullptr;
    ProcessTest::TearDown();
  }

  // Waits for the fake xdg-open (or the helper) to signal that it wrote its record.
  bool Done() { return WaitForSingleObject(m_done.handle, kLong) == WAIT_OBJECT_0; }

  static constexpr const char* kDoneEvent = "qemtest shell execute done";
  ScopedHandle m_done{nullptr};
};

TEST_F(ShellExecuteTest, DocumentsOpenThroughXdgOpenAndProgramsStartDirectly) {
  const std::string record = Path("record.bin");
  const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
  // The fake's folder comes first, so it is found before a real xdg-open further along.
  ScopedEnv searchPath("PATH", (Path("bin") + ":" + path).c_str());
  // An opened document brings no arguments for the helper, so the event's name and the record's
  // path travel in the environment.
  ScopedEnv done("QEM_TEST_DONE_EVENT", kDoneEvent);
  ScopedEnv recordPath("QEM_TEST_XDG_RECORD", record.c_str());
  // Blanks, quotes and a command substitution in the name show that it is passed on as one
  // argument, with no shell in between.
  const std::string document = "report $(touch pwned) 'q'.pdf";
  Write(Path(document), "%PDF");
  chmod(Path(document).c_str(), 0755);  // as on FAT media: still a document

  const std::string cwd = "cwd=" + std::filesystem::canonical(m_folder).string();
  struct Case {
    const char* name;
    const char* operation;
    std::string file;
    std::string parameters;  // empty: none
    Args expected;
  };
  // A relative document is looked up in the folder passed to the call and handed over as a full
  // path, while an address is passed on unchanged. The last row starts the helper directly with
  // its own arguments, and xdg-open plays no part.
  const Case kCases[] = {
      {"document by relative name", "open", document, "", {Path(document), cwd, "env=(unset)"}},
      {"document by path, no verb",
       nullptr,
       Path(document),
       "",
       {Path(document), cwd, "env=(unset)"}},
      {"address",
       "open",
       "https://example.invalid/a b?c=$(d)",
       "",
       {"https://example.invalid/a b?c=$(d)", cwd, "env=(unset)"}},
      {"program",
       "open",
       "qemoschild.exe",
       "write-args \"" + record + "\" \"a b\" $(x)",
       {"a b", "$(x)", cwd, "env=(unset)"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's record, which might otherwise be taken for this one's.
    std::filesystem::remove(record);
    const auto result = reinterpret_cast<std::uintptr_t>(ShellExecuteA(
        nullptr, c.operation, c.file.c_str(), c.parameters.empty() ? nullptr : c.parameters.c_str(),
        m_folder.c_str(), SW_SHOWNORMAL));
    // ShellExecute's answer is a number in the shape of a handle: above 32 is success, anything
    // else an error code.
    EXPECT_GT(result, 32u);
    // The call returns no process to wait for, so the event is the only sign that the record can
    // be read.
    ASSERT_TRUE(Done());
    EXPECT_EQ(ReadRecord(record), c.expected);
  }
  EXPECT_FALSE(Exists(Path("pwned")));
}

// Whether anything opened: xdg-open's own answer when it ends within the wait, 0 while it still
// runs (a browser kept in the foreground), -1 without any xdg-open.
TEST_F(ShellExecuteTest, OpeningAndWaitingAnswersWhatXdgOpenSaid) {
  struct Case {
    const char* name;
    const char* script;  // null: no xdg-open
    int expected;
  };
  const Case kCases[] = {
      {"opened", "exit 0", 0},
      {"no browser", "echo 'xdg-open: no method available' >&2; exit 3", 3},
      {"the browser failed", "exit 4", 4},
      {"a browser still running", "sleep 5", 0},
      {"no xdg-open installed", nullptr, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row's index names its folder, handler-0 to handler-4, so the last case cannot find a
    // script written for an earlier one.
    const std::string bin = Path(std::string("handler-") + std::to_string(&c - kCases));
    std::filesystem::create_directories(bin);
    if (c.script) {
      Write(bin + "/xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
      chmod((bin + "/xdg-open").c_str(), 0755);
    }
    // The system's folders only where the script needs them: they may hold a real xdg-open.
    ScopedEnv searchPath("PATH", (c.script ? bin + ":/usr/bin:/bin" : bin).c_str());
    // The wait of 2000 ms is shorter than the script's sleep of 5 seconds, so that case is
    // answered while the script still runs.
    EXPECT_EQ(platform::OpenWithDesktopHandler(Path("page.html"), 2000), c.expected);
  }
}

TEST_F(ShellExecuteTest, FailuresAnswerSmallValues) {
  ScopedEnv searchPath("PATH", Path("empty").c_str());  // no xdg-open anywhere
  Write(Path("doc.txt"), "x");
  struct Case {
    const char* name;
    const char* operation;
    std::string file;
    std::uintptr_t expected;
  };
  // A missing file and a missing folder keep separate codes. The last two rows name an existing
  // document, so what fails there is the verb or the search for a handler, and both give the same
  // answer.
  const Case kCases[] = {
      {"missing document", "open", Path("missing.txt"), SE_ERR_FNF},
      {"missing folder", "open", Path("missing/doc.txt"), SE_ERR_PNF},
      {"missing program", "open", "qemtest-no-such-program.exe", SE_ERR_FNF},
      {"unknown verb", "print", Path("doc.txt"), SE_ERR_NOASSOC},
      {"no handler installed", "open", Path("doc.txt"), SE_ERR_NOASSOC},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(
                  ShellExecuteA(nullptr, c.operation, c.file.c_str(), nullptr, nullptr, 1)),
              c.expected);
  }
}

// Whether the process's signal disposition ignores SIGTERM (the SigIgn mask of /proc/<pid>/status).
bool IgnoresSigterm(DWORD pid) {
  // If the process is gone the file does not open, the loop reads nothing and the answer is false.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The mask is hexadecimal with signal n at bit n - 1. SIGTERM is 15, so a mask of 0x4000 shifted
  // right by 14 gives 1.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigIgn:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1u;
  return false;
}

TEST_F(ProcessTest, EndProcessTermsThenKillsAfterTheGrace) {
  struct Case {
    const char* mode;
    DWORD grace;
    bool needsKill;
  };
  // The plain sleeper gets a long grace, so an early end must be SIGTERM's doing. The other
  // ignores that signal and has to use up its 300 ms before it is killed.
  const Case kCases[] = {{"sleep", kLong, false}, {"sleep-ignoring-term", 300, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    Child child(c.mode);
    ASSERT_TRUE(child.started());
    // The image listing names the running file, so callers can tell which copy runs. Waited for
    // past the exec and, for the child that ignores SIGTERM, until it does (a sanitized child
    // takes a few hundred milliseconds to get there).
    std::vector<platform::ProcessImage> images;
    // Kept outside the loop with the list it points into. Every new listing invalidates it, so it
    // is looked up again each time.
    auto it = images.end();
    // Up to 500 tries with 10 ms after each, about five seconds in all.
    for (int tries = 0; tries < 500; ++tries, Sleep(10)) {
      images = platform::ListProcessImages();
      it = std::find_if(images.begin(), images.end(), [&](const platform::ProcessImage& image) {
        return image.processId == child.pid();
      });
      // Between fork and exec the child still shows this test program's path, so finding its id
      // alone is not enough. Ending the second child before it ignores SIGTERM would make the
      // signal work and the grace check fail.
      if (it != images.end() && it->path == platform::testing::HelperPath() &&
          (!c.needsKill || IgnoresSigterm(child.pid())))
        break;
    }
    ASSERT_NE(it, images.end());
    EXPECT_EQ(it->path, platform::testing::HelperPath());
    EXPECT_EQ(it->uid, geteuid());
    const DWORD start = GetTickCount();
    EXPECT_TRUE(platform::EndProcess(child.pid(), c.grace));
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    const DWORD took = GetTickCount() - start;
    // EndProcess has to return only once the process is gone, so no further wait is made here.
    EXPECT_TRUE(platform::ProcessHasEnded(child.pid()));
    if (c.needsKill) {
      EXPECT_GE(took, c.grace) << "SIGKILL only after the grace period";
    } else {
      EXPECT_LT(took, 5000u) << "SIGTERM alone ends it";
    }
    // SIGTERM reports 128 + 15; SIGKILL 128 + 9.
    EXPECT_EQ(child.ExitCode(), c.needsKill ? 137u : 143u);
  }
  // Process id 0 must be refused: to kill it means the caller's whole process group, this test
  // included.
  EXPECT_FALSE(platform::EndProcess(0, 10));
}

}  // namespace
