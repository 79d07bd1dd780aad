// Tree removal as root does it: links stay unfollowed, other owners' entries stay; owners and modes.
#include "platform/os/tree_removal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os/ownership.h"
#include "platform/os/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// MakeTree puts the outside folder next to the tree and not in it, so both links lead out of what
// gets removed, and following either could show as the loss of outside/kept.
class TreeRemovalTest : public platform::testing::TempFolderTest {
 protected:
  // tree/{a, sub/{b, deeper/c}, escape -> outside, sub/file-link -> outside/kept}
  void MakeTree() {
    fs::create_directories(Path("tree/sub/deeper"));
    fs::create_directories(Path("outside"));
    Write(Path("tree/a"), "a");
    Write(Path("tree/sub/b"), "b");
    Write(Path("tree/sub/deeper/c"), "c");
    Write(Path("outside/kept"), "kept");
    fs::create_directory_symlink(Path("outside"), Path("tree/escape"));
    fs::create_symlink(Path("outside/kept"), Path("tree/sub/file-link"));
  }
};

TEST_F(TreeRemovalTest, RemovesTheTreeAndNeverFollowsALink) {
  MakeTree();
  EXPECT_TRUE(platform::RemoveTreeNoFollow(Path("tree")));
  // Looks at the entry itself; a plain exists() follows links and would take a leftover dangling
  // link for a removed one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree"))));
  EXPECT_EQ(Read(Path("outside/kept")), "kept");
  // A link given as the path goes as a link.
  fs::create_directory_symlink(Path("outside"), Path("link"));
  // The trailing slash would normally make a path lookup go through the link to its folder; the
  // link must still be what is removed.
  EXPECT_TRUE(platform::RemoveTreeNoFollow(Path("link/")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("link"))));
  EXPECT_TRUE(fs::exists(Path("outside/kept")));
  // Missing is no failure; the root and empty paths are refused.
  EXPECT_TRUE(platform::RemoveTreeNoFollow(Path("missing/deeper")));
  EXPECT_FALSE(platform::RemoveTreeNoFollow("/"));
  EXPECT_FALSE(platform::RemoveTreeNoFollow(""));
}

TEST_F(TreeRemovalTest, RemovesOnlyWhatTheOwnerOwns) {
  if (!platform::IsAdministrator()) GTEST_SKIP() << "needs root to give files to another user";
  MakeTree();
  constexpr unsigned kOther = 65534;
  // Changes the owner of just this one file, so everything else in the tree still belongs to the
  // user running the test.
  ASSERT_EQ(lchown(Path("tree/sub/b").c_str(), kOther, kOther), 0);
  // The kept file leaves sub and tree not empty, so both stay and the result is false, yet the
  // removal carries on with the other entries.
  EXPECT_FALSE(platform::RemoveTreeNoFollow(Path("tree"), geteuid()));
  EXPECT_TRUE(fs::exists(Path("tree/sub/b"))) << "another user's file stays, with its folders";
  EXPECT_FALSE(fs::exists(Path("tree/a")));
  EXPECT_FALSE(fs::exists(Path("tree/sub/deeper")));
  EXPECT_EQ(platform::FileOwner(Path("tree/sub/b")), kOther);
  // Without an owner given nothing is held back, so the other user's file goes too.
  EXPECT_TRUE(platform::RemoveTreeNoFollow(Path("tree")));
}

TEST_F(TreeRemovalTest, MachineOwnedMeansRootAndTheGivenMode) {
  Write(Path("settings.ini"), "[x]");
  ASSERT_TRUE(platform::MakeMachineOwned(Path("settings.ini"), 0644));
  // The four flags spell out 0644; the mask drops the file type, so only permission bits are
  // compared.
  EXPECT_EQ(fs::status(Path("settings.ini")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(platform::FileOwner(Path("settings.ini")), geteuid())
      << "root's, when the test runs as root";
  EXPECT_FALSE(platform::MakeMachineOwned(Path("missing"), 0755));
  fs::create_symlink(Path("settings.ini"), Path("link"));
  // Mode 0777 differs from the 0644 set above, and the refusal covers the link as well as the file
  // it names.
  EXPECT_FALSE(platform::MakeMachineOwned(Path("link"), 0777)) << "a link is left alone";
  EXPECT_EQ(platform::IsAdministrator(), geteuid() == 0);
}

}  // namespace
