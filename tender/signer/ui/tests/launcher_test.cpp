// Opening package entries in outside programs: a viewer double holding its copy, the desktop
// handler double receiving one argument, the confirmation for programs, and edits taken back or
// refused (same bytes, read-only items, signed copies).
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStatusBar>

#include <cstdlib>

#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/document_launcher.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

// Runs launchers against a package built from this key table and the entry list below, whose paths
// join a folder name and a file name from the table. The fixture puts a recording xdg-open first
// in PATH, and the tests read its log to learn what was started. Two tests go through the proxy's
// open(); two build a DocumentFileLauncher directly, in the order init, write, outside edit,
// update; the catalogue test does both. What update() took back is judged by its result and by
// reading the entry from the package again.
std::string LauncherKeyTable() {
  return views_test::KeyTable(
      "<common></common><structure>"
      "<file><name>heftung1</name><file><name>award.pdf</name></file>"
      " <file><name>LV.D83</name><dattyp>1</dattyp></file></file>"
      "<file><name>heftung2</name><file><name>offer.pdf</name></file>"
      " <file><name>tool</name></file><file><name>start.desktop</name></file>"
      " <file><name>prog.bin</name></file><file><name>fragen.qa</name><dattyp>107</dattyp></file></"
      "file>"
      "</structure>");
}

std::vector<std::pair<std::string, std::string>> LauncherEntries() {
  // The literal for prog.bin is split after \x7f because a hex escape takes every hex digit that
  // follows, and the E of ELF is one. The length 7 counts the bytes 7f, E, L, F, 2, 1, 1; with the
  // 64 letters the entry has 71 bytes.
  return {{"heftung1/award.pdf", "%PDF-1.4 award"},
          {"heftung1/LV.D83", "request"},
          {"heftung2/offer.pdf", "%PDF-1.4 offer"},
          {"heftung2/tool", "#!/bin/sh\necho run\n"},
          {"heftung2/start.desktop", "[Desktop Entry]\nType=Application\nExec=true\n"},
          {"heftung2/fragen.qa", "<catalogue/>"},
          {"heftung2/prog.bin", std::string("\x7f"
                                            "ELF\x02\x01\x01",
                                            7) +
                                    std::string(64, 'A')}};
}

void WriteScript(const std::string& path, const std::string& body) {
  // The temporary stream closes at the end of this statement, so the script is complete and no
  // longer open for writing before it is made executable and started.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class Launchers : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    // The desktop handler double: records its argument count and arguments, then ends.
    std::filesystem::create_directories(folder.File("bin"));
    // The record holds the argument count, a colon and the arguments. A path split at a blank
    // would give "2:" instead of "1:". Lines are appended, so a further start shows up as a
    // further line.
    WriteScript(folder.File("bin/xdg-open"),
                "echo \"$#:$*\" >> \"" + folder.File("xdg.txt") + "\"\n");
    // Copied into a string before setenv replaces the value the returned pointer refers to;
    // TearDown needs the old text.
    m_path = std::getenv("PATH");
    setenv("PATH", (folder.File("bin") + ":" + m_path).c_str(), 1);
    ASSERT_TRUE(Open(LauncherKeyTable(), LauncherEntries()));
  }
  void TearDown() override {
    setenv("PATH", m_path.c_str(), 1);
    // Both settings are removed while the window is still there, before the base class tears down,
    // so that a viewer set by one test does not decide how the next one opens a PDF.
    window->userSettings().remove("pdf_app");
    window->userSettings().remove("pdf_shellExec");
    ViewsTest::TearDown();
  }
  // The award tree may sit in the contract view's tab (one tab for both).
  FileItemProxy* Proxy(bool, const char* name) {
    DokuListViewItem* item = Find(ContractView(), name);
    if (!item && window->awardDocumentsTab(false))
      item = Find(window->awardDocumentsTab(false)->view(), name);
    // Null stands both for an entry that was not found and for one whose proxy has another type,
    // so callers check the result before using it.
    return item ? dynamic_cast<FileItemProxy*>(item->proxy().get()) : nullptr;
  }
  std::string Stored(const char* name) {
    QByteArray bytes;
    tenmark::TenMarkFile::instance().readFile(&operation, name, bytes, false);
    return bytes.toStdString();
  }
  // An empty result means the handler double has not written anything, which the tests use as
  // proof that it was not started.
  std::string HandlerRecord() { return qem::testing::ReadFileOrEmpty(folder.File("xdg.txt")); }

  std::string m_path;
};

TEST_F(Launchers, PdfViewerHoldsItsCopyAndTheCopyGoesWhenItEnds) {
  const std::string viewer = folder.File("viewer");
  // The script opens its second argument on descriptor 3 before it writes the .args file. Once
  // that file exists, the copy is therefore already held. The loop keeps the descriptor open until
  // a .stop file appears, and the end of the script releases it.
  WriteScript(viewer,
              "exec 3<\"$2\"\necho \"$*\" > \"$0.args\"\n"
              "while [ ! -e \"$0.stop\" ]; do sleep 0.05; done\n");
  window->setPdfShellExec(false);
  window->userSettings().setValue("pdf_app", QString::fromStdString(viewer));
  FileItemProxy* offer = Proxy(true, "offer.pdf");
  ASSERT_NE(offer, nullptr);
  offer->open(operation);
  ASSERT_NE(offer->launcher(), nullptr);
  const QString copy = tenmark::TenMarkFile::instance().tempFolder() + "heftung2/offer.pdf";
  ASSERT_TRUE(
      ProcessUntil([&] { return QFileInfo::exists(QString::fromStdString(viewer + ".args")); }));
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(viewer + ".args"),
            "-NoRegister " + QFileInfo(copy).absoluteFilePath().toStdString() + "\n");
  EXPECT_TRUE(offer->isDocumentOpen()) << "the viewer holds the copy";
  EXPECT_TRUE(QFileInfo::exists(copy));
  offer->open(operation);
  EXPECT_EQ(HandlerRecord(), "") << "a second open while the viewer runs does nothing";

  // Creating the file is enough, as the script tests for existence. The end of the viewer is then
  // noticed while events are processed, hence the wait.
  std::ofstream(viewer + ".stop") << "";
  EXPECT_TRUE(ProcessUntil([&] { return !offer->isDocumentOpen(); }));
  EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy is deleted once free";

  // Missing viewer: the warning names it, and nothing runs.
  window->userSettings().setValue("pdf_app", "no-such-viewer.exe");
  // The answerer must exist before open(), because the warning appears during that call and has to
  // be answered there.
  views_test::BoxAnswerer boxes;
  offer->open(operation);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("Couldn't launch 'no-such-viewer.exe'"), std::string::npos);
  EXPECT_EQ(offer->launcher(), nullptr);
}

TEST_F(Launchers, DocumentsGoToTheHandlerAsOneArgumentProgramsAfterConfirmation) {
  FileItemProxy* offer = Proxy(true, "offer.pdf");
  ASSERT_NE(offer, nullptr);
  // No viewer is set in this test, so the PDF arrives at the desktop handler double.
  offer->open(operation);
  ASSERT_TRUE(ProcessUntil([&] { return !HandlerRecord().empty(); }));
  const QString copy = tenmark::TenMarkFile::instance().tempFolder() + "heftung2/offer.pdf";
  EXPECT_EQ(HandlerRecord(), "1:" + QFileInfo(copy).absoluteFilePath().toStdString() + "\n");

  // Three forms of program: a shell script without an extension, a desktop entry, and a file that
  // begins with an ELF header under a harmless-looking extension.
  for (const char* name : {"tool", "start.desktop", "prog.bin"}) {
    SCOPED_TRACE(name);
    // The record of the previous start has to go, otherwise the wait at the end of the loop would
    // be satisfied before this program reaches the handler.
    std::filesystem::remove(folder.File("xdg.txt"));
    FileItemProxy* program = Proxy(true, name);
    ASSERT_NE(program, nullptr);
    {
      // The block ends the refusing answerer before the accepting one is created, so the two never
      // compete for the same box.
      views_test::BoxAnswerer refuse("IDNO");
      program->open(operation);
      ASSERT_EQ(refuse.boxes().size(), 1u);
      EXPECT_EQ(refuse.boxes()[0].objectName, "confirmProgram");
    }
    EXPECT_EQ(program->launcher(), nullptr);
    EXPECT_FALSE(
        QFileInfo::exists(tenmark::TenMarkFile::instance().tempFolder() + "heftung2/" + name))
        << "a refused program leaves no copy";
    views_test::BoxAnswerer accept("IDYES");
    program->open(operation);
    EXPECT_EQ(accept.boxes().size(), 1u);
    EXPECT_TRUE(ProcessUntil([&] { return !HandlerRecord().empty(); }));
  }
}

// One outside edit of the contract copy: the bytes written, the time shift, whether it goes back.
struct EditCase {
  const char* what;
  std::string bytes;
  // Counted from the modification time of the freshly written copy; a negative value makes the
  // edited file older than that.
  int secondsLater;
  bool storedBack;
};

TEST_F(Launchers, EditsOfAnEditableEntryGoBackUnlessTheBytesAreTheSame) {
  // The rows separate time, size and content. The second has a later time but equal bytes and
  // stays out. The last two are both an hour older: "%PDF-1.4 offer, longer" has 22 bytes against
  // 14 and goes back, while "%PDF-1.4 OFFER" also has 14 and is not taken as an edit.
  const EditCase cases[] = {
      {"new bytes", "%PDF-1.4 changed offer", 5, true},
      {"same bytes, later time", "%PDF-1.4 offer", 5, false},
      {"time gone back, other size", "%PDF-1.4 offer, longer", -3600, true},
      {"time gone back, same size", "%PDF-1.4 OFFER", -3600, false},
  };
  FileItemProxy* offer = Proxy(true, "offer.pdf");
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(offer->editMode());
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new launcher for each row, so that what it remembers of the last copy does not carry over.
    tenmark::DocumentFileLauncher launcher(offer);
    launcher.document().init(offer->path(), true, offer);
    ASSERT_TRUE(launcher.document().write("%PDF-1.4 offer", false));
    const QString disk = launcher.document().diskPath();
    // Read after write(), since this is the time the edit is shifted against.
    const QDateTime written = QFileInfo(disk).lastModified();
    {
      QFile file(disk);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
      // The bytes must reach the file before its time is set; a later write from the buffer would
      // set the time to now again. The file closes with the block, before update() looks at it.
      file.flush();
      file.setFileTime(written.addSecs(c.secondsLater), QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(launcher.update(operation), c.storedBack);
    EXPECT_EQ(Stored("heftung2/offer.pdf"), c.storedBack ? c.bytes : "%PDF-1.4 offer");
    EXPECT_FALSE(launcher.update(operation)) << "a change is taken back once";
    // Back to the package's original for the next case.
    const std::string original = "%PDF-1.4 offer";
    const auto* begin = reinterpret_cast<const unsigned char*>(original.data());
    // Takes a begin and end pointer into the local string and writes to the package directly, past
    // the launcher. Without it the next row would compare with the bytes of this one.
    tenmark::TenMarkFile::instance().addOrReplaceFile(&operation, "heftung2/offer.pdf", begin,
                                                      begin + original.size());
  }
}

TEST_F(Launchers, ReadOnlyItemsWarnOnceAndSignedCopiesAreNeverTakenBack) {
  auto edit = [](const QString& disk, const char* bytes) {
    // As editors save: a new file renamed over the copy (a read-only copy does not stop that).
    const QString fresh = disk + ".new";
    QFile file(fresh);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush();
    // Ten seconds ahead, so the edit counts as later than the copy even where both are written
    // within the same tick of the file system's clock.
    file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    file.close();
    // rename needs write permission on the folder, not on the file it replaces, so this also works
    // on a copy with mode 0444.
    EXPECT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(disk).constData()),
              0);
  };

  FileItemProxy* award = Proxy(false, "award.pdf");
  ASSERT_NE(award, nullptr);
  ASSERT_FALSE(award->editMode());
  {
    tenmark::DocumentFileLauncher launcher(award);
    launcher.document().init(award->path(), true, award);
    ASSERT_TRUE(launcher.document().write("%PDF-1.4 award", false));
    // One answerer spans both edits, so its count of one covers the two update() calls together.
    views_test::BoxAnswerer boxes;
    edit(launcher.document().diskPath(), "edited award");
    EXPECT_FALSE(launcher.update(operation));
    edit(launcher.document().diskPath(), "edited award again");
    EXPECT_FALSE(launcher.update(operation));
    ASSERT_EQ(boxes.boxes().size(), 1u) << "the warning comes once per launcher";
    EXPECT_EQ(boxes.boxes()[0].text,
              "You have edited a write-protected file! All changes will be discarded!");
    EXPECT_EQ(Stored("heftung1/award.pdf"), "%PDF-1.4 award");
  }
  {
    FileItemProxy* request = Proxy(false, "LV.D83");
    ASSERT_NE(request, nullptr);
    tenmark::DocumentFileLauncher launcher(request);
    launcher.document().init(request->path(), true, request);
    ASSERT_TRUE(launcher.document().write("request", false));
    views_test::BoxAnswerer boxes;
    edit(launcher.document().diskPath(), "edited request");
    EXPECT_FALSE(launcher.update(operation));
    EXPECT_TRUE(boxes.boxes().empty()) << "no warning for the copy of a request file";
  }
  {
    FileItemProxy* offer = Proxy(true, "offer.pdf");
    ASSERT_NE(offer, nullptr);
    tenmark::DocumentFileLauncher launcher(offer);
    launcher.document().init(offer->path(), true, offer);
    // The second argument is true here, unlike in the other cases, and the copy ends up with mode
    // 0444. The offer itself is editable, as the test before asserts, so it is the signed copy
    // that keeps the edit out.
    ASSERT_TRUE(launcher.document().write("%PDF-1.4 offer", true));
    views_test::BoxAnswerer boxes;
    launcher.markReadOnly();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "This File is signed, it will be opened with write protection!");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(launcher.document().diskPath()).constData(), &st), 0);
    // The mask drops the file type bits; 0444 is read permission for owner, group and others, with
    // no write bit.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    edit(launcher.document().diskPath(), "edited signed offer");
    EXPECT_FALSE(launcher.update(operation));
    EXPECT_EQ(Stored("heftung2/offer.pdf"), "%PDF-1.4 offer");
  }
}

TEST_F(Launchers, TheCatalogueLauncherTakesBackItsCopyAndNeedsRulecheckBesideTheProgram) {
  auto* catalogue = dynamic_cast<QAItemProxy*>(Proxy(true, "fragen.qa"));
  ASSERT_NE(catalogue, nullptr);
  // No rulecheck beside the test program: the status bar says so and nothing is kept.
  catalogue->open(operation);
  EXPECT_EQ(catalogue->launcher(), nullptr);
  EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), "Cannot find the RuleCheck");

  // Built directly, as open() kept no launcher. prepare() writes the copy to disk without starting
  // a program, so update() can be tried without rulecheck.
  tenmark::QuestionCatalogueLauncher launcher(catalogue);
  ASSERT_TRUE(launcher.prepare(operation));
  const QString disk = launcher.document().diskPath();
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(disk.toStdString()), "<catalogue/>");
  {
    QFile file(disk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<catalogue answered=\"1\"/>");
    file.flush();
    file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
  }
  // Reset first, so that the 1 found after update() can only have been set by that call.
  catalogue->entry().visitState = 0;
  EXPECT_TRUE(launcher.update(operation));
  EXPECT_EQ(Stored("heftung2/fragen.qa"), "<catalogue answered=\"1\"/>");
  EXPECT_EQ(catalogue->entry().visitState, 1) << "the catalogue was checked again";
  EXPECT_FALSE(launcher.running());
}

}  // namespace
