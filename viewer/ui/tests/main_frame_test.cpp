// The main frame on the offscreen platform with a host of the test's own: the extension bar
// from a fixture library of 20 buttons, TOP's disabled buttons, bar layouts per mode, the
// signature tab, the recent-file entry and the V frame without bars.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <QToolBar>

#include <set>
#include <string>

#include "platform/os/registry.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/bar_state.h"
#include "viewer/ui/frame_host.h"
#include "viewer/ui/main_frame.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

// Plays the application for the frame: the tests set its public fields, and it records what the
// frame reports back, such as commands, dropped files, the exit code and refreshes. Each test
// declares the host before the CMainFrame, because the frame goes on asking it after Create and
// must be destroyed first. A changed field shows once the matching update method of the frame has
// run. Widgets are found by their object names, which are the command and bar ids as text.
class TestHost final : public CqemFrameHost {
 public:
  bool verifyOnly = false, exitCodeMode = false, fileGiven = false;
  std::string folder = QEM_TWENTY_BUTTONS_FOLDER;
  std::string path = "/tmp/doc.pdf";
  DWORD exitCode = 0;
  int refreshes = 0;

  bool IsVerifyOnly() const override { return verifyOnly; }
  bool IsExitCodeMode() const override { return exitCodeMode; }
  bool IsFileGiven() const override { return fileGiven; }
  std::string InstallFolder() const override { return folder; }
  std::string LoadText(UINT id) const override { return "text " + std::to_string(id); }
  std::string LanguageOption() const override { return "deu"; }
  std::vector<std::string> recent;
  std::vector<std::string> RecentFiles() const override { return recent; }
  std::string DocumentPath() const override { return path; }
  std::string DocumentName() const override { return "Rechnung"; }
  void SetExitCode(DWORD code) override { exitCode = code; }
  int RefreshMainWindow(BOOL) override { return ++refreshes; }
  std::vector<UINT> commands;
  bool OnAppCommand(UINT id) override {
    commands.push_back(id);
    return true;
  }
  std::set<UINT> disabled;
  UINT checkedId = 0;
  bool UpdateCommand(UINT id, bool& checked) const override {
    checked = id == checkedId;
    return disabled.count(id) == 0;
  }
  std::vector<std::string> dropped;
  bool OpenDroppedFile(const std::string& file) override {
    dropped.push_back(file);
    return true;
  }
};

using MainFrameTest = QtTest;

// Gives the extension's buttons in bar order, or an empty list if the frame has no such bar. An
// action whose name isn't a number converts to 0 and drops out along with the smaller ids.
std::vector<QAction*> ExtensionActions(const CMainFrame& frame) {
  auto* bar = frame.findChild<QToolBar*>("136");
  std::vector<QAction*> out;
  if (!bar) return out;
  for (QAction* action : bar->actions())
    if (action->objectName().toUInt() >= 33001) out.push_back(action);
  return out;
}

TEST_F(MainFrameTest, TwentyButtonsShowSixteenAndTopDisablesTheFirstThree) {
  TestHost host;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  EXPECT_TRUE(frame.HasExtension());
  // The library offers 20 buttons and the bar takes the first 16, so the ids run from 33001 to
  // 33016.
  EXPECT_EQ(frame.Extension().count, 16);
  const auto actions = ExtensionActions(frame);
  // Stops the test here if the number is wrong, as the checks below index into the list.
  ASSERT_EQ(actions.size(), 16u);
  EXPECT_EQ(actions.back()->objectName(), "33016");
  for (std::size_t j = 0; j < actions.size(); ++j) {
    SCOPED_TRACE(j);
    // The fixture enables every second button; the others keep their place in the list, so index j
    // still belongs to button j.
    EXPECT_EQ(actions[j]->isVisible(), j % 2 == 0) << "hidden, not removed, when not enabled";
    EXPECT_EQ(actions[j]->isEnabled(), j % 2 == 0);
    EXPECT_EQ(actions[j]->toolTip(), QString("Tip %1").arg(j));
  }
  // Magenta, the top-left colour of button 0's picture, lets the button face through.
  const QImage& strip = frame.Extension().strip;
  // The strip holds one picture of 32 pixels per button, 16 * 32 = 512 in all. Column 40 therefore
  // belongs to button 1, which covers 32 to 63.
  ASSERT_EQ(strip.width(), 16 * 32);
  EXPECT_NE(strip.pixelColor(0, 0), QColor(Qt::magenta));
  EXPECT_EQ(strip.pixelColor(40, 15), strip.pixelColor(0, 0)) << "no picture: the face";
  // Reaches the buttons 0 to 2. Button 1 was disabled before, so 0 and 2 show the effect and 4
  // shows where it ends.
  frame.DisableFirstExtensionButtons();
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_FALSE(actions[2]->isEnabled());
  EXPECT_TRUE(actions[4]->isEnabled());

  host.path.clear();
  // The frame learns of the cleared path only through this call, which asks the host again.
  frame.UpdateExtensionButtons();
  EXPECT_FALSE(actions[4]->isEnabled()) << "no document: nothing to hand over";
}

// An extension none of whose targets is installed: its buttons stay hidden, and the bar shows
// the placeholder instead of nothing but its grip.
TEST_F(MainFrameTest, AnExtensionWithoutEnabledButtonsShowsThePlaceholder) {
  // The variable must be set before Create, which brings in the fixture library, and is removed
  // afterwards so that later tests in the same process get the usual buttons.
  setenv("QEM_TEST_VIEWX_NONE_ENABLED", "1", 1);
  TestHost host;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  unsetenv("QEM_TEST_VIEWX_NONE_ENABLED");
  auto* bar = frame.findChild<QToolBar*>("136");
  ASSERT_NE(bar, nullptr);
  std::vector<QAction*> shown;
  for (QAction* action : bar->actions())
    if (action->isVisible()) shown.push_back(action);
  ASSERT_EQ(shown.size(), 1u) << "the placeholder alone";
  // The placeholder's text is the host's text 1023. It is there to be read, so it is disabled.
  EXPECT_EQ(shown[0]->text(), "text 1023");
  EXPECT_FALSE(shown[0]->isEnabled());
}

TEST_F(MainFrameTest, LayoutsAreKeptPerModeAndRestored) {
  // A layout left behind by an earlier run would spoil the check for a first start.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Quillbox\\Varentek Quillbox Viewer");
  TestHost host;
  host.exitCodeMode = true;  // no extension with X, the confirm bar instead
  {
    // The block ends this frame's life before the second frame is created, so the layout can reach
    // the second one through the registry alone.
    CMainFrame frame(host);
    ASSERT_EQ(frame.Create(), 0);
    EXPECT_FALSE(frame.HasExtension());
    EXPECT_STREQ(frame.BarStateKeyOfMode(), "BarStateX");
    ASSERT_NE(frame.findChild<QToolBar*>("182"), nullptr);
    EXPECT_TRUE(qem::viewer::LoadBarState("BarStateX").isEmpty()) << "first start: defaults";
    frame.show();
    // Hiding one bar makes the layout differ from the default; closing the frame then writes it.
    frame.findChild<QToolBar*>("133")->hide();
    frame.close();
  }
  EXPECT_FALSE(qem::viewer::LoadBarState("BarStateX").isEmpty());
  // The key of the other mode stays empty: closing in this mode writes under its own key.
  EXPECT_TRUE(qem::viewer::LoadBarState("BarStateTools").isEmpty());
  CMainFrame again(host);
  ASSERT_EQ(again.Create(), 0);
  // This sets the greatest width so far to 600, against which the two later sizes are measured.
  again.resize(600, 400);
  again.show();
  QToolBar* bar133 = again.findChild<QToolBar*>("133");
  EXPECT_FALSE(bar133->isVisible()) << "the saved layout came back";
  // Another bar is still visible, so the layout was restored and the bars were not just all
  // missing.
  EXPECT_TRUE(again.findChild<QToolBar*>("131")->isVisible());
  // Wider than ever before re-applies the saved layout; narrower does not.
  bar133->show();
  // 500 is below the 600 reached before, so the bar shown by hand stays. With 800 the old width is
  // exceeded, the saved layout is applied again and hides the bar.
  again.resize(500, 400);
  EXPECT_TRUE(bar133->isVisible());
  again.resize(800, 400);
  EXPECT_FALSE(bar133->isVisible());
  again.close();
}

TEST_F(MainFrameTest, FileGivenSignatureTabAndTheVerifyFrame) {
  TestHost host;
  host.fileGiven = true;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  auto* file = frame.menuBar()->findChild<QMenu*>("menuFile");
  ASSERT_NE(file, nullptr);
  // With a file named at the start the menu offers no way to another one: the recent-file entries
  // are absent and the open command is disabled.
  for (QAction* action : file->actions()) {
    EXPECT_NE(action->objectName(), "57616") << "no recent-file entry";
    if (action->objectName() == "57601") {
      EXPECT_FALSE(action->isEnabled()) << "File Open";
    }
  }
  TestHost listed;
  listed.recent = {"/d/a.pdf", "/d/b.tif"};
  CMainFrame withList(listed);
  ASSERT_EQ(withList.Create(), 0);
  auto* listedFile = withList.menuBar()->findChild<QMenu*>("menuFile");
  ASSERT_NE(listedFile, nullptr);
  QStringList entries;
  for (QAction* action : listedFile->actions())
    if (action->objectName().startsWith("5761")) entries << action->objectName() + " " + action->text();
  EXPECT_EQ(entries, QStringList({"57616 &1 /d/a.pdf", "57617 &2 /d/b.tif"}));
  listed.recent = {"/d/c.txt"};
  // The list is built anew and not added to: the single new file takes id 57616 and the old second
  // entry disappears.
  withList.RefreshRecentFiles();
  entries.clear();
  for (QAction* action : listedFile->actions())
    if (action->objectName().startsWith("5761")) entries << action->objectName() + " " + action->text();
  EXPECT_EQ(entries, QStringList({"57616 &1 /d/c.txt"}));

  auto* tabs = frame.findChild<QTabWidget*>("tabView");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 2);
  // The tabs' names are the resource library's (the document, the signatures).
  EXPECT_EQ(tabs->tabText(0), "text 1330");
  EXPECT_EQ(tabs->tabText(1), "text 1331");
  frame.RemoveSignatureTab();
  EXPECT_EQ(tabs->count(), 1);
  // A second call must do no harm; in particular it must not take away the document's tab.
  frame.RemoveSignatureTab();
  EXPECT_EQ(tabs->count(), 1);

  // The verify frame is created successfully as well, but has neither bars nor tabs.
  TestHost verify;
  verify.verifyOnly = true;
  CMainFrame bare(verify);
  ASSERT_EQ(bare.Create(), 0);
  EXPECT_EQ(bare.findChildren<QToolBar*>().size(), 0);
  EXPECT_EQ(bare.findChild<QTabWidget*>("tabView"), nullptr);
}

// Every command the viewer has is in a menu and on a button; both reach the application, follow
// its update rules (enabled, checked) and carry the resource library's status text and tool tip.
TEST_F(MainFrameTest, EveryCommandHasAMenuEntryAndAButtonUnderTheUpdateRules) {
  TestHost host;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  // A newly added command is covered by this test only when its id is entered here.
  const UINT commands[] = {57604, 57607, 57608, 57609, 32771, 32772, 32777, 32778, 32774, 32773, 32775,
                           32776, 33101, 33102, 33100, 32804, 32805, 32806, 32808, 32809, 32812,
                           57600, 57601, 57606, 57664, 57665};
  for (const UINT id : commands) {
    SCOPED_TRACE(id);
    // The second argument selects the place: false for the menu, true for the bar.
    QAction* entry = frame.FindCommand(id, false);
    QAction* button = frame.FindCommand(id, true);
    ASSERT_NE(entry, nullptr) << "a menu entry";
    ASSERT_NE(button, nullptr) << "a button";
    EXPECT_EQ(entry->text(), QString("text %1").arg(id));
    EXPECT_EQ(button->toolTip(), QString("text %1").arg(id));
    // Cleared in each round, so the expected pair proves that the entry and the button each
    // reported the command exactly once.
    host.commands.clear();
    entry->trigger();
    button->trigger();
    EXPECT_EQ(host.commands, (std::vector<UINT>{id, id}));
  }
  // The rules: a disabled command greys its entry and its button; a view mode shows checked.
  host.disabled = {32772, 33102};
  host.checkedId = 32773;
  // The actions don't follow the host by themselves; this call asks UpdateCommand again and
  // carries the answers over to menu and bar.
  frame.UpdateCommandUI();
  for (const bool onBar : {false, true}) {
    EXPECT_FALSE(frame.FindCommand(32772, onBar)->isEnabled());
    EXPECT_FALSE(frame.FindCommand(33102, onBar)->isEnabled());
    EXPECT_TRUE(frame.FindCommand(33101, onBar)->isEnabled());
    EXPECT_TRUE(frame.FindCommand(32773, onBar)->isChecked());
    EXPECT_FALSE(frame.FindCommand(32774, onBar)->isChecked());
  }
  // The way back is tested too: a command that was disabled becomes usable again, and the check
  // mark moves from 32773 to 32774 without staying on the old one.
  host.disabled.clear();
  host.checkedId = 32774;
  frame.UpdateCommandUI();
  EXPECT_TRUE(frame.FindCommand(32772, true)->isEnabled());
  EXPECT_TRUE(frame.FindCommand(32774, false)->isChecked());
  EXPECT_FALSE(frame.FindCommand(32773, false)->isChecked());
}

// The status text is the part of the command's text between its tab and its line feed.
TEST_F(MainFrameTest, StatusTextsComeFromTheCommandTexts) {
  // A host with a text for a single command. Create must cope with empty texts for all the others
  // and with an install folder that doesn't exist.
  class TextHost final : public CqemFrameHost {
   public:
    bool IsVerifyOnly() const override { return false; }
    bool IsExitCodeMode() const override { return false; }
    bool IsFileGiven() const override { return false; }
    std::string InstallFolder() const override { return "/nonexistent/"; }
    // The three parts go to different places: "&Sign" before the tab to the menu, the middle to
    // the status bar, and "Sign" after the line feed to the button's tool tip.
    std::string LoadText(UINT id) const override { return id == 32771 ? "&Sign\tSigns the document\nSign" : ""; }
    std::string LanguageOption() const override { return "eng"; }
    std::vector<std::string> RecentFiles() const override { return {}; }
    std::string DocumentPath() const override { return {}; }
    std::string DocumentName() const override { return {}; }
    void SetExitCode(DWORD) override {}
    int RefreshMainWindow(BOOL) override { return 0; }
    bool OnAppCommand(UINT) override { return true; }
  } host;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  EXPECT_EQ(frame.FindCommand(32771, false)->text(), "&Sign");
  EXPECT_EQ(frame.FindCommand(32771, false)->statusTip(), "Signs the document");
  EXPECT_EQ(frame.FindCommand(32771, true)->toolTip(), "Sign");
}

// Help without a help library beside the program says that none is installed.
// The status bar at start, with each staged resource library: its text, in its language.
TEST_F(MainFrameTest, TheStatusBarStartsWithTheLibrarysReadyText) {
  // Two languages are run so that a ready text fixed in the program would fail at least one of
  // them.
  const struct {
    const char* library;
    const char* code;
    const char* ready;
  } cases[] = {{"deuView.so", "deu", "Bereit"}, {"engView.so", "eng", "Ready"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    TestHost host;
    const auto texts = viewer_test::StagedTexts(c.library);
    // Takes its texts from the staged library instead of the numbered ones and borrows just the
    // install folder from the TestHost. That host is held by reference and so has to be declared
    // before it.
    class StagedHost final : public CqemFrameHost {
     public:
      StagedHost(TestHost& base, std::function<std::string(unsigned)> texts, const char* code)
          : m_base(base), m_texts(std::move(texts)), m_code(code) {}
      bool IsVerifyOnly() const override { return false; }
      bool IsExitCodeMode() const override { return false; }
      bool IsFileGiven() const override { return false; }
      std::string InstallFolder() const override { return m_base.InstallFolder(); }
      std::string LoadText(UINT id) const override { return m_texts(id); }
      std::string LanguageOption() const override { return m_code; }
      std::vector<std::string> RecentFiles() const override { return {}; }
      std::string DocumentPath() const override { return {}; }
      std::string DocumentName() const override { return {}; }
      void SetExitCode(DWORD) override {}
      int RefreshMainWindow(BOOL) override { return 0; }
      bool OnAppCommand(UINT) override { return true; }

     private:
      TestHost& m_base;
      std::function<std::string(unsigned)> m_texts;
      std::string m_code;
    } staged(host, texts, c.code);
    CMainFrame frame(staged);
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    // Lets the events queued by show run before the status text is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.GetStatusText().toStdString(), c.ready);
  }
}

TEST_F(MainFrameTest, HelpWithoutALibrarySaysSo) {
  TestHost host;
  // The folder is set before the frame exists, so no help library can be found beside the program.
  host.folder = "/nonexistent/";
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  // The script answers the message box, which would otherwise wait for a user and block the test.
  // It has a single step, so no steps left means that a box came up and used it.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({platform::ui::DialogStep{}}));
  EXPECT_EQ(frame.WindowProc(WM_COMMAND, 33104, 0), 0);
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "a message box was shown";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  // The script is global, so it is switched off again before other tests show dialogs.
  platform::ui::DialogScript::Deactivate();
}

TEST_F(MainFrameTest, ConfirmSetsTheExitCodeAndCloses) {
  TestHost host;
  host.exitCodeMode = true;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  // The frame is shown first; otherwise the check that it is no longer visible would hold without
  // any closing.
  frame.show();
  EXPECT_EQ(frame.WindowProc(WM_COMMAND, 33103, 0), 0);
  // The code goes to the host and not straight to the process, which lets the test read it here.
  EXPECT_EQ(host.exitCode, 0x21000001u);
  EXPECT_FALSE(frame.isVisible());
  EXPECT_GT(host.refreshes, 0);
}

TEST_F(MainFrameTest, DroppedFilesOpenTheFirstLocalOneUnlessAFileWasNamed) {
  // Sends the two events in the order of a real drag, entering and then dropping, and reports
  // whether the entering was accepted. sendEvent works at once, so the data on the stack lives
  // long enough.
  const auto drop = [](CMainFrame& frame, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &dropped);
    return enter.isAccepted();
  };
  TestHost host;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  // Qt passes drag events on only to widgets that accept drops, so without this the frame would
  // not see them.
  frame.setAcceptDrops(true);  // as the application's start does
  // The web address comes first and is passed over, then the first local file is opened and the
  // second is left alone.
  EXPECT_TRUE(drop(frame, {QUrl("https://example.invalid/x.pdf"), QUrl::fromLocalFile("/tmp/dropped.pdf"),
                           QUrl::fromLocalFile("/tmp/second.tif")}));
  EXPECT_EQ(host.dropped, std::vector<std::string>{"/tmp/dropped.pdf"}) << "the first local file only";
  // Without a local file the drag is already refused on entering, and the list keeps its one entry
  // from before.
  EXPECT_FALSE(drop(frame, {QUrl("https://example.invalid/x.pdf")}));
  EXPECT_EQ(host.dropped.size(), 1u) << "nothing local, nothing opened";
  // A start that named its document keeps it.
  TestHost named;
  // The same kind of local file that was taken above is refused here, so the refusal comes from
  // the named document.
  named.fileGiven = true;
  CMainFrame given(named);
  ASSERT_EQ(given.Create(), 0);
  given.setAcceptDrops(true);
  EXPECT_FALSE(drop(given, {QUrl::fromLocalFile("/tmp/other.pdf")}));
  EXPECT_TRUE(named.dropped.empty());
}

// A source that proposes a move (Shift held) may delete the file once the drop says Move: the
// viewer answers Copy, and refuses a source that offers no copy.
TEST_F(MainFrameTest, ADropIsTakenAsACopyEvenWhenTheSourceProposesAMove) {
  TestHost host;
  CMainFrame frame(host);
  ASSERT_EQ(frame.Create(), 0);
  frame.setAcceptDrops(true);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/moved.pdf")});
  struct Case {
    const char* name;
    Qt::DropActions offered;
    bool accepted;
  };
  const Case kCases[] = {
      {"move proposed, copy offered", Qt::MoveAction | Qt::CopyAction, true},
      {"move only", Qt::MoveAction, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The host is shared by both cases, so the file opened in the first must not be left for the
    // second.
    host.dropped.clear();
    // Shift makes Qt propose a move if the source offers one. The first case therefore has to
    // change the action, while the second has no copy to change to.
    QDragEnterEvent enter(QPoint(10, 10), c.offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&frame, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    QDropEvent dropped(QPointF(10, 10), c.offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&frame, &dropped);
    EXPECT_EQ(dropped.isAccepted(), c.accepted);
    if (c.accepted) {
      // The action is checked on both events, since the source acts on the answer it gets: Copy
      // leaves its file in place.
      EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
      EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
      EXPECT_EQ(host.dropped, std::vector<std::string>{"/tmp/moved.pdf"});
    } else {
      // Refusing the move also means not opening the file, as the source could otherwise remove it
      // while it is being shown.
      EXPECT_TRUE(host.dropped.empty());
    }
  }
}

}  // namespace
