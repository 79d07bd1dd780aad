// The package object: the checks of open, the lock against a second process and planted stamps,
// entry changes, the working folders.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/sysinfo.h"
#include "tender/signer/model/package/lock_file_info.h"
#include "tender/signer/model/package/package_temp_folder.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/model/package/tests/package_test_support.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using tenmark::LockFileInfo;
using tenmark::TenMarkFile;

// Passed to the package calls of this file. At namespace scope it outlives the fixture, whose
// TearDown needs it as well.
ALock gPackageOperation{"test"};

// Writes a package with testing/tender/make_package.py.
void MakePackage(const std::string& path, std::vector<std::string> arguments) {
  // Puts the interpreter, the script and the target path before the caller's arguments:
  // {"a.txt=alpha"} runs as python3, script, path, a.txt=alpha.
  arguments.insert(arguments.begin(), {"python3", MAKE_PACKAGE_SCRIPT, path});
  const auto result = qem::testing::RunCommand(arguments);
  // An ASSERT in a helper leaves the helper alone; the calling test runs on, marked as failed.
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::string ThisUser() {
  char buffer[257] = {};
  // Goes in as the buffer's capacity, terminator included. If the call fails, the result is an
  // empty string.
  DWORD size = sizeof buffer;
  return GetUserNameA(buffer, &size) ? buffer : "";
}
std::string ThisComputer() {
  char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof buffer;
  return GetComputerNameA(buffer, &size) ? buffer : "";
}

// Plants a lock stamped `offset` seconds from the file server's now.
void PlantLock(const std::string& lock, int offset) {
  // The time is asked for by the lock's own path, so a clock difference between this computer and
  // the file's server cannot shift the planted age. That matters where one second decides between
  // taking over and refusing.
  const QDateTime now = TenMarkFile::fileSystemTime(QString::fromStdString(lock));
  // Without a valid time this returns before anything is written, so no lock is planted.
  ASSERT_TRUE(now.isValid());
  qem::testing::WriteWholeFile(lock, LockFileInfo::text(now.addSecs(offset), "erika", "HOST7").toStdString());
}

class TenMarkFileTest : public ::testing::Test {
 protected:
  // The package object is one instance for the whole process. Closing it here, which also happens
  // after a failed ASSERT, keeps an open package and its lock from reaching the next test. The
  // temporary folder still exists at this point, since members are destroyed after TearDown.
  void TearDown() override { file.close(&gPackageOperation); }
  // The order of these members matters: package is built from folder, and lock from package.
  qem::testing::TempFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::string package = folder.File("X.tenmark");
  std::string lock = package + ".lock";
  // State such as the lastChange counter carries over from earlier tests, so tests must compare it
  // with a value taken beforehand.
  TenMarkFile& file = TenMarkFile::instance();
  QString error;
};

// Walks through the faults in the order open finds them, each time repairing the previous one.
TEST_F(TenMarkFileTest, OpenRefusesWithTheTextForEachFault) {
  EXPECT_FALSE(file.open(&gPackageOperation, package.c_str(), error));
  EXPECT_EQ(error, QString("File %1 does not exist!").arg(QString::fromStdString(package)));
  // The missing file is refused before a lock path is set.
  EXPECT_TRUE(file.lockPath().isEmpty());

  // An empty file exists but is no archive, so it gets past the first check and fails at the next
  // one.
  qem::testing::WriteWholeFile(package, "");
  EXPECT_FALSE(file.open(&gPackageOperation, package.c_str(), error));
  EXPECT_EQ(error, QString("Cannot open file %1!").arg(QString::fromStdString(package)));
  // The file is still empty, yet the text is now the one for write protection, so that check comes
  // before the archive is read.
  fs::permissions(package, fs::perms::owner_read);
  EXPECT_FALSE(file.open(&gPackageOperation, package.c_str(), error));
  EXPECT_EQ(error, QString("File %1 is write protected. You must first remove the write protection!")
                       .arg(QString::fromStdString(package)));
  // Removing needs write permission on the folder, not on the file, and clears the path for the
  // script.
  fs::remove(package);

  // No key table: refused, and the stale lock found on the way is gone.
  MakePackage(package, {"--no-content", "a.txt=alpha"});
  // A stamp 60 seconds old counts as stale, so open gets past the lock and reaches the check for
  // the key table.
  PlantLock(lock, -60);
  EXPECT_FALSE(file.open(&gPackageOperation, package.c_str(), error));
  EXPECT_EQ(error, "There is no content.xml within the ten-mark file");
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_FALSE(file.isOpen());
}

TEST_F(TenMarkFileTest, TheLockNamesUserAndComputerOnThreeLinesAndGoesAtClose) {
  MakePackage(package, {"a.txt=alpha"});
  ASSERT_TRUE(file.open(&gPackageOperation, package.c_str(), error)) << error.toStdString();
  EXPECT_EQ(file.lockPath(), QString::fromStdString(lock));
  const std::string text = qem::testing::ReadWholeFile(lock);
  // Two line breaks separate three lines; the last line has none after it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  const std::string firstLine = text.substr(0, text.find('\n'));
  // A stamp such as 2026-03-14T09:26:52 has 19 characters with the T at index 10. The line break
  // is at index 19, so the user name starts at index 20.
  EXPECT_EQ(firstLine.size(), 19u) << firstLine;
  EXPECT_EQ(firstLine[10], 'T');
  EXPECT_EQ(text.substr(20), ThisUser() + "\n" + ThisComputer());
  EXPECT_FALSE(fs::exists(package + ".xxx")) << "the probe is gone";
  file.close(&gPackageOperation);
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(TenMarkFileTest, PlantedStampsAreTakenOverOrRefuseByTheirAge) {
  MakePackage(package, {"a.txt=alpha"});
  struct StampCase {
    const char* what;
    int offset;
    bool opens;
  };
  // The limit lies between 9 and 10 seconds, and a stamp ahead of the current time refuses as
  // well. In the "9 s back" case little time may pass between planting and opening, or the stamp
  // reaches the age at which it is taken over.
  for (const StampCase& c : {StampCase{"10 s back", -10, true}, StampCase{"9 s back", -9, false},
                             StampCase{"9 s ahead", 9, false}, StampCase{"a minute back", -60, true}}) {
    SCOPED_TRACE(c.what);
    PlantLock(lock, c.offset);
    // Kept to tell a lock that was rewritten from one that was left alone.
    const std::string planted = qem::testing::ReadWholeFile(lock);
    EXPECT_EQ(file.open(&gPackageOperation, package.c_str(), error), c.opens);
    if (c.opens) {
      EXPECT_NE(qem::testing::ReadWholeFile(lock), planted) << "rewritten with this process's stamp";
      EXPECT_EQ(LockFileInfo::read(QString::fromStdString(lock)).user.toStdString(), ThisUser());
    } else {
      EXPECT_EQ(error, "File is currently being used by erika on HOST7 and cannot be opened twice.");
      EXPECT_EQ(qem::testing::ReadWholeFile(lock), planted) << "the other lock stays";
    }
    // After a refused open, close must not delete the lock, which belongs to someone else.
    file.close(&gPackageOperation);
    if (!c.opens) {
      EXPECT_TRUE(fs::exists(lock));
    }
  }
  // A lock whose first line is no date, or which is empty, holds nobody off: open takes it over.
  for (const char* planted : {"no date\nerika\nHOST7", ""}) {
    qem::testing::WriteWholeFile(lock, planted);
    EXPECT_TRUE(file.open(&gPackageOperation, package.c_str(), error)) << planted;
    file.close(&gPackageOperation);
  }
}

TEST_F(TenMarkFileTest, ASecondProcessHoldingThePackageRefusesTheOpen) {
  MakePackage(package, {"a.txt=alpha"});
  // The ready file signals in both directions. The child creates it once it holds the package, and
  // its removal below tells the child to let go.
  const std::string ready = folder.File("ready");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // On success execl does not return. If it fails, _exit ends the forked copy without running
    // the destructors and exit handlers it inherited from the test, which could clean up the
    // parent's files.
    execl(LOCK_HOLDER_CHILD, LOCK_HOLDER_CHILD, package.c_str(), ready.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits up to about 10 seconds, 1000 rounds of 10 ms, for the child to hold the package.
  for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(ready));
  const std::string held = qem::testing::ReadWholeFile(lock);
  EXPECT_FALSE(file.open(&gPackageOperation, package.c_str(), error));
  // The child runs as the same user on the same computer, so the text names this very user: what
  // counts is the other process, not who owns it.
  EXPECT_EQ(error, QString("File is currently being used by %1 on %2 and cannot be opened twice.")
                       .arg(QString::fromStdString(ThisUser()), QString::fromStdString(ThisComputer())));
  // Nothing was opened here, so close has no lock of its own to remove.
  file.close(&gPackageOperation);
  EXPECT_TRUE(fs::exists(lock)) << "the holder's lock stays";
  fs::remove(ready);
  int status = 0;
  // The child has ended once waitpid returns, so the lock check below cannot run too early.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_TRUE(file.open(&gPackageOperation, package.c_str(), error));
}

TEST_F(TenMarkFileTest, EntryChangesAreCountedAsTheirRulesSay) {
  MakePackage(package, {"a.txt=alpha"});
  ASSERT_TRUE(file.open(&gPackageOperation, package.c_str(), error));
  QByteArray bytes;
  ASSERT_TRUE(file.readFile(&gPackageOperation, "a.txt", bytes, true));
  EXPECT_EQ(bytes, "alpha");
  EXPECT_FALSE(file.readFile(&gPackageOperation, "none", bytes, true)) << "no window, so no box";
  // The failed read empties the buffer, which still held "alpha" from the read before.
  EXPECT_TRUE(bytes.isEmpty());

  const std::string beta = "beta", gamma = "gamma";
  // The calls take a begin and an end pointer, so passing b twice means an empty range.
  const auto* b = reinterpret_cast<const unsigned char*>(beta.data());
  const auto* g = reinterpret_cast<const unsigned char*>(gamma.data());
  const uint32_t changedBefore = file.lastChange;
  file.addFile(&gPackageOperation, "a.txt", b, b + beta.size());  // exists: nothing
  file.addFile(&gPackageOperation, "b.txt", b, b);                // empty: nothing
  file.addOrReplaceFile(&gPackageOperation, "c.txt", g, g);       // empty: nothing
  EXPECT_FALSE(file.isModified());
  EXPECT_EQ(file.lastChange, changedBefore);

  file.addFile(&gPackageOperation, "b.txt", b, b + beta.size());
  file.addOrReplaceFile(&gPackageOperation, "a.txt", g, g + gamma.size());
  file.removeFile(&gPackageOperation, "not-there");
  EXPECT_TRUE(file.hasPendingChanges());
  // The new b.txt, the replaced a.txt and the removal of a name that is not in the package make 3:
  // removing an unknown entry still counts as a change.
  EXPECT_EQ(file.archive().pendingChanges(), 3);
  // The replacement is readable at once, before any save.
  ASSERT_TRUE(file.readFile(&gPackageOperation, "a.txt", bytes, false));
  EXPECT_EQ(bytes, "gamma");
  EXPECT_TRUE(file.contains("b.txt"));

  // A start value other than the empty string tells a consumer called with no data from one that
  // was never called.
  std::string seen = "unset";
  tenmark::EntryReader reader(&gPackageOperation, file);
  reader.read("missing", &seen, [](void* context, const unsigned char* data, std::size_t length) {
    *static_cast<std::string*>(context) = std::string(reinterpret_cast<const char*>(data), length);
  });
  EXPECT_EQ(seen, "") << "the consumer hears of a failed read too";
}

TEST_F(TenMarkFileTest, TheKeyTableIsDecodedByItsDeclaration) {
  const std::string latin = folder.File("latin.xml");
  // In ISO-8859-1 the bytes fc and df are the two letters "üß"; read as UTF-8 they would be
  // invalid. The e is written as an escape because a hex escape takes every hex digit that
  // follows, so a plain e after \xdf would become part of it.
  qem::testing::WriteWholeFile(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<content name=\"Gr\xfc\xdf\x65\"/>");
  MakePackage(package, {"--content", latin});
  ASSERT_TRUE(file.open(&gPackageOperation, package.c_str(), error));
  QString text;
  ASSERT_TRUE(file.readContentXml(&gPackageOperation, text));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Grüße"))) << text.toStdString();
}

TEST_F(TenMarkFileTest, WorkingFoldersArePrivateAndPtmpGainsOneSeparator) {
  const QString temp = file.tempFolder();
  ASSERT_TRUE(temp.endsWith('/'));
  struct stat info {};
  ASSERT_EQ(lstat(temp.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits and leaves the permissions: the owner may do everything,
  // others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The path ends with a slash, so its own filename part is empty; parent_path drops the slash
  // first. Finding the prefix by rfind at position 0 means "starts with".
  EXPECT_TRUE(fs::path(temp.toStdString()).parent_path().filename().string().rfind("tenmark", 0) == 0);

  // Without the variable, the folder lies inside the working folder, and the call creates it.
  // Unsetting it first keeps a value from the caller's environment out.
  unsetenv("TENMARK_PTMP");
  EXPECT_EQ(file.tempDir(), temp + "ptmp/");
  EXPECT_TRUE(fs::is_directory(temp.toStdString() + "ptmp"));
  for (const char* value : {"/srv/tmp", "/srv/tmp/"}) {
    setenv("TENMARK_PTMP", value, 1);
    // One slash is appended whatever the value ends with: "/srv/tmp" gives "/srv/tmp/", and
    // "/srv/tmp/" gives "/srv/tmp//".
    EXPECT_EQ(file.tempDir(), QString(value) + "/");
  }
  // The environment belongs to the process and would otherwise reach later tests.
  unsetenv("TENMARK_PTMP");
}

// Start-up clears only this user's marked folders whose process has ended.
TEST(PackageTempFolder, StartRemovesOnlyFoldersOfEndedInstances) {
  qem::testing::TempFolder base("package_temp_folders");
  // A child that exits at once supplies a process id that did exist and has ended.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  // Until it is waited for, an ended child stays in the process table and its id could still pass
  // for a running process.
  waitpid(ended, nullptr, 0);
  // The marker file holds the owner's process id and a line break. The nested file means a folder
  // goes only if it is removed with its contents.
  const auto makeMarked = [&](const std::string& name, pid_t owner) {
    fs::create_directories(base.File(name + "/sub"));
    qem::testing::WriteWholeFile(base.File(name + "/sub/file"), "x");
    qem::testing::WriteWholeFile(base.File(name) + "/" + tenmark::PackageTempFolder::kMarkerName,
                                 std::to_string(owner) + "\n");
  };
  makeMarked("tenmarkEnded", ended);
  // The parent process is alive for as long as this test runs, and it is not this process.
  makeMarked("tenmarkRunning", getppid());
  makeMarked("otherEnded", ended);
  fs::create_directories(base.File("tenmarkUnmarked"));
  // A link to an ended instance's folder is not followed into it.
  makeMarked("elsewhere", ended);
  fs::create_directory_symlink(base.File("elsewhere"), base.File("tenmarkLink"));
  {
    // The constructor does the clearing and then creates a folder of its own. Of the folders made
    // above, only tenmarkEnded has the name prefix, a marker and an ended owner.
    tenmark::PackageTempFolder fresh(base.path().string());
    ASSERT_FALSE(fresh.path().empty());
    EXPECT_TRUE(fs::is_directory(fresh.path()));
    EXPECT_FALSE(fs::exists(base.File("tenmarkEnded")));
    for (const char* kept : {"tenmarkRunning", "otherEnded", "tenmarkUnmarked", "elsewhere/sub/file"})
      EXPECT_TRUE(fs::exists(base.File(kept))) << kept;
    EXPECT_TRUE(fs::is_symlink(base.File("tenmarkLink")));
    // Constructed while the first still lives: it must treat that folder's owner, this very
    // process, as running.
    tenmark::PackageTempFolder second(base.path().string());
    EXPECT_NE(second.path(), fresh.path());
    EXPECT_TRUE(fs::exists(fresh.path())) << "a running instance's folder stays";
  }
  EXPECT_TRUE(fs::exists(base.File("tenmarkRunning"))) << "only its own folder goes at exit";
  // Both objects have removed their folders at the end of the block. What remains is
  // tenmarkRunning, tenmarkUnmarked and tenmarkLink.
  EXPECT_EQ(qem::testing::FilesStartingWith(base.path().string(), "tenmark"), 3u);
}

}  // namespace

namespace {

TEST_F(TenMarkFileTest, SaveToFileSavesInPlaceForAnyNameOfThePackage) {
  MakePackage(package, {"a.txt=alpha"});
  fs::create_directories(folder.File("linked"));
  fs::create_symlink(package, folder.File("linked/L.tenmark"));
  ASSERT_TRUE(file.open(&gPackageOperation, package.c_str(), error));
  const std::string v2 = "v2", v3 = "v3";
  const auto* p2 = reinterpret_cast<const unsigned char*>(v2.data());
  const auto* p3 = reinterpret_cast<const unsigned char*>(v3.data());

  file.addOrReplaceFile(&gPackageOperation, "a.txt", p2, p2 + 2);
  // The package was opened by its real path and is saved through the link. Taken for another file,
  // the save would be a copy that leaves the package with its old entry.
  ASSERT_TRUE(file.saveToFile(&gPackageOperation, folder.File("linked/L.tenmark").c_str()));
  EXPECT_TRUE(fs::is_symlink(folder.File("linked/L.tenmark"))) << "saved in place, not onto the link";
  EXPECT_EQ(tenmark::testing::PythonEntries(package).at("a.txt"), "v2");
  EXPECT_FALSE(file.isModified());

  file.addOrReplaceFile(&gPackageOperation, "a.txt", p3, p3 + 2);
  std::string backslashed = package;
  // Turns the last separator into a backslash, which must still name the same package and not a
  // new file.
  backslashed[backslashed.rfind('/')] = '\\';
  ASSERT_TRUE(file.saveToFile(&gPackageOperation, backslashed.c_str()));
  EXPECT_EQ(tenmark::testing::PythonEntries(package).at("a.txt"), "v3");
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), "X.tenmark"), 2u) << "package and lock only";

  // Another path: a copy; the package stays open on its file.
  const std::string copy = folder.File("copy.tenmark");
  // This change stays pending: the copy is written without a.txt, while the package on disk keeps
  // it.
  file.removeFile(&gPackageOperation, "a.txt");
  ASSERT_TRUE(file.saveToFile(&gPackageOperation, copy.c_str()));
  EXPECT_EQ(tenmark::testing::PythonEntries(copy).count("a.txt"), 0u);
  EXPECT_EQ(tenmark::testing::PythonEntries(package).count("a.txt"), 1u);
  EXPECT_EQ(file.archivePath().toStdString(), package);
}

TEST_F(TenMarkFileTest, TheContractPackageEndsWithItsKeyTableAndNeverHalfStands) {
  MakePackage(package, {"heftung1/a.pdf=award", "signature/recipient.dat=recipients", "other=x"});
  ASSERT_TRUE(file.open(&gPackageOperation, package.c_str(), error));
  const std::string contract = folder.File("contract.tenmark");
  // A name the package lacks is skipped without failing the save, and "other" is not asked for, so
  // it stays out.
  const QStringList entries{"heftung1/a.pdf", "missing.pdf", "signature/recipient.dat"};
  ASSERT_TRUE(file.saveContract(&gPackageOperation, QByteArray::fromStdString(contract), entries, "<contract/>"));
  tenmark::testing::ExpectUnzipAccepts(contract);
  const auto listing = qem::testing::RunCommand({"zipinfo", "-1", contract});
  // zipinfo -1 prints the names in archive order, which shows that the key table comes last.
  EXPECT_EQ(listing.output, "heftung1/a.pdf\nsignature/recipient.dat\ncontent.xml\n");
  EXPECT_EQ(tenmark::testing::PythonEntries(contract).at("content.xml"), "<contract/>");

  const std::string before = qem::testing::ReadWholeFile(package);
  // The open package is refused as the target, under its own path and under the backslash
  // spelling, and its bytes stay the same.
  EXPECT_FALSE(file.saveContract(&gPackageOperation, QByteArray::fromStdString(package), entries, "<c/>"));
  std::string backslashed = package;
  backslashed[backslashed.rfind('/')] = '\\';
  EXPECT_FALSE(file.saveContract(&gPackageOperation, QByteArray::fromStdString(backslashed), entries, "<c/>"));
  EXPECT_EQ(qem::testing::ReadWholeFile(package), before);

  // A target that cannot be written leaves nothing behind, and what stood there stays.
  const std::string blocked = folder.File("blocked.tenmark");
  // A folder at the target path cannot be replaced by a file, which makes the save fail. The count
  // of 1 below is that folder alone, with no work file beside it.
  fs::create_directory(blocked);
  EXPECT_FALSE(file.saveContract(&gPackageOperation, QByteArray::fromStdString(blocked), entries, "<c/>"));
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), "blocked"), 1u);
  file.close(&gPackageOperation);
  EXPECT_FALSE(file.saveContract(&gPackageOperation, QByteArray::fromStdString(contract), entries, "<c/>"))
      << "no package open";
}

TEST_F(TenMarkFileTest, StripWithoutAWindowSavesThroughTheArchive) {
  MakePackage(package, {"a.txt=alpha"});
  ASSERT_TRUE(file.open(&gPackageOperation, package.c_str(), error));
  file.removeFile(&gPackageOperation, "a.txt");
  ASSERT_TRUE(file.strip(&gPackageOperation, nullptr));
  // With a.txt gone, the key table content.xml is the one entry left.
  EXPECT_EQ(tenmark::testing::PythonEntries(package).size(), 1u);
  EXPECT_FALSE(fs::exists(package + "+"));
  EXPECT_TRUE(fs::exists(lock)) << "still held";
}

}  // namespace
