// FolderWatch: every kind of change under the watched folders moves the count, nothing else
// does, and folders it cannot vouch for answer 0.
#include "platform/os/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class FolderWatchTest : public platform::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(Path("top/sub"));
    Write(Path("top/a.crl"), "one");
    Write(Path("top/sub/b.cer"), "two");
    if (m_watch.Count({Path("top")}, 1) == 0) GTEST_SKIP() << "the test folder's file system is not watched";
  }

  std::uint64_t Count(int depth = 1) { return m_watch.Count({Path("top")}, depth); }

  platform::FolderWatch m_watch;
};

// A change made under the folder given.
struct WatchedChange {
  const char* name;
  std::function<void(const std::string&)> make;
};

void Put(const std::string& path, const std::string& content) { qem::testing::WriteWholeFile(path, content); }

TEST_F(FolderWatchTest, EveryChangeUnderTheFoldersMovesTheCount) {
  const WatchedChange changes[] = {
      {"a file rewritten", [](const std::string& top) { Put(top + "/a.crl", "newer"); }},
      {"a file added", [](const std::string& top) { Put(top + "/c.crl", "three"); }},
      {"a file removed", [](const std::string& top) { fs::remove(top + "/c.crl"); }},
      {"a file renamed", [](const std::string& top) { fs::rename(top + "/a.crl", top + "/d.crl"); }},
      {"a file's rights", [](const std::string& top) { chmod((top + "/d.crl").c_str(), 0600); }},
      {"a file of a sub-folder rewritten", [](const std::string& top) { Put(top + "/sub/b.cer", "2"); }},
      {"a sub-folder added", [](const std::string& top) { fs::create_directory(top + "/new"); }},
      {"a file in the added sub-folder", [](const std::string& top) { Put(top + "/new/e.cer", "e"); }},
      {"a sub-folder removed", [](const std::string& top) { fs::remove_all(top + "/new"); }},
  };
  std::uint64_t before = Count();
  EXPECT_EQ(Count(), before) << "nothing changed: the same count";
  for (const WatchedChange& change : changes) {
    SCOPED_TRACE(change.name);
    change.make(Path("top"));
    const std::uint64_t after = Count();
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_EQ(Count(), after) << "and it holds while nothing changes";
    before = after;
  }
  // Reading files changes nothing.
  EXPECT_EQ(Read(Path("top/sub/b.cer")), "2");
  EXPECT_EQ(Count(), before);
}

TEST_F(FolderWatchTest, AMissingFolderAppearingAndAReplacedParentCount) {
  const std::vector<std::string> missing{Path("top/later/deeper")};
  const std::uint64_t none = m_watch.Count(missing, 0);
  ASSERT_NE(none, 0u) << "watched through its nearest parent";
  fs::create_directories(Path("top/later/deeper"));
  const std::uint64_t made = m_watch.Count(missing, 0);
  EXPECT_NE(made, none);
  Write(Path("top/later/deeper/f.crl"), "f");
  EXPECT_NE(m_watch.Count(missing, 0), made) << "watched itself once it is there";

  // The path names another folder once its parent was renamed and made again.
  const std::vector<std::string> inner{Path("outer/inner")};
  fs::create_directories(Path("outer/inner"));
  const std::uint64_t first = m_watch.Count(inner, 0);
  ASSERT_NE(first, 0u);
  fs::rename(Path("outer"), Path("gone"));
  fs::create_directories(Path("outer/inner"));
  EXPECT_NE(m_watch.Count(inner, 0), first);
}

TEST_F(FolderWatchTest, FoldersItCannotVouchForAnswerZero) {
  // A file reached through a link, or with a second name elsewhere, changes unseen.
  fs::create_directories(Path("linked"));
  fs::create_symlink(Path("top/a.crl"), Path("linked/a.crl"));
  EXPECT_EQ(m_watch.Count({Path("linked")}, 0), 0u);
  fs::create_directories(Path("twice"));
  Write(Path("twice/x.crl"), "x");
  fs::create_hard_link(Path("twice/x.crl"), Path("x-elsewhere.crl"));
  EXPECT_EQ(m_watch.Count({Path("twice")}, 0), 0u);
  EXPECT_EQ(m_watch.Count({Path("top"), Path("twice")}, 1), 0u) << "one such folder spoils the set";
  // Another machine may change a network file system; /proc stands for one that is not a disk.
  EXPECT_EQ(m_watch.Count({"/proc/self"}, 0), 0u);
  EXPECT_EQ(m_watch.Count({""}, 0), 0u);
  EXPECT_NE(Count(), 0u) << "the watchable folders still are";
}

}  // namespace
