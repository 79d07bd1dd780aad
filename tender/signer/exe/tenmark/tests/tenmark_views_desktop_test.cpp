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

#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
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
    // The release information is asked of a port that refuses, so the start-up check stays quiet.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char url[] = "https://127.0.0.1:1/release.txt";
    RegSetValueExA(key, "releaseInfoUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url),
                   sizeof url);
    RegCloseKey(key);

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
    unsetenv("QT_QPA_PLATFORM");
    HANDLE errors = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::SpawnOptions options;
    options.standardError = errors;
    m_program =
        platform::SpawnProcess({std::string(QEM_STAGE) + "/tenmark", m_package}, options, &m_pid);
    CloseHandle(errors);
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
  void TearDown() override {
    if (!m_program) return;
    if (WaitForSingleObject(m_program, 0) != WAIT_OBJECT_0) platform::EndProcess(m_pid, 1000);
    CloseHandle(m_program);
  }

  QImage Shot(const std::string& name) {
    const std::string shot = qem::testing::TempPath(name);
    s_session->Screenshot(shot);
    const fs::path kept = fs::path(QEM_SCREENSHOT_DIR) / name;
    fs::create_directories(kept.parent_path());
    fs::copy_file(shot, kept, fs::copy_options::overwrite_existing);
    return QImage(QString::fromStdString(shot));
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
