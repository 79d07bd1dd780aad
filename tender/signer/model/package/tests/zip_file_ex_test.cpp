// The package's working view: reads, changes in "changes.zip", undo and redo, saving in place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tender/signer/model/package/tests/package_test_support.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "testing/files.h"
#include "testing/killed_writer.h"
#include "testing/zip_archives.h"

namespace {

namespace fs = std::filesystem;
using tenmark::ZipFileEx;
using tenmark::testing::Bytes;
using tenmark::testing::EntryTime;
using tenmark::testing::PythonEntries;
using tenmark::testing::StringSink;

// Shared by the tests here, and alive longer than any fixture object that uses it.
ALock gTestOperation{"test"};

// A package of three entries and a private working folder beside it.
class ZipFileExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qem::testing::MakeZip(package, {{"content.xml", "<content/>"}, {"a.txt", "alpha"}, {"b.txt", "beta", false}});
    fs::create_directories(work);
    // Access for the owner alone; a later test checks that writing changes leaves these
    // permissions as they are.
    fs::permissions(work, fs::perms::owner_all);
    // The working folder is passed with its trailing slash and set before open.
    zip.setTempPath(QString::fromStdString(work + "/"));
    ASSERT_TRUE(zip.open(&gTestOperation, package.c_str()));
  }
  std::string Read(const char* name) {
    // A failed read marks the test as failed but returns whatever arrived. Tests that expect a
    // failure call readFile directly.
    std::string out;
    EXPECT_TRUE(zip.readFile(&gTestOperation, name, StringSink(out))) << name;
    return out;
  }
  // The buffer merely points at the string's bytes, and callers pass temporaries. addFile must
  // therefore have taken the data by the time it returns.
  void Add(const char* name, const std::string& bytes) { zip.addFile(&gTestOperation, name, Bytes(bytes), EntryTime()); }

  qem::testing::TempFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::string package = folder.File("p.tenmark");
  std::string work = folder.File("work");
  // Declared last and so destroyed first, while the folder with its files still exists.
  ZipFileEx zip;
};

TEST_F(ZipFileExTest, ReadsThePackageAndCreatesChangesOnTheFirstChangeOnly) {
  EXPECT_TRUE(zip.isOpen());
  EXPECT_EQ(zip.path(), package);
  EXPECT_EQ(Read("a.txt"), "alpha");
  EXPECT_EQ(Read("b.txt"), "beta");
  std::string out;
  EXPECT_FALSE(zip.readFile(&gTestOperation, "none", StringSink(out)));
  // A null name is refused like an unknown one.
  EXPECT_FALSE(zip.readFile(&gTestOperation, nullptr, StringSink(out)));
  EXPECT_FALSE(zip.canUndo());
  EXPECT_EQ(qem::testing::FilesStartingWith(work, "changes.zip"), 0u) << "reading writes nothing";

  // Until the flush the entry sits in the ZIP library's work file beside "changes.zip".
  Add("c.txt", "gamma");
  EXPECT_EQ(qem::testing::FilesStartingWith(work, "changes.zip"), 1u);
  EXPECT_EQ(Read("c.txt"), "gamma");
  EXPECT_EQ(zip.pendingChanges(), 1);
  EXPECT_TRUE(zip.canUndo());
  zip.flush(&gTestOperation);
  // The flush ends the transaction: nothing is pending any more, though the change is not yet in
  // the package.
  EXPECT_EQ(zip.pendingChanges(), 0);
  EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(PythonEntries(work + "/changes.zip"), (std::map<std::string, std::string>{{"c.txt", "gamma"}}));
  EXPECT_EQ(PythonEntries(package).size(), 3u) << "the package is not touched";
}

TEST_F(ZipFileExTest, ReplacementUndoAndRedoWorkOnWholeTransactions) {
  // The replacement and the removal come before the same flush, so they form one transaction.
  // "alpha 3" after the flush starts a second one.
  Add("a.txt", "alpha 2");
  zip.removeFile(&gTestOperation, "b.txt");
  EXPECT_EQ(zip.pendingChanges(), 2);
  EXPECT_EQ(Read("a.txt"), "alpha 2");
  EXPECT_FALSE(zip.exists("b.txt"));
  zip.flush(&gTestOperation);
  Add("a.txt", "alpha 3");
  EXPECT_EQ(Read("a.txt"), "alpha 3");

  ASSERT_TRUE(zip.undo(&gTestOperation));  // the second transaction
  EXPECT_EQ(Read("a.txt"), "alpha 2");
  ASSERT_TRUE(zip.undo(&gTestOperation));  // both changes of the first
  EXPECT_EQ(Read("a.txt"), "alpha");
  EXPECT_EQ(Read("b.txt"), "beta");
  // Both transactions are undone, so nothing is left to take back.
  EXPECT_FALSE(zip.undo(&gTestOperation));
  ASSERT_TRUE(zip.redo(&gTestOperation));
  EXPECT_EQ(Read("a.txt"), "alpha 2");
  EXPECT_FALSE(zip.exists("b.txt"));

  // A change after an undo keeps the redo stack.
  zip.flush(&gTestOperation);
  // Only the first transaction has been redone so far. The second still waits on the redo stack,
  // and adding d.txt does not discard it, so the next redo brings "alpha 3".
  Add("d.txt", "delta");
  ASSERT_TRUE(zip.redo(&gTestOperation));
  EXPECT_EQ(Read("a.txt"), "alpha 3");
  EXPECT_FALSE(zip.redo(&gTestOperation));
}

TEST_F(ZipFileExTest, StripRewritesThePackageWithTheLiveEntries) {
  Add("a.txt", "alpha 2");
  Add("dir/new.bin", std::string(70000, 'n'));
  zip.removeFile(&gTestOperation, "b.txt");
  zip.flush(&gTestOperation);

  // Save as: a new file, the open package and its state untouched.
  const std::string copy = folder.File("copy.tenmark");
  // Unlike strip, this keeps the undo history and leaves the package with its three old entries.
  ASSERT_TRUE(zip.stripToFile(&gTestOperation, copy.c_str()));
  EXPECT_TRUE(zip.canUndo());
  EXPECT_EQ(PythonEntries(package).size(), 3u);

  ASSERT_TRUE(zip.strip(&gTestOperation));
  // Of the three original entries b.txt is gone and a.txt has its new text; dir/new.bin has joined
  // them.
  const std::map<std::string, std::string> expected{
      {"content.xml", "<content/>"}, {"a.txt", "alpha 2"}, {"dir/new.bin", std::string(70000, 'n')}};
  for (const std::string& path : {package, copy}) {
    tenmark::testing::ExpectUnzipAccepts(path);
    EXPECT_EQ(PythonEntries(path), expected) << path;
  }
  EXPECT_FALSE(fs::exists(package + "+"));
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), "p.tenmark"), 1u) << "no work file left";
  // Once the package is rewritten, the history that referred to the old one is dropped.
  EXPECT_FALSE(zip.canUndo());
  EXPECT_EQ(zip.pendingChanges(), 0);
  // Reads go on without a new open, now from the rewritten package.
  EXPECT_EQ(Read("dir/new.bin"), std::string(70000, 'n'));
}

TEST_F(ZipFileExTest, AFailedStripLeavesEverythingAsItWas) {
  Add("a.txt", "alpha 2");
  const std::string before = qem::testing::ReadWholeFile(package);
  // A folder of this name cannot be opened as a file, so writing the new package fails at once.
  fs::create_directory(package + "+");  // where the new package would go
  EXPECT_FALSE(zip.strip(&gTestOperation));
  EXPECT_EQ(qem::testing::ReadWholeFile(package), before);
  EXPECT_TRUE(fs::is_directory(package + "+"));
  // The two names are the package and the blocking folder.
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), "p.tenmark"), 2u) << "no work file left";
  EXPECT_EQ(Read("a.txt"), "alpha 2");
  // The change is still pending and readable, so the save can be tried again.
  EXPECT_EQ(zip.pendingChanges(), 1);
}

TEST_F(ZipFileExTest, ALinkPlantedAsChangesArchiveIsNotFollowed) {
  const std::string elsewhere = folder.File("elsewhere.zip");
  qem::testing::MakeZip(elsewhere, {{"x", "kept"}});
  const std::string before = qem::testing::ReadWholeFile(elsewhere);
  // Following this link would write the changes into elsewhere.zip.
  fs::create_symlink(elsewhere, work + "/changes.zip");
  Add("c.txt", "gamma");
  zip.flush(&gTestOperation);
  // The link itself has been replaced by a regular archive, and the file it pointed to keeps its
  // bytes.
  EXPECT_FALSE(fs::is_symlink(work + "/changes.zip"));
  EXPECT_EQ(qem::testing::ReadWholeFile(elsewhere), before);
  EXPECT_EQ(Read("c.txt"), "gamma");
}

TEST_F(ZipFileExTest, ClosedItReadsAndChangesNothing) {
  zip.close(&gTestOperation);
  EXPECT_FALSE(zip.isOpen());
  EXPECT_FALSE(zip.exists("a.txt"));
  // On a closed object both changes are dropped silently: nothing is counted and no archive is
  // created.
  Add("c.txt", "gamma");
  zip.removeFile(&gTestOperation, "a.txt");
  EXPECT_EQ(zip.pendingChanges(), 0);
  EXPECT_FALSE(fs::exists(work + "/changes.zip"));
}

TEST(ZipFileEx, OpenTakesTheFirstOfTwinNamesAndRefusesBrokenFiles) {
  qem::testing::TempFolder folder("zipfileex_open");
  const std::string twins = folder.File("twins.zip");
  // ZIP allows two entries of one name; the lookup settles on the one listed first.
  qem::testing::MakeZip(twins, {{"x", "first"}, {"x", "second"}});
  ZipFileEx zip;
  ASSERT_TRUE(zip.open(&gTestOperation, twins.c_str()));
  std::string out;
  ASSERT_TRUE(zip.readFile(&gTestOperation, "x", StringSink(out)));
  EXPECT_EQ(out, "first");

  const std::string empty = folder.File("empty.tenmark");
  qem::testing::WriteWholeFile(empty, "");
  // A failed open also gives up the archive that was open before, so "x" can no longer be found.
  EXPECT_FALSE(zip.open(&gTestOperation, empty.c_str()));
  EXPECT_FALSE(zip.isOpen());
  EXPECT_FALSE(zip.exists("x"));
  EXPECT_FALSE(zip.open(&gTestOperation, folder.File("missing.tenmark").c_str()));

  // A damaged entry gives false (no window here, so no box).
  const std::string bad = folder.File("bad.zip");
  qem::testing::MakeZip(bad, {{"e", "payload", false}});
  std::string raw = qem::testing::ReadWholeFile(bad);
  // 30 header bytes and the one-byte name put offset 31 at the first data byte; the flipped bit
  // makes "p" a "q".
  raw[qem::testing::LocalHeaderOffset(raw, 0) + 31] ^= 1;
  qem::testing::WriteWholeFile(bad, raw);
  ASSERT_TRUE(zip.open(&gTestOperation, bad.c_str()));
  // The directory is intact, so the entry is found; the damage shows only when its data are read
  // and checked.
  EXPECT_TRUE(zip.exists("e"));
  EXPECT_FALSE(zip.readFile(&gTestOperation, "e", StringSink(out)));
}

// A saving child killed at random moments: the package is always the old or the new archive
// whole, and a "+" file left by a kill never hides it.
TEST(ZipFileEx, AKilledStripLeavesTheOldOrTheNewPackage) {
  qem::testing::TempFolder folder("zipfileex_killed");
  const std::string package = folder.File("p.tenmark");
  const std::string work = folder.File("work");
  fs::create_directories(work);
  // The child fills its entries with letters from "B" to "Y", so a run of "A" can only be the
  // original package.
  qem::testing::MakeZip(package, {{"content.xml", "<content/>"}, {"big.bin", std::string(400000, 'A')}});
  // The quotes keep paths with spaces whole on the command line.
  const std::string command = std::string("\"") + TENMARK_STRIP_CHILD + "\" \"" + package + "\" \"" + work + "/\"";
  qem::testing::KillWhileWriting(
      command, folder.File("ready"), 12, std::chrono::milliseconds(60), [](int) {},
      [&](int) {
        tenmark::testing::ExpectUnzipAccepts(package);
        const auto entries = PythonEntries(package);
        // An ASSERT inside the lambda ends that one check, not the test.
        ASSERT_EQ(entries.size(), 2u);
        const std::string& big = entries.at("big.bin");
        // The child writes 400000 to 400006 bytes and the original has 400000, so a shorter entry
        // would be cut off.
        ASSERT_GE(big.size(), 400000u);
        EXPECT_EQ(big.find_first_not_of(big[0]), std::string::npos) << "one round's bytes";
      });
}

}  // namespace
