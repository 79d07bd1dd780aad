// The package life cycle in the main window: opening read-only, the save question on close and
// quit, save as, moving a package, documents still open elsewhere and dropped files, with the
// boxes answered as a person would and the package files checked afterwards.
#include <unistd.h>

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/network_path.h"
#include "tender/signer/ui/tests/views_test_support.h"
#include "testing/other_user.h"
#include "testing/scope_exit.h"

namespace {

// What a scripted box showed.
struct ShownBox {
  std::string objectName;
  std::string caption;
  // Stays empty for a file dialog, as do the buttons and the default button; only message boxes
  // fill them.
  std::string text;
  std::vector<std::string> buttons;  // object names
  std::string defaultButton;
};

// Answers the modal dialogs in turn: a message box by the button's object name, a file dialog
// with "file:<path>" (accepted with that name) or "cancel".
class ScriptedDialogs {
 public:
  // A modal dialog blocks its caller but runs an event loop of its own, in which this timer still
  // fires. The object must therefore exist before the call that opens the dialog. The timer is a
  // member, so the connection ends with the object.
  explicit ScriptedDialogs(std::deque<std::string> answers) : m_answers(std::move(answers)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start(10);
  }
  const std::vector<ShownBox>& shown() const { return m_shown; }
  size_t left() const { return m_answers.size(); }

 private:
  void answer() {
    // A dialog that is not visible yet uses up no answer; the next tick, 10 ms later, looks again.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // When the answers run out, the box is cancelled so that the test does not hang. A message box
    // or file dialog is still recorded, so a check on the size of shown() reveals one that was not
    // expected.
    const std::string next = m_answers.empty() ? std::string("cancel") : m_answers.front();
    if (!m_answers.empty()) m_answers.pop_front();
    ShownBox box{dialog->objectName().toStdString(), dialog->windowTitle().toStdString(), {}, {}, {}};
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      m_shown.push_back(box);
      // With "file:/tmp/a.tenmark", rfind at position 0 tests the prefix and substr(5) leaves
      // "/tmp/a.tenmark". Any other answer rejects the dialog.
      if (next.rfind("file:", 0) == 0) {
        const QString path = QString::fromStdString(next.substr(5));
        files->setDirectory(QFileInfo(path).absolutePath());
        files->selectFile(QFileInfo(path).fileName());
        // The name typed as a person would: the dialog's own start name may land late.
        if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
        // QFileDialog makes done() protected, while QDialog declares it public and virtual. The
        // cast reaches the same override and skips the checks that the dialog's own accept step
        // makes on the name.
        static_cast<QDialog*>(files)->done(QDialog::Accepted);
      } else {
        static_cast<QDialog*>(files)->done(QDialog::Rejected);
      }
      return;
    }
    auto* message = qobject_cast<QMessageBox*>(dialog);
    // Any other kind of dialog is rejected. It uses up an answer but does not appear in shown().
    if (!message) {
      dialog->reject();
      return;
    }
    box.text = message->text().toStdString();
    if (message->defaultButton())
      box.defaultButton = message->defaultButton()->objectName().toStdString();
    // Stays null when no button bears the name in the answer; the box is then rejected as if
    // dismissed.
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : message->buttons()) {
      box.buttons.push_back(button->objectName().toStdString());
      if (button->objectName().toStdString() == next) chosen = button;
    }
    m_shown.push_back(box);
    if (chosen)
      chosen->click();
    else
      message->reject();
  }

  std::deque<std::string> m_answers;
  QTimer m_timer;
  std::vector<ShownBox> m_shown;
};

// Makes a file or folder unwritable even for root (immutable), and writable again at the end.
class Unwritable {
 public:
  // Create it after the files it protects are written. As a local of a test it is destroyed before
  // the fixture's temporary folder, which can then be removed.
  explicit Unwritable(std::string path) : m_path(std::move(path)) { set(true); }
  ~Unwritable() { set(false); }

 private:
  // Root passes over permission bits, so the immutable flag is used there, which needs a file
  // system that supports chattr. For other users the execute bit stays set, so a locked folder can
  // still be entered and its files reached, but no entry can be added, replaced or removed.
  void set(bool on) {
    if (geteuid() == 0)
      qem::testing::RunCommand({"chattr", on ? "+i" : "-i", m_path});
    else
      std::filesystem::permissions(m_path,
                                   on ? std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_exec
                                      : std::filesystem::perms::owner_all);
  }
  std::string m_path;
};

// A file that is missing or cannot be opened gives an empty string, so a comparison of two texts
// means something only if one of them is known to have content.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LifeCycle : public views_test::ViewsTest {
 protected:
  bool OpenStandard() { return Open(views_test::StandardKeyTable(), views_test::StandardEntries()); }
  // An entry added as the bidder would: the package counts as changed.
  static void Change(ALock& operation, const char* name = "heftung2/Eigene/new.pdf") {
    // The array holds 13 bytes with the closing zero; the end pointer drops it, so the entry gets
    // the 12 bytes of the text.
    static const unsigned char bytes[] = "new document";
    tenmark::TenMarkFile::instance().addFile(&operation, name, bytes, bytes + sizeof bytes - 1);
  }
  // isVisibleTo asks whether the label would show if the window did, so the answer still holds
  // after the window has been closed and hidden.
  bool MarkerVisible() const {
    for (QLabel* label : window->statusBar()->findChildren<QLabel*>())
      if (label->text().contains("readonly")) return label->isVisibleTo(window.get());
    return false;
  }
  // Sends a close event as the window manager does; whether the window accepted it.
  bool CloseWindow() {
    // The event starts out accepted, and a window that wants to stay open has to ignore it.
    // sendEvent returns only after the handler is done, including the boxes it opened, so the
    // scripted answers must be in place before this call.
    QCloseEvent event;
    QApplication::sendEvent(window.get(), &event);
    return event.isAccepted();
  }
  void DropOnWindow(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    // Both events point to this local object. They are delivered synchronously, so it outlives
    // their handling.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "a drag of file names is taken";
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
  }
  std::string Listing() { return ZipListing(package); }
};

TEST(LifeCycleNames, ProposalsAndNetworkFileSystems) {
  // A month, hour, minute and second below ten show that the stamps are padded with zeros.
  const QDateTime when(QDate(2024, 1, 31), QTime(9, 5, 7));
  struct Case {
    // A plain function pointer works because the name makers are static. The cases differ in the
    // stamp and in where it goes: copyProposal puts it before the last suffix, so Bid.x.tenmark
    // becomes Bid.x_202401310905.tenmark, while saveAsProposal puts it before the first dot of the
    // file name, so Bid.v2.tenmark becomes Bid_20240131090507.v2.tenmark. A dot in a folder name
    // must not count.
    QString (*make)(const QString&, const QDateTime&);
    const char* path;
    const char* expected;
  } cases[] = {
      {&MainWindow::saveAsName, "/bids/Bid.tenmark", "/bids/Bid_20240131-0905.tenmark"},
      {&MainWindow::copyProposal, "/bids/Bid.tenmark", "/bids/Bid_202401310905.tenmark"},
      {&MainWindow::copyProposal, "/bids/Bid", "/bids/Bid_202401310905"},
      {&MainWindow::copyProposal, "/b.tenmark/Bid.x.tenmark", "/b.tenmark/Bid.x_202401310905.tenmark"},
      {&MainWindow::saveAsProposal, "/bids/Bid.tenmark", "/bids/Bid_20240131090507.tenmark"},
      {&MainWindow::saveAsProposal, "/bids/Bid.v2.tenmark", "/bids/Bid_20240131090507.v2.tenmark"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.make(c.path, when).toStdString(), c.expected) << c.path;
  EXPECT_EQ(MainWindow::contractFileName("/bids/Bid.v2.tenmark").toStdString(), "Bid.v2_sign.tenmark");

  // Two of these values lie above the range of a signed 32-bit integer, so they have to reach the
  // function as positive longs without losing their upper half.
  for (long type : {0x6969L, 0x517BL, 0xFF534D42L, 0xFE534D42L, 0x65735546L})
    EXPECT_TRUE(isNetworkFileSystemType(type)) << std::hex << type;
  for (long type : {0xEF53L, 0x01021994L, 0x794C7630L}) EXPECT_FALSE(isNetworkFileSystemType(type));
  qem::testing::TempFolder folder{"network"};
  // Neither the file nor its folders exist, as with a name just typed for saving, and the question
  // must still get an answer. The test expects its temporary folder on a local file system.
  EXPECT_FALSE(isNetworkPath(QString::fromStdString(folder.File("not/yet/there.tenmark"))));
}

TEST_F(LifeCycle, OpenReadonlyShowsTheMarkerAndClosingNeverSaves) {
  views_test::MakePackage(package, views_test::StandardKeyTable(), views_test::StandardEntries());
  // Taken before the lock and compared after it is lifted, so the whole stay in the window is
  // covered.
  const std::string before = FileText(package);
  {
    // The lock must be in place before openFile, which decides while opening whether the package
    // is read-only.
    const Unwritable locked(package);
    ScriptedDialogs dialogs({"openReadonly"});
    ASSERT_TRUE(window->openFile(operation, QString::fromStdString(package), false));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Readonly Warning");
    EXPECT_EQ(dialogs.shown()[0].text,
              "This package file is readonly!\nYou may neither edit nor commit this package.\n\n"
              "In order to create a writable copy\nselect [Save As...].");
    EXPECT_EQ(dialogs.shown()[0].defaultButton, "saveCopy");
    EXPECT_TRUE(MarkerVisible());
    EXPECT_FALSE(window->isWritable());
    // Without a change the missing save question would prove nothing, since an unchanged package
    // closes silently too.
    Change(operation);
    window->close();
    EXPECT_EQ(dialogs.shown().size(), 1u) << "no save question for a read-only package";
    EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
    EXPECT_FALSE(MarkerVisible());
  }
  EXPECT_EQ(FileText(package), before);
}

TEST_F(LifeCycle, ReadonlyPackageCopiedByTheSaveAsAnswerOpensWritable) {
  views_test::MakePackage(package, views_test::StandardKeyTable(), views_test::StandardEntries());
  const std::string copy = folder.File("Copy.tenmark");
  // Only the package file is locked, not its folder, so the copy can be created beside it.
  const Unwritable locked(package);
  // The first answer goes to the read-only box, the second to the file dialog that its saveCopy
  // button opens.
  ScriptedDialogs dialogs({"saveCopy", "file:" + copy});
  ASSERT_TRUE(window->openFile(operation, QString::fromStdString(package), false));
  // The copy must match byte for byte; from here on the window works on the copy and leaves the
  // locked file alone.
  EXPECT_EQ(FileText(copy), FileText(package));
  EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), copy);
  EXPECT_TRUE(window->isWritable());
  EXPECT_FALSE(MarkerVisible());
  EXPECT_NE(window->windowTitle().toStdString().find("[" + copy + "]"), std::string::npos);
}

TEST_F(LifeCycle, ReadonlyPackageCancelledOrCopyDeclinedOpensNothing) {
  views_test::MakePackage(package, views_test::StandardKeyTable(), views_test::StandardEntries());
  const Unwritable locked(package);
  {
    ScriptedDialogs dialogs({"IDCANCEL"});
    EXPECT_FALSE(window->openFile(operation, QString::fromStdString(package), false));
    EXPECT_EQ(dialogs.shown().size(), 1u);
  }
  {
    // Three boxes follow each other: the read-only question, the file dialog and the failure
    // message. Cancelling the file dialog counts as a failed copy, so the text is checked on the
    // third box, index 2.
    ScriptedDialogs dialogs({"saveCopy", "cancel", "IDOK"});
    EXPECT_FALSE(window->openFile(operation, QString::fromStdString(package), false));
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[2].text, "Failed to save a copy!");
  }
  EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
}

// A package nobody may read (mode 000) is said as unreadable, with the system's reason, before
// anything is asked: it is no write-protected package.
TEST_F(LifeCycle, AnUnreadablePackageIsSaidWithTheSystemsReason) {
  namespace fs = std::filesystem;
  views_test::MakePackage(package, views_test::StandardKeyTable(), views_test::StandardEntries());
  fs::permissions(package, fs::perms::none);
  // Restores access on each way out, including the early return of a failed ASSERT. The error_code
  // overload keeps the cleanup from throwing.
  const qem::testing::ScopeExit readable([&] {
    std::error_code ignored;
    fs::permissions(package, fs::perms::owner_read | fs::perms::owner_write, ignored);
  });
  // Opening succeeds despite mode 000 when the process is root, so this tests the effect of the
  // permissions and not the user id.
  if (std::ifstream(package)) {
    // File permissions do not bind root: the case runs again, as an ordinary user in a user
    // namespace of its own, so it runs where the suite runs as root too.
    ASSERT_EQ(std::getenv("QEM_ORDINARY_USER_RUN"), nullptr) << "file permissions do not bind this user";
    std::string why;
    // Starts this same test binary with a filter for this one test. The variable marks the inner
    // run: if the file is readable there as well, the assertion above fails instead of starting
    // yet another process.
    const auto command = qem::testing::AsOrdinaryUser(
        {"env", "QEM_ORDINARY_USER_RUN=1", fs::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=LifeCycle.AnUnreadablePackageIsSaidWithTheSystemsReason"},
        why);
    ASSERT_FALSE(command.empty()) << why;
    const auto run = qem::testing::RunCommand(command);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The exit code alone could also be zero if the filter matched no test, so the summary must
    // say that one test ran and passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    // The inner run has made the checks below; as root they could not hold.
    return;
  }
  const std::string said = "File " + package + " cannot be read: " + std::strerror(EACCES);
  {
    ScriptedDialogs dialogs({"IDOK"});
    EXPECT_FALSE(window->openFile(operation, QString::fromStdString(package), false));
    ASSERT_EQ(dialogs.shown().size(), 1u) << "one message, no read-only question";
    EXPECT_EQ(dialogs.shown()[0].text, said);
    EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
  }
  // The package model says the same to a caller that opens it directly.
  QString error;
  EXPECT_FALSE(tenmark::TenMarkFile::instance().open(&operation, package.c_str(), error));
  EXPECT_EQ(error.toStdString(), said);
}

TEST_F(LifeCycle, ChangesAskOnCloseAndCancelKeepsWindowAndPackage) {
  ASSERT_TRUE(OpenStandard());
  // The package stays changed through the first two blocks, since Cancel neither saves nor drops
  // the change. Each block can therefore expect the question again.
  Change(operation);
  {
    ScriptedDialogs dialogs({"IDCANCEL"});
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Close");
    EXPECT_EQ(dialogs.shown()[0].text, "Do you want to save the changes in " + package + "?");
    EXPECT_EQ(dialogs.shown()[0].defaultButton, "IDYES");
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen());
  // Listing reads the package file on disk, so it shows that the added entry has not been written
  // yet.
  EXPECT_EQ(Listing().find("new.pdf"), std::string::npos);
  {
    // Quitting asks the same; Cancel keeps the program (no quit is posted).
    ScriptedDialogs dialogs({"IDCANCEL"});
    bool quitted = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitted = true; });
    window->quit();
    // Handles events that quit() may have posted, so that the flag is not read too early.
    QApplication::processEvents();
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_FALSE(quitted);
    EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen());
  }
  {
    // The same pending change is now saved, and the close goes through with this single question.
    ScriptedDialogs dialogs({"IDYES"});
    EXPECT_TRUE(CloseWindow());
    EXPECT_EQ(dialogs.shown().size(), 1u);
  }
  EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
  EXPECT_NE(Listing().find("heftung2/Eigene/new.pdf"), std::string::npos) << "Yes saved";
}

// A package made elsewhere (its key table in another layout than this program writes) opened,
// looked at through the window's periodic refresh and closed: nothing to save, nothing asked,
// the file as it was.
TEST_F(LifeCycle, AnUnchangedPackageClosesWithoutAQuestion) {
  ASSERT_TRUE(OpenStandard());
  // Read after opening, so the comparison at the end covers the refreshes and the close.
  const std::string before = qem::testing::ReadWholeFile(package);
  window->slotTimer();
  window->slotTimer();
  EXPECT_FALSE(tenmark::TenMarkFile::instance().isModified());
  // With no answers given, an unexpected box would be cancelled and recorded, which fails the two
  // checks after it.
  ScriptedDialogs dialogs({});
  EXPECT_TRUE(CloseWindow());
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().text;
  EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
  EXPECT_EQ(qem::testing::ReadWholeFile(package), before);
}

TEST_F(LifeCycle, NoAnswerClosesWithoutSavingAndOpeningAnotherFileClosesFirst) {
  ASSERT_TRUE(OpenStandard());
  Change(operation);
  const std::string other = folder.File("Other.tenmark");
  views_test::MakePackage(other, views_test::StandardKeyTable(), views_test::StandardEntries());
  // The single answer belongs to the save question for the first package, which openFile closes
  // before it opens the other one.
  ScriptedDialogs dialogs({"IDNO"});
  ASSERT_TRUE(window->openFile(operation, QString::fromStdString(other), false));
  EXPECT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), other);
  // This lists the first package, not the one now open: No has dropped the added entry.
  EXPECT_EQ(Listing().find("new.pdf"), std::string::npos);
}

TEST_F(LifeCycle, FailedSaveAsKeepsThePackageOpenAndASavedOneOpensUnderItsName) {
  ASSERT_TRUE(OpenStandard());
  Change(operation);
  const std::string locked = folder.File("locked");
  std::filesystem::create_directories(locked);
  {
    // The target does not exist yet, so its folder is locked; that stops the new file from being
    // created.
    const Unwritable guard(locked);
    ScriptedDialogs dialogs({"file:" + locked + "/New.tenmark", "IDOK"});
    QString chosen;
    window->saveAs(&chosen);
    // The chosen name is handed back even though the copy failed, so a caller cannot take a filled
    // name as a sign of success.
    EXPECT_EQ(chosen.toStdString(), locked + "/New.tenmark");
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Save as:");
    EXPECT_EQ(dialogs.shown()[1].text, "Failed to save a copy!");
  }
  // The reference stays good for the rest of the test, as the one instance serves whichever
  // package is open.
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(file.archivePath().toStdString(), package);
  EXPECT_TRUE(ContractView());
  const std::string saved = folder.File("Saved.tenmark");
  ScriptedDialogs dialogs({"file:" + saved});
  window->saveAs();
  EXPECT_EQ(file.archivePath().toStdString(), saved);
  // The change made before the failed attempt is still pending and goes into the new file.
  EXPECT_NE(ZipListing(saved).find("heftung2/Eigene/new.pdf"), std::string::npos);
  EXPECT_NE(window->windowTitle().toStdString().find("[" + saved + "]"), std::string::npos);
}

TEST_F(LifeCycle, MoveOntoAWritableFileOffersOverwriteAsDefault) {
  const std::string from = folder.File("From.tenmark");
  const std::string to = folder.File("To.tenmark");
  // The unnamed streams close at the end of their statements, so both files are complete on disk
  // before the move.
  std::ofstream(from) << "package";
  std::ofstream(to) << "older";
  // moveFile takes the target by reference and may replace it with a name chosen in its dialogs.
  QString target = QString::fromStdString(to);
  {
    ScriptedDialogs dialogs({"IDCANCEL"});
    EXPECT_FALSE(window->moveFile(window.get(), QString::fromStdString(from), target));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].defaultButton, "overwrite");
    EXPECT_EQ(dialogs.shown()[0].buttons, (std::vector<std::string>{"saveAs", "IDCANCEL", "overwrite"}));
    // rfind with position 0 gives 0 only if the text starts with this string. What follows the
    // bracket is not compared.
    EXPECT_EQ(dialogs.shown()[0].text.rfind("Could not move package file to\n  " + to + "\n(", 0), 0u);
    EXPECT_EQ(FileText(from), "package") << "Cancel leaves the source";
  }
  {
    // Cancel left both files in place, so the same move can run again and now replace the older
    // one.
    ScriptedDialogs dialogs({"overwrite"});
    EXPECT_TRUE(window->moveFile(window.get(), QString::fromStdString(from), target));
    EXPECT_EQ(FileText(to), "package");
    EXPECT_FALSE(std::filesystem::exists(from));
  }
}

TEST_F(LifeCycle, MoveThatCannotOverwriteEndsAndSaveAsChoosesAnotherName) {
  const std::string locked = folder.File("locked");
  std::filesystem::create_directories(locked);
  const std::string from = folder.File("From.tenmark");
  const std::string to = locked + "/To.tenmark";
  std::ofstream(from) << "package";
  std::ofstream(to) << "older";
  {
    // The folder is locked and not the file, so the target can still be reached but its entry
    // cannot be replaced. After the failed overwrite a message ends the move, without a second
    // choice of name.
    const Unwritable guard(locked);
    QString target = QString::fromStdString(to);
    ScriptedDialogs dialogs({"overwrite", "IDOK"});
    EXPECT_FALSE(window->moveFile(window.get(), QString::fromStdString(from), target));
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].text, "Can't overwrite\n  " + to);
    // The failed overwrite must leave the old target whole; the source is used again for the next
    // move.
    EXPECT_EQ(FileText(to), "older");
  }
  // Not there and not writable: "Save as..." is the default and names another file.
  const std::string elsewhere = folder.File("Elsewhere.tenmark");
  // The folder "missing" is not created, so there is no file to overwrite, and the box has two
  // buttons instead of the three it shows for an existing writable target.
  QString target = QString::fromStdString(folder.File("missing/To.tenmark"));
  ScriptedDialogs dialogs({"saveAs", "file:" + elsewhere});
  EXPECT_TRUE(window->moveFile(window.get(), QString::fromStdString(from), target));
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].defaultButton, "saveAs");
  EXPECT_EQ(dialogs.shown()[0].buttons.size(), 2u);
  // The name picked in the file dialog comes back through the reference, so the caller knows where
  // the package went.
  EXPECT_EQ(target.toStdString(), elsewhere);
  EXPECT_EQ(FileText(elsewhere), "package");
}

TEST_F(LifeCycle, TheContractPackageHoldsTheContractDocumentsAndThePackageStaysOpen) {
  ASSERT_TRUE(OpenStandard());
  // This unsaved entry lets the test see further down that saveContract also saves the open
  // package.
  Change(operation);
  const std::string out = folder.File("out");
  std::filesystem::create_directories(out);
  // Only the folder of this path is kept. The file name is built from the open package and
  // "_sign", and the argument is updated to the path really written.
  QFileInfo target(QString::fromStdString(out + "/anything.tenmark"));
  ASSERT_TRUE(window->saveContract(operation, window.get(), target));
  EXPECT_EQ(target.absoluteFilePath().toStdString(), out + "/P_sign.tenmark");
  const std::string contract = ZipListing(out + "/P_sign.tenmark");
  for (const char* entry : {"content.xml", "heftung2/shared.pdf", "heftung2/Anlagen/sub/a.pdf",
                            "signature/heftung2/sig.p7s"})
    EXPECT_NE(contract.find(entry), std::string::npos) << entry << "\n" << contract;
  // Entries under heftung1 must be absent from the archive, and the key table check below makes
  // sure that they are not still listed there either.
  for (const char* entry : {"heftung1/award_only.pdf", "heftung1/LV.D83"})
    EXPECT_EQ(contract.find(entry), std::string::npos) << entry << "\n" << contract;
  // Counts the structure entries named heftung1 in the packed key table. It needs unzip and
  // xmllint on the machine, and xmllint ends its number with a newline.
  const auto xml = qem::testing::RunCommand(
      {"sh", "-c", "unzip -p '" + out + "/P_sign.tenmark' content.xml | xmllint --xpath "
                   "'count(//structure/file[name=\"heftung1\"])' -"});
  EXPECT_EQ(xml.output, "0\n") << "the key table names no award documents";
  EXPECT_NE(Listing().find("heftung2/Eigene/new.pdf"), std::string::npos) << "the package was saved";
  EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen());
  EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), package);
}

TEST_F(LifeCycle, TheOpenCommandOpensTheChosenFileAndReportsIt) {
  views_test::MakePackage(package, views_test::StandardKeyTable(), views_test::StandardEntries());
  QStringList reported;
  QObject::connect(window.get(), &MainWindow::opened,
                   [&](const QFileInfo* file) { reported << file->absoluteFilePath(); });
  {
    // Cancelling must open nothing and report nothing; the list is checked once at the end and may
    // hold just the one file opened later.
    ScriptedDialogs dialogs({"cancel"});
    window->open();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Open ten-mark");
    EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
  }
  ScriptedDialogs dialogs({"file:" + package});
  window->open();
  EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), package);
  EXPECT_EQ(reported, QStringList{QString::fromStdString(package)});
  // The operation created for the command must not stay registered with the window after open()
  // returns.
  EXPECT_EQ(window->currentOperation(), nullptr) << "the command's record is gone";
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// A document of the package whose program still runs.
class StillRunning : public DocumentLauncher {
 public:
  // Stays true however long the test waits, so the document counts as open for each attempt to
  // close.
  bool running() const override { return true; }
};

TEST_F(LifeCycle, DocumentsOpenElsewhereRefuseTheFirstQuitAndAskLater) {
  ASSERT_TRUE(OpenStandard());
  DokuListViewItem* a = Find(ContractView(), "a.pdf");
  ASSERT_TRUE(a);
  // The item must belong to a FileItemProxy, as the cast result is used directly. The proxy takes
  // ownership of the launcher.
  dynamic_cast<FileItemProxy*>(a->proxy().get())->setLauncher(std::make_unique<StillRunning>());
  {
    // The first attempt only informs and refuses. The window remembers it, so the next attempt
    // asks whether to close anyway.
    ScriptedDialogs dialogs({"IDOK"});
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              "Files are still open in other programs.\nPlease first close all open documents!");
  }
  {
    // No keeps the package open, and a further attempt gets the question again, not the first
    // message.
    ScriptedDialogs dialogs({"IDNO"});
    EXPECT_FALSE(CloseWindow());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              "Files are still open in other programs. Do you still want to close TenMark?");
  }
  EXPECT_TRUE(tenmark::TenMarkFile::instance().isOpen());
  // Nothing in the package was changed, so one Yes is enough and no save question follows.
  ScriptedDialogs dialogs({"IDYES"});
  EXPECT_TRUE(CloseWindow());
  EXPECT_FALSE(tenmark::TenMarkFile::instance().isOpen());
}

TEST_F(LifeCycle, DropsOfFoldersOrPairsAreRefusedAndAPackageReplacesOnlyAfterYes) {
  ASSERT_TRUE(OpenStandard());
  const std::string other = folder.File("Other.tenmark");
  views_test::MakePackage(other, views_test::StandardKeyTable(), views_test::StandardEntries());
  {
    // Each drop takes one answer: a message for the folder, a message for the two files and the
    // question for the single package.
    ScriptedDialogs dialogs({"IDOK", "IDOK", "IDNO"});
    DropOnWindow({QString::fromStdString(folder.File(""))});
    DropOnWindow({QString::fromStdString(package), QString::fromStdString(other)});
    DropOnWindow({QString::fromStdString(other)});
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].text, "Dropped data doesn't represent a local file.");
    EXPECT_EQ(dialogs.shown()[1].text,
              "Dropped data represents more than one file.\n\nOnly drag single Ten-Mark packages.");
    EXPECT_EQ(dialogs.shown()[2].text,
              "Do you want to close your current ten-mark document and open " + other + "?");
    // After two refusals and a No, the first package must still be the open one.
    EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), package);
  }
  // The package has no changes, so Yes to the replacement is the only answer needed.
  ScriptedDialogs dialogs({"IDYES"});
  DropOnWindow({QString::fromStdString(other)});
  EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), other);
}

}  // namespace
