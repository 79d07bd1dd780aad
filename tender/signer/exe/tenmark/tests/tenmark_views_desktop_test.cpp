// The staged tenmark with a package, as a person uses it on a private X display: the tree in a
// kept screenshot, and entries dragged out by xdotool onto a small drop window of the test that
// records what each drag offers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "tender/signer/ui/tests/signed_message.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& condition, int ms) {
  const auto start = Clock::now();
  while (!condition()) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Takes file drops, records the actions each drag offers and takes a move when one is offered.
class DropRecorder final : public QWidget {
 public:
  DropRecorder() {
    setWindowTitle("DropRecorder");
    setGeometry(860, 100, 140, 140);
    setAcceptDrops(true);
    setAutoFillBackground(true);
  }
  std::vector<Qt::DropActions> offered;
  std::vector<QString> files;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->possibleActions() & Qt::MoveAction) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->acceptProposedAction();
    }
  }
  void dropEvent(QDropEvent* event) override {
    offered.push_back(event->possibleActions());
    for (const QUrl& url : event->mimeData()->urls()) files.push_back(url.toLocalFile());
    if (event->possibleActions() & Qt::MoveAction) {
      event->setDropAction(Qt::MoveAction);
      event->accept();
    } else {
      event->acceptProposedAction();
    }
  }
};

// The y of each group of rows holding yellow folder pixels (#ffff00), top to bottom, and the
// left-most x of the first group.
struct FolderRows {
  std::vector<int> rows;
  int left = 0;
  int yellow = 0;
};

// The first row of the selection's dark blue in the left half (the current signature root).
int FindSelectedRow(const QImage& image, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x)
      if (image.pixel(x, y) == qRgb(0x00, 0x00, 0x80)) return y;
  return -1;
}

FolderRows FindFolderRows(const QImage& image, int width, int height) {
  FolderRows found;
  found.left = width;
  int last = -100;
  for (int y = 0; y < height; ++y) {
    bool any = false;
    for (int x = 0; x < width / 2; ++x)
      if (image.pixel(x, y) == qRgb(0xff, 0xff, 0x00)) {
        any = true;
        ++found.yellow;
        if (found.rows.empty() || y - last <= 1) found.left = std::min(found.left, x);
      }
    if (!any) continue;
    if (y - last > 4) found.rows.push_back(y);
    last = y;
  }
  return found;
}

class TenmarkViewsDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (qem::testing::RunCommand(
            {"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"})
            .exitCode != 0)
      return;
    s_session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "tenmark_views_desktop_tests";
    static char* argv[] = {name, nullptr};
    s_app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    s_app.reset();
    s_session.reset();
  }

  void SetUp() override {
    if (!s_session) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    setenv("HOME", m_home.path().c_str(), 1);
    ASSERT_TRUE(tenmark_test::QuietUpdateCheck());

    WritePackage();
    if (HasFatalFailure()) return;
    unsetenv("QT_QPA_PLATFORM");
    m_program = tenmark_test::StartTenmark(QEM_STAGE, m_package, m_errors, {}, &m_pid);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ASSERT_NE(m_program, nullptr);
    const auto found = qem::testing::RunCommand({"timeout", "20", "xdotool", "search", "--sync",
                                                 "--onlyvisible", "--name", "^ten-mark \\["});
    ASSERT_EQ(found.exitCode, 0) << Errors();
    m_recorder.show();
    ASSERT_TRUE(WaitUntil(
        [] {
          return qem::testing::RunCommand(
                     {"xdotool", "search", "--onlyvisible", "--name", "^DropRecorder$"})
                     .exitCode == 0;
        },
        5000));
    WaitUntil([] { return false; }, 700);
  }
  void TearDown() override { tenmark_test::EndTenmark(m_program, m_pid); }
  // Rows: the contract root and "Anlagen" (folders), "move.txt" below them, then the placeholder
  // "Eigene"; the signatures folder with "sig.p7s" below it.
  virtual void WritePackage() {
    const std::string table = m_files.File("content.xml");
    std::ofstream(table)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><structure>"
           "<file><name>heftung2</name><is_open>true</is_open>"
           "<file><name>Anlagen</name><placeholder>true</placeholder><is_open>true</is_open>"
           "<file><name>move.txt</name></file></file>"
           "<file><name>Eigene</name><placeholder>true</placeholder></file></file></structure>"
           "<signature><file><name>heftung2</name><is_open>true</is_open>"
           "<file><name>sig.p7s</name><dattyp>101</dattyp></file></file></signature></content>\n";
    ASSERT_EQ(qem::testing::RunCommand({"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content",
                                        table, "heftung2/Anlagen/move.txt=moved text",
                                        "signature/heftung2/sig.p7s=signature bytes"})
                  .exitCode,
              0);
  }

  QImage Shot(const std::string& name) {
    return QImage(QString::fromStdString(tenmark_test::KeptScreenshot(*s_session, name)));
  }
  // Presses at (x, y), drags onto the recorder and lets go there.
  void DragToRecorder(int x, int y) {
    std::thread mouse([x, y] {
      qem::testing::RunCommand({"xdotool",
                                "mousemove",
                                std::to_string(x),
                                std::to_string(y),
                                "mousedown",
                                "1",
                                "sleep",
                                "0.3",
                                "mousemove",
                                std::to_string(x + 30),
                                std::to_string(y),
                                "sleep",
                                "0.3",
                                "mousemove",
                                "900",
                                "160",
                                "sleep",
                                "0.3",
                                "mousemove",
                                "930",
                                "170",
                                "sleep",
                                "0.5",
                                "mouseup",
                                "1"});
    });
    WaitUntil([] { return false; }, 2200);
    mouse.join();
    WaitUntil([&] { return !m_recorder.offered.empty(); }, 3000);
    WaitUntil([] { return false; }, 500);
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  static std::unique_ptr<qem::testing::XSession> s_session;
  static std::unique_ptr<QApplication> s_app;
  qem::testing::TempFolder m_home{"home"};
  qem::testing::TempFolder m_files{"files"};
  std::string m_package = m_files.File("Views.tenmark");
  std::string m_errors = qem::testing::TempPath("tenmark_views.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
  DropRecorder m_recorder;
};

std::unique_ptr<qem::testing::XSession> TenmarkViewsDesktop::s_session;
std::unique_ptr<QApplication> TenmarkViewsDesktop::s_app;

// Rows: the contract root and "Anlagen" (folders) in the upper view, "move.txt" below them, then
// the placeholder "Eigene"; the
// signatures folder (selected, the lower view's current item) with "sig.p7s" below it.
TEST_F(TenmarkViewsDesktop, ThePackageTreeShowsAndASignatureIsDraggedAsACopy) {
  const QImage image = Shot("tenmark_views_tree.png");
  ASSERT_FALSE(image.isNull());
  const FolderRows folders = FindFolderRows(image, 800, 550);
  ASSERT_EQ(folders.rows.size(), 3u) << "three folders in the upper view; " << Errors();
  EXPECT_GT(folders.yellow, 60) << "folder-icon pixels";
  // The item text right of the root's icon: dark pixels on its row.
  int dark = 0;
  for (int y = folders.rows[0]; y < folders.rows[0] + 12; ++y)
    for (int x = folders.left + 18; x < folders.left + 200; ++x)
      dark += qGray(image.pixel(x, y)) < 80;
  EXPECT_GT(dark, 20) << "the root's text";

  const int rowHeight = folders.rows[1] - folders.rows[0];
  const int selected = FindSelectedRow(image, 800, 550);
  ASSERT_GT(selected, folders.rows[2]) << "the signatures folder below";
  const int signatureY = selected + rowHeight + rowHeight / 2;
  DragToRecorder(folders.left + 60, signatureY);
  ASSERT_EQ(m_recorder.offered.size(), 1u) << Errors();
  EXPECT_EQ(m_recorder.offered[0], Qt::DropActions(Qt::CopyAction))
      << "a signature is offered as a copy only";
  ASSERT_EQ(m_recorder.files.size(), 1u);
  // A signature goes out as its .eml export: what the S/MIME reader writes of it (nothing for
  // bytes that are no message).
  EXPECT_EQ(fs::path(m_recorder.files[0].toStdString()).filename(), "sig.p7s.eml");
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(m_recorder.files[0].toStdString()), "");
  EXPECT_EQ(Errors().find("removeFile("), std::string::npos) << "the signature stays";
}

TEST_F(TenmarkViewsDesktop, ADragWithMoveRemovesTheEntryFromTheTree) {
  const QImage before = Shot("tenmark_views_before_move.png");
  const FolderRows folders = FindFolderRows(before, 800, 550);
  ASSERT_EQ(folders.rows.size(), 3u) << Errors();
  const int rowHeight = folders.rows[1] - folders.rows[0];
  const int fileY = folders.rows[1] + rowHeight + 6;
  DragToRecorder(folders.left + 60, fileY);
  ASSERT_EQ(m_recorder.offered.size(), 1u) << Errors();
  EXPECT_TRUE(m_recorder.offered[0] & Qt::MoveAction)
      << "a file the bidder may delete is offered as a move";
  ASSERT_TRUE(WaitUntil(
      [&] { return Errors().find("removeFile(heftung2/Anlagen/move.txt)") != std::string::npos; },
      5000))
      << Errors();
  WaitUntil([] { return false; }, 500);
  const QImage after = Shot("tenmark_views_after_move.png");
  // The file's row is gone: the placeholder below it moved up by one row.
  const FolderRows left = FindFolderRows(after, 800, 550);
  EXPECT_NE(std::find(left.rows.begin(), left.rows.end(), folders.rows[2] - rowHeight), left.rows.end())
      << "Eigene one row higher";
  EXPECT_EQ(std::find(left.rows.begin(), left.rows.end(), folders.rows[2]), left.rows.end());
}

TEST_F(TenmarkViewsDesktop, AMoveOntoAnotherFolderOfTheTreeImportsItThereAndRemovesItsOldPlace) {
  const QImage before = Shot("tenmark_views_before_inner_move.png");
  const FolderRows folders = FindFolderRows(before, 800, 550);
  ASSERT_EQ(folders.rows.size(), 3u) << Errors();
  const int rowHeight = folders.rows[1] - folders.rows[0];
  const int fileY = folders.rows[1] + rowHeight + 6;
  const int targetY = folders.rows[2] + 6;
  const int x = folders.left + 60;
  // Shift held: the drop is a move.
  std::thread mouse([&] {
    qem::testing::RunCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(fileY), "mousedown", "1",
                              "sleep", "0.3", "mousemove", std::to_string(x + 30), std::to_string(fileY), "sleep",
                              "0.3", "keydown", "shift", "mousemove", std::to_string(x + 10), std::to_string(targetY),
                              "sleep", "0.3", "mousemove", std::to_string(x), std::to_string(targetY), "sleep", "0.5",
                              "mouseup", "1", "keyup", "shift"});
  });
  WaitUntil([] { return false; }, 2500);
  mouse.join();
  ASSERT_TRUE(WaitUntil([&] { return Errors().find("removeFile(heftung2/Anlagen/move.txt)") != std::string::npos; },
                        5000))
      << Errors();
  EXPECT_NE(Errors().find("addOrReplaceFile(heftung2/Eigene/move.txt)"), std::string::npos) << Errors();
  EXPECT_TRUE(m_recorder.offered.empty());
  Shot("tenmark_views_after_inner_move.png");
}

}  // namespace

namespace {

// The bidder moves an entry out, then closes the window as with its close button: the save
// question comes; Cancel (reached with Tab as by keyboard) keeps the program and the package,
// the default Yes saves and ends the program.
TEST_F(TenmarkViewsDesktop, ClosingWithChangesAsksAndCancelKeepsTheProgram) {
  const QImage before = Shot("tenmark_life_before_close.png");
  const FolderRows folders = FindFolderRows(before, 800, 550);
  ASSERT_EQ(folders.rows.size(), 3u) << Errors();
  const int rowHeight = folders.rows[1] - folders.rows[0];
  DragToRecorder(folders.left + 60, folders.rows[1] + rowHeight + 6);
  ASSERT_TRUE(WaitUntil(
      [&] { return Errors().find("removeFile(heftung2/Anlagen/move.txt)") != std::string::npos; },
      5000))
      << Errors();
  const unsigned long main = s_session->WaitForWindow("^ten-mark \\[");
  ASSERT_NE(main, 0u);

  s_session->CloseWindow(main);
  ASSERT_NE(s_session->WaitForWindow("^Close$"), 0u) << Errors();
  WaitUntil([] { return false; }, 500);
  const QImage asked = Shot("tenmark_life_save_question.png");
  EXPECT_FALSE(asked.isNull());
  s_session->Key("Tab");
  s_session->Key("Tab");
  s_session->Key("space");
  WaitUntil([] { return false; }, 1000);
  EXPECT_NE(WaitForSingleObject(m_program, 0), WAIT_OBJECT_0) << "Cancel keeps the program";
  EXPECT_NE(s_session->WaitForWindow("^ten-mark \\[", 2000), 0u) << "and its package";
  EXPECT_NE(qem::testing::RunCommand({"unzip", "-l", m_package}).output.find("move.txt"),
            std::string::npos)
      << "nothing saved yet";

  s_session->CloseWindow(main);
  ASSERT_NE(s_session->WaitForWindow("^Close$"), 0u) << Errors();
  WaitUntil([] { return false; }, 300);
  s_session->Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(m_program, 0) == WAIT_OBJECT_0; }, 10000))
      << "Yes saves and the program ends; " << Errors();
  EXPECT_EQ(qem::testing::RunCommand({"unzip", "-l", m_package}).output.find("move.txt"),
            std::string::npos)
      << "the moved entry is gone from the saved package";
}

}  // namespace

namespace {

// A package whose "signed.txt" a signature entry covers and whose "free.txt" none does, with a
// desktop handler double on the search path: it records the mode of the copy it is given,
// replaces the copy with an edit as editors save, and holds it open until the test ends.
// Rows: the contract root and "Anlagen" (folders), "signed.txt", "free.txt", then "Eigene".
class TenmarkSignedEntriesDesktop : public TenmarkViewsDesktop {
 protected:
  virtual bool Signed() const { return true; }
  void SetUp() override {
    fs::create_directories(m_files.File("bin"));
    const std::string handler = m_files.File("bin/xdg-open");
    std::ofstream(handler) << "#!/bin/sh\n"
                           << "stat -c \"$(basename \"$1\") %a\" \"$1\" >> \"" << Record() << "\"\n"
                           << "printf 'edited by the handler' > \"$1.new\" && mv -f \"$1.new\" \"$1\"\n"
                           << "exec 3<\"$1\"\n"
                           << "while [ ! -e \"" << m_files.File("stop") << "\" ]; do sleep 0.05; done\n"
                           << "exec 3<&-\n"
                           << "echo \"$(basename \"$1\") done\" >> \"" << Record() << "\"\n";
    fs::permissions(handler, fs::perms::owner_all);
    m_path = std::getenv("PATH");
    setenv("PATH", (m_files.File("bin") + ":" + m_path).c_str(), 1);
    TenmarkViewsDesktop::SetUp();
  }
  void TearDown() override {
    std::ofstream(m_files.File("stop")) << "";
    TenmarkViewsDesktop::TearDown();
    setenv("PATH", m_path.c_str(), 1);
  }
  void WritePackage() override {
    const std::string table = m_files.File("content.xml");
    std::ofstream(table)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><structure>"
           "<file><name>heftung2</name><is_open>true</is_open>"
           "<file><name>Anlagen</name><placeholder>true</placeholder><is_open>true</is_open>"
           "<file><name>signed.txt</name></file><file><name>free.txt</name></file></file>"
           "<file><name>Eigene</name><placeholder>true</placeholder></file></file></structure>"
        << (Signed() ? "<signature><file><name>heftung2</name><is_open>true</is_open>"
                       "<file><name>sig.p7s</name><dattyp>101</dattyp></file></file></signature>"
                     : "")
        << "</content>\n";
    std::vector<std::string> args{"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content", table,
                                  "heftung2/Anlagen/signed.txt=signed text",
                                  "heftung2/Anlagen/free.txt=free text"};
    if (Signed())
      args.push_back("signature/heftung2/sig.p7s=" +
                     views_test::SignedBidMessage({{"signed.txt", "heftung2/Anlagen/signed.txt"}}));
    ASSERT_EQ(qem::testing::RunCommand(args).exitCode, 0);
  }
  std::string Record() const { return m_files.File("handler.txt"); }
  std::string Recorded() const { return qem::testing::ReadFileOrEmpty(Record()); }
  // The rows' y (the middle of the text) and the x to click at.
  struct Rows {
    int x = 0, signedY = 0, freeY = 0;
  };
  Rows FindRows(const std::string& shot) {
    // The root's icon is hidden by the selection when it is the current item.
    const FolderRows folders = FindFolderRows(Shot(shot), 800, 550);
    EXPECT_GE(folders.rows.size(), 2u) << "Anlagen and Eigene; " << Errors();
    if (folders.rows.size() < 2u) return {};
    const int anlagen = folders.rows[folders.rows.size() - 2];
    const int rowHeight = (folders.rows.back() - anlagen) / 3;
    // On the files' names, right of their icons.
    return {100, anlagen + rowHeight + 6, anlagen + 2 * rowHeight + 6};
  }
  // Selects the row and presses the key, as a person does.
  void KeyOnRow(int x, int y, const std::string& key) {
    s_session->Click(x, y, 1);
    WaitUntil([] { return false; }, 300);
    s_session->Key(key);
  }
  // The entry's bytes in the package file; "" when it has none.
  std::string Stored(const std::string& entry) const {
    const auto unzipped = qem::testing::RunCommand({"unzip", "-p", m_package, entry});
    return unzipped.exitCode == 0 ? unzipped.output : std::string();
  }
  bool Logged(const std::string& text) const { return Errors().find(text) != std::string::npos; }
  // Ends the handlers and waits until the given number of them let go of their copies.
  void ReleaseCopies(int handlers) {
    std::ofstream(m_files.File("stop")) << "";
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::string record = Recorded();
          int done = 0;
          for (std::size_t at = record.find(" done"); at != std::string::npos; at = record.find(" done", at + 1))
            ++done;
          return done == handlers;
        },
        5000))
        << Recorded();
  }

  std::string m_path;
};

// Without the signature entry: the same package as it is once the signature is gone.
class TenmarkUnsignedEntriesDesktop : public TenmarkSignedEntriesDesktop {
 protected:
  bool Signed() const override { return false; }
};

TEST_F(TenmarkSignedEntriesDesktop, ASignedEntryIsNotDeletedAndItsCopyIsReadOnlyAndNeverTakenBack) {
  const Rows rows = FindRows("tenmark_signed_entries.png");
  ASSERT_GT(rows.x, 0);

  KeyOnRow(rows.x, rows.signedY, "Delete");
  ASSERT_NE(s_session->WaitForWindow("^Delete entries$", 10000), 0u) << Errors();
  WaitUntil([] { return false; }, 300);
  Shot("tenmark_signed_delete_refused.png");
  // The refusal has only OK; the question's default would be Yes and delete the entry.
  s_session->Key("Return");
  EXPECT_TRUE(WaitUntil([&] { return s_session->WaitForWindow("^Delete entries$", 100) == 0; }, 5000));
  EXPECT_FALSE(Logged("removeFile(heftung2/Anlagen/signed.txt)")) << Errors();

  // Opened: the warning, then a 0444 copy whose edit is never taken back.
  KeyOnRow(rows.x, rows.signedY, "Return");
  ASSERT_NE(s_session->WaitForWindow("^Open a File$", 10000), 0u) << "the write-protection warning; " << Errors();
  WaitUntil([] { return false; }, 300);
  Shot("tenmark_signed_open_warning.png");
  s_session->Key("Return");
  ASSERT_TRUE(WaitUntil([&] { return Recorded().find("signed.txt") != std::string::npos; }, 10000)) << Errors();
  EXPECT_NE(Recorded().find("signed.txt 444"), std::string::npos) << Recorded();

  // The unsigned entry's edit is taken back; by then the signed one has been looked at too.
  KeyOnRow(rows.x, rows.freeY, "Return");
  ASSERT_TRUE(WaitUntil([&] { return Recorded().find("free.txt") != std::string::npos; }, 10000)) << Errors();
  EXPECT_EQ(s_session->WaitForWindow("^Open a File$", 500), 0u) << "no warning for an unsigned entry";
  EXPECT_EQ(Recorded().find("free.txt 444"), std::string::npos) << Recorded();
  ASSERT_TRUE(WaitUntil([&] { return Logged("addOrReplaceFile(heftung2/Anlagen/free.txt)"); }, 10000)) << Errors();
  WaitUntil([] { return false; }, 1500);
  EXPECT_FALSE(Logged("addOrReplaceFile(heftung2/Anlagen/signed.txt)")) << Errors();

  // Saved at close, once the handlers let go: the signed entry as it was, the unsigned one
  // edited.
  ReleaseCopies(2);
  const unsigned long main = s_session->WaitForWindow("^ten-mark \\[");
  ASSERT_NE(main, 0u);
  s_session->CloseWindow(main);
  ASSERT_NE(s_session->WaitForWindow("^Close$"), 0u) << Errors();
  WaitUntil([] { return false; }, 300);
  Shot("tenmark_signed_close_question.png");
  s_session->Key("Return");
  const bool ended = WaitUntil([&] { return WaitForSingleObject(m_program, 0) == WAIT_OBJECT_0; }, 10000);
  Shot("tenmark_signed_after_close.png");
  ASSERT_TRUE(ended) << Errors();
  EXPECT_EQ(Stored("heftung2/Anlagen/signed.txt"), "signed text");
  EXPECT_EQ(Stored("heftung2/Anlagen/free.txt"), "edited by the handler");
}

TEST_F(TenmarkUnsignedEntriesDesktop, WithoutItsSignatureTheEntryIsEditedAndDeletedAgain) {
  const Rows rows = FindRows("tenmark_unsigned_entries.png");
  ASSERT_GT(rows.x, 0);

  KeyOnRow(rows.x, rows.signedY, "Return");
  ASSERT_TRUE(WaitUntil([&] { return Recorded().find("signed.txt") != std::string::npos; }, 10000)) << Errors();
  EXPECT_EQ(s_session->WaitForWindow("^Open a File$", 500), 0u) << "no write-protection warning";
  EXPECT_EQ(Recorded().find("signed.txt 444"), std::string::npos) << Recorded();
  ASSERT_TRUE(WaitUntil([&] { return Logged("addOrReplaceFile(heftung2/Anlagen/signed.txt)"); }, 10000))
      << "the edit is taken back; " << Errors();

  // The handler lets go of its copy; then the entry may be deleted (the default Yes).
  ReleaseCopies(1);
  KeyOnRow(rows.x, rows.signedY, "Delete");
  ASSERT_NE(s_session->WaitForWindow("^Delete entries$", 10000), 0u) << Errors();
  WaitUntil([] { return false; }, 300);
  Shot("tenmark_unsigned_delete_question.png");
  s_session->Key("Return");
  EXPECT_TRUE(WaitUntil([&] { return Logged("removeFile(heftung2/Anlagen/signed.txt)"); }, 5000)) << Errors();
}

}  // namespace
