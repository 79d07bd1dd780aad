// CqemTempFilePool: the names it makes, files kept or only reserved, and deletion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>

#include "pdf/services/temp_file_pool.h"
#include "platform/os/owned_names.h"
#include "testing/files.h"
#include "testing/killed_writer.h"

namespace {

using qem::testing::TempFolder;

// Runs CqemTempFilePool against real folders on disk. A table of cases checks the name, ending,
// mode and size of the files made; further tests plant leftovers of an ended process, delete
// twice, ask for a private folder and put a link beside the pool's files. Each test builds its own
// pool, and a TempFolder where it needs one, so no state passes between them. The order inside a
// test matters: leftovers must be in place before the pool makes its first file.
struct PoolCase {
  const char* name;
  // nullptr and "TMP" both lead to ".tmp"; "xml" gets the dot it lacks and ends in ".xml".
  const char* extension;
  bool keep;
  const char* ending;
  // False for a name that is only reserved: CreateTempFile returns the path but leaves no file
  // there.
  bool exists;
};

const PoolCase kPoolCases[] = {
    {"no extension", nullptr, true, ".tmp", true},
    {"TMP counts as none", "TMP", true, ".tmp", true},
    {".xml reserved only", ".xml", false, ".xml", false},
    {"xml without its dot", "xml", true, ".xml", true},
    {"placeholder kept", ".hex", true, ".hex", true},
};

TEST(PdfTempFilePool, NamesEndingsAndKeptFiles) {
  TempFolder folder("pool-cases");
  CqemTempFilePool pool;
  for (const PoolCase& c : kPoolCases) {
    SCOPED_TRACE(c.name);
    const std::string path = pool.CreateTempFile(folder.path().string(), c.extension, c.keep);
    ASSERT_FALSE(path.empty());
    const std::filesystem::path file(path);
    EXPECT_EQ(file.parent_path(), folder.path());
    // rfind with start 0 can match at the front only, so this is a prefix test.
    EXPECT_EQ(file.filename().string().rfind("sig2", 0), 0u);
    EXPECT_EQ(file.extension().string(), c.ending);
    EXPECT_EQ(std::filesystem::exists(file), c.exists);
    if (c.exists) {
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      EXPECT_EQ(info.st_size, 0);
    }
    // A reserved name is listed too, so after the five cases Files() holds five paths.
    EXPECT_EQ(pool.Files().back(), path);
  }
  EXPECT_EQ(pool.Files().size(), std::size(kPoolCases));
}

// The name "sig2", 8 hex digits of the owner's process id and "-".
std::string OwnedBy(pid_t pid) {
  // 4 characters, 8 digits, the dash and the final zero take 14 of the 16 bytes; process id 4660
  // gives "sig200001234-".
  char text[16];
  std::snprintf(text, sizeof text, "sig2%08x-", static_cast<unsigned>(pid));
  return text;
}

// What a pool of an ended process left (files, names made from them, its private folder) goes
// with a new pool's first file there; the files of this process and of a living one stay.
TEST(PdfTempFilePool, AnEndedOwnersFilesGoWithTheFirstFileOfANewPool) {
  TempFolder folder("pool-leftovers");
  const pid_t ended = fork();
  // _exit ends the child at once, without running the test program's exit handlers a second time.
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  // The child must be reaped first: until then its process id still exists as a zombie and could
  // pass for a living owner.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string gone = OwnedBy(ended), living = OwnedBy(getppid());
  // The last name has an 8 where the dash belongs, behind the digits 01234567, so it does not have
  // the form that OwnedBy builds.
  for (const std::string& name : {gone + "0123456789abcdef.tmp", gone + "0123456789abcdef.tmp.p7s",
                                  living + "0123456789abcdef.tmp", std::string("sig20123456789abcdef.tmp")})
    qem::testing::WriteWholeFile(folder.File(name), "x");
  std::filesystem::create_directories(folder.File(gone + "AbCdEf"));
  qem::testing::WriteWholeFile(folder.File(gone + "AbCdEf/inside"), "x");
  CqemTempFilePool pool;
  const std::string made = pool.CreateTempFile(folder.path().string(), nullptr, true);
  EXPECT_EQ(std::filesystem::path(made).filename().string().rfind(platform::OwnedNamePrefix("sig2"), 0), 0u) << made;
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), gone), 0u);
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), living), 1u) << "a living owner's file stays";
  EXPECT_TRUE(std::filesystem::exists(folder.File("sig20123456789abcdef.tmp"))) << "a name of another form stays";
  EXPECT_TRUE(std::filesystem::exists(made));
}

TEST(PdfTempFilePool, DeleteAllRemovesListedFilesAndRunsTwice) {
  TempFolder folder("pool-delete");
  CqemTempFilePool pool;
  pool.DeleteAll();
  const std::string a = pool.CreateTempFile(folder.path().string(), nullptr, true);
  const std::string b = pool.CreateTempFile(folder.path().string(), nullptr, true);
  EXPECT_NE(a, b);
  const std::string added = folder.File("added.bin");
  qem::testing::WriteWholeFile(added, "x");
  // Add hands over a file the pool did not make; DeleteAll has to remove it like the pool's own.
  pool.Add(added);
  pool.Add(a);  // listed twice: the second deletion finds nothing and is ignored
  pool.DeleteAll();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  EXPECT_TRUE(pool.Files().empty());
  pool.DeleteAll();
}

TEST(PdfTempFilePool, APrivateFolderWithoutOneAndNothingInAMissingFolder) {
  // Declared outside the block so that the folder can be looked up after the pool's destructor has
  // run.
  std::string privateFolder;
  {
    CqemTempFilePool pool;
    const std::string path = pool.CreateTempFile("", nullptr, true);
    ASSERT_FALSE(path.empty());
    privateFolder = std::filesystem::path(path).parent_path().string();
    struct stat info {};
    ASSERT_EQ(stat(privateFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A missing folder gives an empty path; the pool does not fall back to its private folder.
    EXPECT_TRUE(pool.CreateTempFile(qem::testing::TempPath("no/such/folder"), nullptr, true).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

TEST(PdfTempFilePool, ALinkInTheFolderIsNeverFollowed) {
  TempFolder folder("pool-links");
  CqemTempFilePool pool;
  // Names are unpredictable and made with O_EXCL: an attacker's link cannot be the name taken.
  for (int i = 0; i < 50; ++i) {
    const std::string path = pool.CreateTempFile(folder.path().string(), ".tmp", true);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(std::filesystem::is_symlink(path));
  }
  // The link was never added to the pool; deleting must leave its target alone.
  std::filesystem::create_symlink("/etc/passwd", folder.File("victim"));
  pool.DeleteAll();
  EXPECT_TRUE(std::filesystem::exists("/etc/passwd"));
}

}  // namespace
