// The one temporary file of an atomic replacement: its name, the lock, a crashed writer's leftover.
#include "platform/os/replacement_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Writes replacements of a file beside their target, and checks that the target keeps its old
// content until a commit puts the new content in place. The tests work in the folder of the base
// fixture and go through either the ReplacementFile class or the handle functions. They read the
// target before and after each step and count the folder's entries, so a temporary file left
// behind shows up as one entry too many.
class ReplacementFileTest : public platform::testing::TempFolderTest {
 protected:
  // Counts by walking from the first entry to the default-constructed end iterator. Dot files are
  // included, so the temporary file counts although its name starts with a dot.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_folder), {}));
  }
};

TEST_F(ReplacementFileTest, OneNamePerTargetBesideIt) {
  EXPECT_EQ(platform::ReplacementNameOf("/data/store/My.store"), "/data/store/.~qem.My.store.tmp");
  EXPECT_EQ(platform::ReplacementNameOf("plain"), "./.~qem.plain.tmp");
  // A name too long for the prefix and suffix gets a hashed stem, the same every time.
  const std::string longName = "/data/" + std::string(250, 'x');
  // The plain form would need 6 + 250 + 4 = 260 bytes, more than the 255 a Linux file name usually
  // holds.
  const std::string hashed = platform::ReplacementNameOf(longName);
  EXPECT_EQ(hashed.rfind("/data/.~qem.", 0), 0u);
  // The prefix has 12 characters, the hashed stem 16 and ".tmp" 4, so the result is 32 long
  // however long the target's name is.
  EXPECT_EQ(hashed.size(), std::string("/data/.~qem.").size() + 16 + 4);
  EXPECT_EQ(platform::ReplacementNameOf(longName), hashed);
  EXPECT_NE(platform::ReplacementNameOf(longName + "y"), hashed);
}

TEST_F(ReplacementFileTest, ALeftoverOfACrashedWriterIsReplacedByAFreshFile) {
  const std::string target = Path("doc.txt");
  const std::string temp = platform::ReplacementNameOf(target);
  // The leftover sits at exactly the name Open will use, so Open has to deal with it.
  Write(temp, "half of an old write");
  ASSERT_EQ(chmod(temp.c_str(), 0400), 0);  // as a copy of a read-only file would leave it
  Write(target, "old");
  platform::ReplacementFile file;
  ASSERT_EQ(file.Open(target), 0);
  struct stat st {};
  ASSERT_EQ(fstat(file.Descriptor(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "empty";
  EXPECT_NE(st.st_mode & 0200, 0u) << "writable, with a new file's mode";
  ASSERT_EQ(write(file.Descriptor(), "new", 3), 3);
  EXPECT_EQ(Read(target), "old") << "nothing changes before the commit";
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1u) << "only the target";
}

TEST_F(ReplacementFileTest, OneWriterAtATimeAndAnAbandonedFileGoes) {
  const std::string target = Path("doc.txt");
  Write(target, "old");
  {
    platform::ReplacementFile first;
    ASSERT_EQ(first.Open(target), 0);
    platform::ReplacementFile second;
    EXPECT_EQ(second.Open(target, false), EWOULDBLOCK) << "held by the first writer";
    // The target and the first writer's file: the refused second writer neither added a file nor
    // removed the one in use.
    EXPECT_EQ(Entries(), 2u);
  }
  EXPECT_EQ(Entries(), 1u) << "a writer that gives up removes its file";
  EXPECT_EQ(Read(target), "old");
  platform::ReplacementFile third;
  // Opening without waiting succeeds, so the lock went together with the first writer.
  EXPECT_EQ(third.Open(target, false), 0);
}

TEST_F(ReplacementFileTest, HandlesWriteCommitAndCloseWithoutCommit) {
  const std::string target = Path("doc.txt");
  Write(target, "old");
  HANDLE abandoned = CreateReplacementFileA(target.c_str());
  ASSERT_NE(abandoned, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(abandoned, "lost", 4, &put, nullptr));
  char name[4096];
  const DWORD length = GetReplacementFileNameA(abandoned, name, sizeof name);
  EXPECT_EQ(std::string(name, length), platform::ReplacementNameOf(target));
  // With no buffer the answer is the size needed, which counts the terminating zero; the call
  // above answered the length without it.
  EXPECT_EQ(GetReplacementFileNameA(abandoned, nullptr, 0), length + 1);
  ASSERT_TRUE(CloseHandle(abandoned));
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);

  HANDLE file = CreateReplacementFileA(target.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(file, "new", 3, &put, nullptr));
  ASSERT_TRUE(CommitReplacementFile(file));
  EXPECT_EQ(Read(target), "new");
  EXPECT_FALSE(CommitReplacementFile(file)) << "placed already";
  ASSERT_TRUE(CloseHandle(file));
  EXPECT_EQ(Read(target), "new") << "closing a committed file leaves the target";
  EXPECT_EQ(Entries(), 1u);

  // A read-only target refuses, as MoveFileExA does, and stays as it was.
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  // Creation succeeds beside a read-only target; the refusal comes at the commit.
  file = CreateReplacementFileA(target.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_FALSE(CommitReplacementFile(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseHandle(file));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), 1u);

  // The temporary file lives in the target's folder, so a missing folder already fails the
  // creation.
  EXPECT_EQ(CreateReplacementFileA(Path("missing/doc.txt").c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  SetLastError(0);
  EXPECT_FALSE(CommitReplacementFile(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
