// The runtime folder admits nobody else: a folder made beforehand by another user, one open to
// others, or a link in its place is refused with a line naming it; a file planted there by
// another user is never opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Not a user of this machine: what another local user would be.
constexpr uid_t kOtherUser = 4242;

class RuntimeFolder : public platform::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The refusals are answers here, not the end of the test program.
    platform::SetRuntimeRefusalEndsProcess(false);
    const char* own = std::getenv("XDG_RUNTIME_DIR");
    m_saved = own ? own : "";
    setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
    fs::create_directories(Path("runtime"));
  }
  void TearDown() override {
    platform::SetRuntimeRefusalEndsProcess(true);
    setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
    TempFolderTest::TearDown();
  }
  std::string Folder() const { return Path("runtime/quillbox"); }

 private:
  std::string m_saved;
};

TEST_F(RuntimeFolder, OneMadeByThisUserIsPrivateAndUsed) {
  EXPECT_EQ(platform::RuntimeDir(), Folder() + "/");
  struct stat st {};
  ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const int fd = platform::OpenRuntimeFile("probe.tab", O_RDWR | O_CREAT);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close(fd);
}

TEST_F(RuntimeFolder, OneThatIsNotThisUsersOwnWithMode0700IsRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"made by another user",
       [](const std::string& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
         ASSERT_EQ(lchown(folder.c_str(), kOtherUser, kOtherUser), 0) << "the tests run as root";
       },
       "belongs to user 4242"},
      {"open to everyone",
       [](const std::string& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
       },
       "has mode 0777"},
      {"readable by the group",
       [](const std::string& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::replace);
       },
       "has mode 0750"},
      {"a link to a private folder",
       [this](const std::string& folder) {
         fs::create_directory(Path("elsewhere"));
         fs::permissions(Path("elsewhere"), fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(Path("elsewhere"), folder);
       },
       "is a link"},
      {"a plain file", [](const std::string& folder) { qem::testing::WriteWholeFile(folder, ""); },
       "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    fs::remove_all(Path("elsewhere"));
    c.make(Folder());
    ::testing::internal::CaptureStderr();
    SetLastError(0);
    const std::string answer = platform::RuntimeDir();
    const DWORD error = GetLastError();
    const int fd = platform::OpenRuntimeFile("windows-v1.tab", O_RDWR | O_CREAT);
    const int openError = errno;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, "");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(openError, EACCES);
    EXPECT_NE(said.find("quillbox: the runtime folder " + Folder() + "/ " + c.says), std::string::npos)
        << said;
    EXPECT_NE(said.find("refused"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(Folder() + "/windows-v1.tab")) << "nothing is put in a refused folder";
  }
  fs::remove_all(Folder());
}

TEST_F(RuntimeFolder, AFilePlantedByAnotherUserIsNeverOpened) {
  ASSERT_EQ(platform::RuntimeDir(), Folder() + "/");
  const std::string planted = Folder() + "/windows-v1.tab";
  qem::testing::WriteWholeFile(planted, std::string(64, '\0'));
  ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::OpenRuntimeFile("windows-v1.tab", O_RDWR | O_CREAT), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quillbox: " + planted + " belongs to user 4242: refused\n");
  // Nor a link planted in a file's place, even to a file of ours.
  qem::testing::WriteWholeFile(Path("ours.tab"), "");
  fs::create_symlink(Path("ours.tab"), Folder() + "/atoms-v1.tab");
  EXPECT_EQ(platform::OpenRuntimeFile("atoms-v1.tab", O_RDWR | O_CREAT), -1);
  fs::remove_all(Folder());
}

}  // namespace
