// File and path functions: texts of paths, folders, whole-file writes and moves (also killed
// midway), path comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "platform/os/replacement_file.h"
#include "tender/libs/util/file_util.h"
#include "testing/files.h"
#include "testing/killed_writer.h"

namespace pelmo {
namespace {

namespace fs = std::filesystem;

TEST(FileUtil, PathTexts) {
  struct Strip {
    const char* path;
    const char* stripped;
  };
  // The cut falls at the last dot of the whole text, so "a.b.c" loses only ".c". A dot in a folder
  // name counts too: "dir.old\file" has none after the separator and comes out as "dir".
  for (const Strip& s : {Strip{"dir.old\\file", "dir"}, Strip{"a/b.txt", "a/b"},
                         Strip{"a.b.c", "a.b"}, Strip{"noext", "noext"}}) {
    EXPECT_EQ(FileUtil::stripExtension(s.path).toStdString(), s.stripped) << s.path;
  }
  EXPECT_EQ(FileUtil::stripExtension(nullptr).toStdString(), "");
  // The new extension may come with or without its dot and the result still has exactly one. A
  // null extension only strips the old one.
  EXPECT_EQ(FileUtil::replaceExtension("a.txt", "pdf").toStdString(), "a.pdf");
  EXPECT_EQ(FileUtil::replaceExtension("a", ".p7s").toStdString(), "a.p7s");
  EXPECT_EQ(FileUtil::replaceExtension("a.txt", nullptr).toStdString(), "a");
  EXPECT_EQ(FileUtil::dirName("file"), "");
  // The returned folder keeps its trailing separator, and a backslash ends a folder just as a
  // slash does.
  EXPECT_EQ(FileUtil::dirName("a/b\\c"), "a/b\\");
  EXPECT_EQ(FileUtil::getTempDir().toStdString().back(), '/');
  ByteString module;
  ASSERT_TRUE(FileUtil::getModuleDir(module));
  // The module folder is recognised by the test binary inside it, so renaming that binary breaks
  // this check.
  EXPECT_TRUE(fs::exists(fs::path(module.toStdString()) / "tender_util_tests"));
}

TEST(FileUtil, FoldersMadeAndRemoved) {
  qem::testing::TempFolder folder("dirs");
  const std::string root = folder.File("t");
  const std::string file = root + "\\x\\y\\f";  // both separators count
  ByteString bytes("content");
  // Neither x nor y exists yet, so the write has to create both. The check with forward slashes
  // then proves that the backslashes were taken as separators and not as part of one long file
  // name.
  ASSERT_TRUE(FileUtil::writeFile(bytes, file.c_str()));
  ASSERT_TRUE(fs::is_regular_file(root + "/x/y/f"));
  EXPECT_EQ(FileUtil::fileSize(file.c_str()), 7u);
  EXPECT_TRUE(FileUtil::isReadable(file.c_str()));
  // A folder counts as existing but not as a readable file.
  EXPECT_FALSE(FileUtil::isReadable(root.c_str()));
  EXPECT_TRUE(FileUtil::fileExists(root.c_str()));
  EXPECT_EQ(FileUtil::fileSize(nullptr), 0u);

  // With a trailing separator the root stays.
  EXPECT_TRUE(FileUtil::removeFileAndEmptyDirs(file.c_str(), (root + "\\").c_str()));
  EXPECT_FALSE(fs::exists(root + "/x"));
  EXPECT_TRUE(fs::exists(root));
  // Without it the root goes too, and a folder that still holds something stays.
  ASSERT_TRUE(FileUtil::writeFile(bytes, file.c_str()));
  ASSERT_TRUE(FileUtil::writeFile(bytes, (root + "/x/keep").c_str()));
  // After f is gone, y is empty and goes, but x still holds keep, so the climb ends there and the
  // root survives. The call still returns true, because the file itself was removed.
  EXPECT_TRUE(FileUtil::removeFileAndEmptyDirs(file.c_str(), root.c_str()));
  EXPECT_FALSE(fs::exists(root + "/x/y"));
  EXPECT_TRUE(fs::exists(root + "/x/keep"));
  fs::remove(root + "/x/keep");
  // The second path names a file that no longer exists; only the folders above it matter. With
  // keep deleted, x is empty and goes first, which empties the root in turn.
  FileUtil::removeEmptyDirs(root.c_str(), (root + "/x/f").c_str());
  EXPECT_FALSE(fs::exists(root));
  EXPECT_FALSE(FileUtil::removeFile(file.c_str()));
  testing::internal::CaptureStdout();
  // The path does not lie under the given root, so the call only prints its message, which is
  // compared in full, newline included.
  FileUtil::removeEmptyDirs("/elsewhere", (root + "/x/f").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "******** removeEmptyDirs (root != path)\n");
}

TEST(FileUtil, MovesReplaceOrRefuse) {
  qem::testing::TempFolder folder("moves");
  const std::string a = folder.File("a"), b = folder.File("b"), sub = folder.File("sub");
  // The log is shared state: this handler swallows the messages, and the last line of the test
  // must reset it for the tests that follow. The checks in between are EXPECTs, so a failed one
  // does not skip that reset.
  setFileLog({nullptr, [](FileLogLevel, const std::string& text) {}});
  qem::testing::WriteWholeFile(a, "new");
  EXPECT_TRUE(FileUtil::moveFile(a.c_str(), b.c_str()));  // onto a missing destination
  EXPECT_EQ(qem::testing::ReadWholeFile(b), "new");
  qem::testing::WriteWholeFile(a, "newer");
  EXPECT_TRUE(FileUtil::moveFile(a.c_str(), b.c_str()));  // over an existing one
  EXPECT_EQ(qem::testing::ReadWholeFile(b), "newer");
  EXPECT_FALSE(fs::exists(a));
  fs::create_directory(sub);
  qem::testing::WriteWholeFile(sub + "/inside", "x");
  EXPECT_FALSE(FileUtil::moveFile(b.c_str(), sub.c_str()));  // a folder stays, and so does the file
  EXPECT_EQ(qem::testing::ReadWholeFile(b), "newer");
  EXPECT_EQ(qem::testing::ReadWholeFile(sub + "/inside"), "x");
  // The second move already took a away, so the source is missing; the destination must keep its
  // content.
  EXPECT_FALSE(FileUtil::moveFile(a.c_str(), b.c_str()));  // no source
  EXPECT_EQ(qem::testing::ReadWholeFile(b), "newer");
  setFileLog({nullptr, nullptr});
}

TEST(FileUtil, WritesAreWholeOrNotAtAll) {
  qem::testing::TempFolder folder("whole");
  const std::string target = folder.File("target");
  qem::testing::WriteWholeFile(target, "old");
  // A folder where the file should go: false, nothing left behind.
  fs::create_directory(folder.File("dir"));
  EXPECT_FALSE(FileUtil::writeFile(ByteString("x"), folder.File("dir").c_str()));
  EXPECT_TRUE(fs::is_directory(folder.File("dir")));
  // Empty content is a valid write: the three bytes of "old" must give way to a file of length
  // zero.
  EXPECT_TRUE(FileUtil::writeFile(ByteString(), target.c_str()));
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), ".~qem"), 0u);
}

// A file holds one byte value repeated when it is whole.
void ExpectWhole(const std::string& path) {
  const std::string bytes = qem::testing::ReadWholeFile(path);
  // This also guards bytes[0] below against an empty file. A failure leaves only this helper, so
  // the caller goes on to its next check.
  ASSERT_GE(bytes.size(), 256u * 1024);
  EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "a mix of two writes";
}

TEST(FileUtil, KilledWritersLeaveTheOldOrTheNewFile) {
  for (const char* mode : {"write", "move"}) {
    SCOPED_TRACE(mode);
    qem::testing::TempFolder folder(std::string("killed_") + mode);
    const std::string target = folder.File("target");
    // The starting content is itself one repeated byte of the minimum size, so the check also
    // holds if the target was never replaced.
    qem::testing::WriteWholeFile(target, std::string(256 * 1024, 'Z'));
    const std::string command =
        std::string("\"") + FILE_WRITER_CHILD + "\" " + mode + " \"" + target + "\"";
    // The child insists on three arguments and the command holds two; the ready path is passed
    // separately. The child creates that file only after its first complete round.
    qem::testing::KillWhileWriting(
        command, folder.File("ready"), 12, std::chrono::milliseconds(30), [](int) {},
        [&](int) {
          ExpectWhole(target);
          // A killed writer cannot clean up after itself, so one leftover is allowed; more would
          // mean that they pile up. The child's own ".source" file has another prefix and is not
          // counted.
          EXPECT_LE(qem::testing::FilesStartingWith(folder.path().string(), ".~qem"), 1u);
        });
  }
}

TEST(FileUtil, PrintHandsTheFileToLpAsOneArgument) {
  qem::testing::TempFolder folder("print");
  const std::string bin = folder.File("bin"), record = folder.File("arguments");
  // A stand-in for CUPS' lp that records its arguments one a line.
  qem::testing::WriteWholeFile(bin + "/lp",
                               "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + record +
                                   ".tmp\"\n"
                                   "mv \"" +
                                   record + ".tmp\" \"" + record + "\"\n");
  fs::permissions(bin + "/lp", fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", (bin + ":" + saved).c_str(), 1);
  // The space, semicolon and $( ) would split the name or run a command if a shell ever parsed it.
  // The file need not exist, as only its name is recorded.
  const std::string document = folder.File("a file; $(rm -rf x).pdf");
  const bool started = FileUtil::shellPrint(document.c_str());
  // PATH is restored before the ASSERT, which would otherwise leave the test with the changed
  // value in place.
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  for (int i = 0; i < 500 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The "--" ends lp's options, so a name that starts with a dash is still taken as a file. A
  // split name would show up as extra lines.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(record), "--\n" + document + "\n");
  EXPECT_FALSE(FileUtil::shellPrint(""));
}

TEST(FileUtil, PathsEqualCompareCanonicalPaths) {
  qem::testing::TempFolder folder("paths");
  const std::string base = folder.path().string();
  fs::create_directories(base + "/a/b");
  qem::testing::WriteWholeFile(base + "/a/b/f", "x");
  fs::create_symlink(base + "/a/b/f", base + "/link");
  struct Case {
    std::string a, b;
    bool equal;
  };
  // The folder a/x does not exist, yet "x/.." still cancels out. Letter case matters, a shared
  // beginning such as /a and /ab is not enough, and two empty paths are not equal.
  const Case cases[] = {
      {base + "/a/./b", base + "/a/b", true},
      {base + "/a/x/../b/f", base + "/a/b/f", true},
      {base + "/link", base + "/a/b/f", true},
      {base + "\\a\\b\\f", base + "/a/b/f", true},
      {base + "/A/b/f", base + "/a/b/f", false},
      {base + "/a", base + "/ab", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(FileUtil::pathsEqual(c.a.c_str(), c.b.c_str()), c.equal);
    // The arguments are swapped here, so the answer must not depend on their order.
    EXPECT_EQ(FileUtil::samePath(c.b.c_str(), c.a.c_str()), c.equal);
  }
}

}  // namespace
}  // namespace pelmo

namespace pelmo {
namespace {

TEST(FileUtil, CreateTempFileNameReservesPrivateNames) {
  qem::testing::TempFolder folder("temp_names");
  // The same folder and prefix are given twice; the names must differ because each call leaves its
  // file on disk, as the size check below confirms.
  const std::string first = FileUtil::createTempFileName(folder.path().c_str(), "xtpqr").toStdString();
  const std::string second = FileUtil::createTempFileName(folder.path().c_str(), "xtpqr").toStdString();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(std::filesystem::path(name).parent_path(), folder.path());
    // Only the first three characters of the prefix are used: "xtpqr" gives a name that starts
    // with "xtp" and does not go on with "qr".
    EXPECT_EQ(std::filesystem::path(name).filename().string().substr(0, 4).find("xtp"), 0u) << name;
    EXPECT_NE(std::filesystem::path(name).filename().string().substr(3, 2), "qr") << name;
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    // Only the owner may read or write the new file; group and others get no access.
    EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  testing::internal::CaptureStdout();
  // A folder that does not exist gives an empty name and one line on stdout, so callers have to
  // check for empty.
  EXPECT_TRUE(FileUtil::createTempFileName((folder.path() / "missing").c_str(), "xtp").empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "createTempFileName fails\n");
}

}  // namespace
}  // namespace pelmo
