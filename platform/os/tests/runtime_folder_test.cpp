// The runtime folder admits nobody else: a folder made beforehand by another user, one open to
// others, or a link in its place is refused with a line naming it; a file planted there by
// another user is never opened.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::OpenRuntimeFile("atoms-v1.tab", O_RDWR | O_CREAT), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quillbox: " + Folder() + "/atoms-v1.tab is a link: refused\n");
  EXPECT_EQ(qem::testing::ReadWholeFile(Path("ours.tab")), "") << "the link is not followed";
  // A file missing is no refusal: nothing is said.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::OpenRuntimeFile("com-notice.starting", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  fs::remove_all(Folder());
}

// What a folder of ours holds is looked at on its first use: anything of another user, and any
// link, was put there to be used in place of ours, and refuses the folder before a file is used.
TEST_F(RuntimeFolder, AnEntryOfAnotherUserOrALinkIsRefusedAtTheFolderSFirstUse) {
  struct Case {
    const char* name;
    const char* entry;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a named-object table of another user", "named-objects.v1",
       [](const std::string& path) {
         qem::testing::WriteWholeFile(path, "");
         ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << "the tests run as root";
       },
       " belongs to user 4242: refused\n"},
      {"a class socket left by another user", "com-{57F4F7BA-D412-4C27-B7C7-0E67777A6D38}.sock",
       [](const std::string& path) {
         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         int folder = -1;  // the test's folder may lie deeper than a socket's path holds
         ASSERT_TRUE(platform::RuntimeSocketAddress(path, address, &folder));
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         if (folder >= 0) close(folder);
         close(fd);
         ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0);
       },
       " belongs to user 4242: refused\n"},
      {"a class lock linked to a file of ours", "com-classes.lock",
       [this](const std::string& path) {
         qem::testing::WriteWholeFile(Path("ours.lock"), "");
         fs::create_symlink(Path("ours.lock"), path);
       },
       " is a link: refused\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own per case: each is looked at once in a process.
    const std::string runtime = Path("r" + std::to_string(++n));
    fs::create_directories(runtime + "/quillbox");
    fs::permissions(runtime + "/quillbox", fs::perms::owner_all, fs::perm_options::replace);
    const std::string entry = runtime + "/quillbox/" + c.entry;
    c.make(entry);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::internal::CaptureStderr();
    SetLastError(0);
    platform::RuntimeDir();
    const DWORD error = GetLastError();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quillbox: " + entry + c.says);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A process that goes on gets no folder on any later call either, and is told once.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::RuntimeDir(), "");
    EXPECT_EQ(platform::OpenRuntimeFile("atoms-v1.tab", O_RDWR | O_CREAT), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the refusal was said already";
    EXPECT_FALSE(fs::exists(runtime + "/quillbox/atoms-v1.tab")) << "nothing is made in it";
    // Once the entry is gone, the folder serves again.
    fs::remove(entry);
    EXPECT_EQ(platform::RuntimeDir(), runtime + "/quillbox/");
  }
}

// A socket's path holds 107 bytes: one in a deeper folder is bound and reached through a
// descriptor of its folder; one that cannot fit even so is refused with a line naming the
// folder and the limit.
TEST_F(RuntimeFolder, ASocketDeeperThanAPathHoldsIsReachedThroughItsFolder) {
  const std::string deep = Path(std::string(120, 'd'));
  fs::create_directories(deep);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  const std::string dir = platform::RuntimeDir();
  ASSERT_EQ(dir, deep + "/quillbox/");
  const std::string path = dir + "probe.sock";
  ASSERT_GE(path.size(), sizeof(sockaddr_un::sun_path));

  sockaddr_un address{};
  int folder = -1;
  ASSERT_TRUE(platform::RuntimeSocketAddress(path, address, &folder));
  ASSERT_GE(folder, 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  close(folder);
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << "bound in the folder itself";
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  sockaddr_un again{};
  ASSERT_TRUE(platform::RuntimeSocketAddress(path, again, &folder));
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&again), sizeof again), 0) << errno;
  close(folder);
  close(client);
  close(listener);

  const std::string overlong = dir + std::string(100, 'n') + ".sock";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::RuntimeSocketAddress(overlong, address, &folder));
  EXPECT_EQ(folder, -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quillbox: the runtime folder " + dir + " is too deep for its sockets (" +
                std::to_string(overlong.size()) +
                " bytes; a socket's path holds at most 107): refused\n");
}

}  // namespace
