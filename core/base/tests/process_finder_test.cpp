// CqemProcessFinder against real processes: a program of a name of its own, started in
// this session and in another one.
#include "core/base/process_finder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "testing/files.h"

namespace {

// A copy of sleep(1) under the given program name, running until the test ends.
class NamedSleeper {
 public:
  // Each copy in a folder of its own: a running program's file cannot be overwritten.
  NamedSleeper(const qem::testing::TempFolder& folder, const std::string& subFolder,
               const std::string& name, const std::string& runtimeDir) {
    std::filesystem::create_directories(folder.path() / subFolder);
    const std::string path = (folder.path() / subFolder / name).string();
    std::filesystem::copy_file("/bin/sleep", path,
                               std::filesystem::copy_options::overwrite_existing);
    platform::SpawnOptions options;
    if (!runtimeDir.empty()) options.environment.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    m_process = platform::SpawnProcess({path, "30"}, options, &m_pid);
    // The copy's image must be in /proc before a look-up can see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~NamedSleeper() {
    platform::EndProcess(m_pid, 100);
    if (m_process) CloseHandle(m_process);
  }
  DWORD Pid() const { return m_pid; }

 private:
  HANDLE m_process = nullptr;
  DWORD m_pid = 0;
};

TEST(ProcessFinder, FindsByWindowsNameAndSessionOnlyForOurs) {
  // A program name no other test program runs (both builds of this test run at once).
  const std::string name = "qemProbe" + std::to_string(getpid());
  const std::string windowsName = name + ".exe";
  std::string shouted = windowsName;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  const CqemProcessFinder finder;
  DWORD pid = 0xABCD;
  EXPECT_EQ(finder.Find(windowsName.c_str(), pid), 0u);
  EXPECT_EQ(pid, 0xABCDu) << "untouched when nothing runs";

  qem::testing::TempFolder folder("finder");
  const NamedSleeper other(folder, "a", name, folder.File("other-session"));
  EXPECT_EQ(finder.Find(shouted.c_str(), pid), 1u) << "file names compare without case";
  EXPECT_EQ(pid, other.Pid());
  EXPECT_EQ(finder.FindInSession(windowsName.c_str(), pid), 0u)
      << "another session's program is none of ours";

  const char* own = std::getenv("XDG_RUNTIME_DIR");
  const NamedSleeper ours(folder, "b", name, own ? own : "");
  pid = 0;
  EXPECT_EQ(finder.FindInSession(windowsName.c_str(), pid), 1u);
  EXPECT_EQ(pid, ours.Pid());
  EXPECT_EQ(finder.Find((name + "x.exe").c_str(), pid), 0u);
}

TEST(ProcessFinder, TheAccountAndTheInstallationFolderLimitTheLookUp) {
  const std::string name = "qemAcct" + std::to_string(getpid());
  const std::string windowsName = name + ".exe";
  qem::testing::TempFolder folder("account");
  const NamedSleeper here(folder, "installation", name, "");
  const NamedSleeper elsewhere(folder, "other", name, "");
  const CqemProcessFinder finder;
  const CqemString account = CqemProcessFinder::OwnAccountText();
  ASSERT_FALSE(account.IsEmpty());

  CqemString text;
  EXPECT_EQ(finder.GetAccountText(here.Pid(), CqemProcessFinder::kAccountWithDomain, text), 1u);
  EXPECT_STREQ(text.GetText(), account.GetText());
  EXPECT_EQ(finder.GetAccountText(0x7FFFFFF0u, CqemProcessFinder::kAccountWithDomain, text), 0u);
  EXPECT_TRUE(text.IsEmpty());

  const std::string installation = (folder.path() / "installation").string();
  struct Case {
    const char* name;
    const char* account;
    std::string folder;
    DWORD except;
    DWORD expected;  // 0: none found
  };
  const Case cases[] = {
      {"this folder", account.GetText(), installation, 0, here.Pid()},
      {"this folder, with a trailing separator", account.GetText(), installation + "/", 0, here.Pid()},
      {"this folder, its one process passed over", account.GetText(), installation, here.Pid(), 0},
      {"another account", "nobody@NOWHERE", installation, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD pid = 0;
    EXPECT_EQ(finder.FindForAccount(windowsName.c_str(), c.account, pid, c.folder, c.except),
              c.expected ? 1u : 0u);
    if (c.expected) {
      EXPECT_EQ(pid, c.expected);
    }
  }
  DWORD any = 0;
  EXPECT_EQ(finder.FindForAccount(windowsName.c_str(), account.GetText(), any), 1u)
      << "without a folder, either copy";

  const auto listed = finder.ListForAccount(account.GetText(), installation);
  std::string lowered = name;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().processId, here.Pid());
  EXPECT_EQ(listed.front().program, lowered);

  // Ended at once or after a grace time; another installation's copy keeps running.
  EXPECT_EQ(finder.Terminate(here.Pid(), 0), 1u);
  EXPECT_TRUE(platform::ProcessHasEnded(here.Pid()));
  EXPECT_FALSE(platform::ProcessHasEnded(elsewhere.Pid()));
  EXPECT_EQ(finder.Terminate(elsewhere.Pid(), 500), 1u);
  EXPECT_EQ(finder.Terminate(0, 0), 0u);
}

}  // namespace
