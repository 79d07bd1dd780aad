// The main window offscreen: the operation record against guarded slots and the timers, the
// 1101 event, captions, tabs and the status bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTranslator>

#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/model/window_services.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/main_window_event.h"
#include "tender/signer/ui/tests/ui_test_app.h"

namespace {

// The window's start-up check asks a port that refuses at once.
void QuietUpdateCheck() {
  // Each test calls this after UiTestApp and before it builds its window, because the start-up
  // check takes its address from these stored settings. Written later, the value would come too
  // late for that check.
  platform::ui::OpenRegistrySettings(QSettings::UserScope, "pelmoware", "ten-mark")
      ->setValue("releaseInfoUrl", "https://127.0.0.1:1/release.txt");
}

// Takes one window through three states: free, held by a record the test made itself, and free
// again. The record is a local object, so comparing its address shows whether a slot put a record
// of its own in its place.
TEST(MainWindow, OperationRecordBlocksGuardedSlotsAndStopsTheTimerOnly) {
  UiTestApp();
  QuietUpdateCheck();
  MainWindow window;
  ASSERT_EQ(MainWindow::of(window.centralWidget()), &window) << "its widgets reach the window";
  window.startOperationTimer();
  EXPECT_TRUE(window.operationTimer().isActive());
  EXPECT_EQ(window.operationTimer().interval(), 500);
  EXPECT_TRUE(window.lockFileTimer().isActive());
  EXPECT_EQ(window.lockFileTimer().interval(), 5000);

  // Declared after the window and therefore destroyed before it. The window holds a pointer to
  // this object, so the record has to be cleared again before the test ends.
  ALock outer{"open"};
  window.setOperation(&outer, true);
  EXPECT_EQ(MainWindow::of(outer), &window) << "the record names the window it was made for";
  EXPECT_FALSE(window.operationTimer().isActive());
  // The name asked about is not the record's own: a record named "open" counts as running for
  // "save" as well.
  EXPECT_TRUE(window.isOperationRunning("save"));
  // Every guarded slot returns at once: had one run, it would have cleared the record.
  window.save();
  window.close();
  window.undo();
  window.encryptDecrypt();
  window.quit();
  EXPECT_EQ(window.currentOperation(), &outer);
  // Serves as the base for both timer calls below: the tick under the record leaves the count as
  // it is, and the one after clearing adds exactly one. The slot is called directly, so the result
  // does not hang on 500 ms going by.
  const int refreshes = window.refreshCount();
  window.slotTimer();
  EXPECT_EQ(window.refreshCount(), refreshes) << "the timer slot waits for the command";
  EXPECT_EQ(window.currentOperation(), &outer);
  EXPECT_FALSE(window.operationTimer().isActive());

  window.setOperation(nullptr, true);
  EXPECT_TRUE(window.operationTimer().isActive()) << "clearing the record restarts the timer";
  window.slotTimer();
  EXPECT_EQ(window.refreshCount(), refreshes + 1);
  EXPECT_TRUE(window.operationTimer().isActive()) << "the timer slot never touches the timer";
  EXPECT_EQ(window.currentOperation(), nullptr);

  // A guarded slot records its own operation and clears it on the way out.
  window.save();
  EXPECT_EQ(window.currentOperation(), nullptr);
  EXPECT_TRUE(window.operationTimer().isActive());

  // Compared with an earlier reading instead of a fixed number, since the timer has been active
  // from the start of the test. No package is open here, yet the call is counted.
  const int ticks = window.lockFileTicks();
  window.slotLockFileTimer();
  EXPECT_EQ(window.lockFileTicks(), ticks + 1);
}

// Posts two events from the user range, which Qt starts at 1000: a FunctionEvent carrying a
// lambda, and a bare event of type 1102. The counter shows that the lambda ran once and that the
// neighbouring type set nothing off.
TEST(MainWindow, EventOfType1101RunsItsActionOthersAreIgnored) {
  UiTestApp();
  QuietUpdateCheck();
  MainWindow window;
  int runs = 0;
  window.postToMainWindow(new FunctionEvent([&runs] { ++runs; }));
  // postEvent takes ownership and deletes the event after delivery, so it must come from the heap
  // and must not be deleted here.
  QApplication::postEvent(&window, new QEvent(static_cast<QEvent::Type>(1102)));
  EXPECT_TRUE(ProcessUntil([&runs] { return runs == 1; }));
  // One more round of the queue after the first run was seen: a late second run would show up in
  // the count below.
  QApplication::processEvents();
  EXPECT_EQ(runs, 1);
}

TEST(MainWindow, CaptionTabsStatusBarAndMarker) {
  UiTestApp();
  QuietUpdateCheck();
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), "ten-mark");
  EXPECT_NE(window.findChild<QSplitter*>("mainSplitter"), nullptr);
  EXPECT_EQ(window.centralWidget()->objectName(), "mainSplitter");
  window.setPackagePath("/home/anna/bid.tenmark");
  EXPECT_EQ(window.windowCaption(), "ten-mark [/home/anna/bid.tenmark]");
  // Each path is emptied before the next kind is set, so a caption here comes from one path alone.
  // Which path wins when several are set is not covered.
  window.setPackagePath(QString());
  window.setEncryptedPath("/home/anna/bid.psp7");
  EXPECT_EQ(window.windowCaption(), "ten-mark [/home/anna/bid.psp7] - Encrypted");
  window.setEncryptedPath(QString());
  window.setReceiptPath("/home/anna/bid.tsr");
  EXPECT_EQ(window.windowCaption(), "ten-mark [/home/anna/bid.tsr] - Receipt");
  EXPECT_EQ(window.currentFileInfo().fileName(), "bid.tsr");

  auto* tabs = window.findChild<QTabWidget*>("tabWidget");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(window.currentTab(), nullptr);
  // With true the call makes the tab if needed and otherwise returns the one it has; with false it
  // just looks. The contract tab asked for with false is therefore not made, and the count below
  // is 2: award and encrypted.
  TabRef award = window.awardDocumentsTab(true);
  EXPECT_EQ(window.awardDocumentsTab(true), award);
  EXPECT_EQ(window.contractDocumentsTab(false), nullptr);
  TabRef encrypted = window.encryptedTab();
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "    Award documents    ");
  EXPECT_EQ(window.currentTab(), encrypted) << "a new tab becomes current";
  window.showTab(award);
  EXPECT_EQ(window.currentTab(), award);
  // The local references go first. A page goes with its tab, and a tab still held here could
  // outlive resetTabs and spoil the count of 0.
  award.reset();
  encrypted.reset();
  window.resetTabs();
  EXPECT_EQ(tabs->count(), 0) << "the pages go with their tabs";

  // The first path segment alone is translated, and it must match as a whole: heftung1 is replaced
  // with or without a rest behind it, while heftung10 stays, which a plain prefix comparison would
  // get wrong.
  EXPECT_EQ(MainWindow::tabNames("heftung1/Formblatt.pdf"), "Award documents/Formblatt.pdf");
  EXPECT_EQ(MainWindow::tabNames("heftung2/x"), "Contract documents/x");
  EXPECT_EQ(MainWindow::tabNames("other/x"), "other/x");
  EXPECT_EQ(MainWindow::tabNames("plain"), "plain");
  EXPECT_EQ(MainWindow::tabNames("heftung1"), "Award documents") << "the folder itself";
  EXPECT_EQ(MainWindow::tabNames("heftung2"), "Contract documents");
  EXPECT_EQ(MainWindow::tabNames("heftung10/x"), "heftung10/x");

  // isVisible() is true for a child widget just when its ancestors are shown too, so the window
  // must be shown before the marker and status bar checks mean anything.
  window.show();
  auto* marker = window.findChild<QLabel*>("readOnlyMarker");
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->isVisible());
  window.setReadOnlyMarkerVisible(true);
  EXPECT_TRUE(marker->isVisible());
  EXPECT_EQ(marker->text(), "<b>readonly</b>");
  window.setReadOnlyMarkerVisible(false);
  EXPECT_FALSE(marker->isVisible());

  // showStatusBar toggles. The test remembers the first state instead of assuming one, and two
  // calls must lead back to it.
  const bool shown = window.statusBar()->isVisible();
  window.showStatusBar();
  EXPECT_NE(window.statusBar()->isVisible(), shown);
  window.showStatusBar();
  EXPECT_EQ(window.statusBar()->isVisible(), shown);
  window.hide();
}

// Reaches the window through the interface the model uses and checks that both sides see the same
// state: the record, the timer, the progress bar and the package path.
TEST(MainWindow, ServesTheModelWhileItExists) {
  UiTestApp();
  QuietUpdateCheck();
  {
    // The inner block ends the window's life before the last check, which expects the global
    // services pointer to be null again once the window is gone.
    MainWindow window;
    tenmark::WindowServices* services = tenmark::windowServices();
    ASSERT_EQ(services, &window);
    window.startOperationTimer();
    ALock operation{"summary"};
    // Recording through the interface has the same effect on the timer as setOperation with true:
    // a record stops it, and null starts it again.
    services->recordOperation(&operation);
    EXPECT_TRUE(services->operationRunning());
    EXPECT_FALSE(window.operationTimer().isActive());
    services->recordOperation(nullptr);
    EXPECT_TRUE(window.operationTimer().isActive());
    EXPECT_EQ(services->progressBar(), window.findChild<QProgressBar*>("StatusProgressBar"));
    EXPECT_EQ(services->dialogParent(), &window);
    EXPECT_EQ(services->entryDisplayName("heftung2/a.pdf"), "Contract documents/a.pdf");
    window.setPackagePath("/home/anna/bid.tenmark");
    EXPECT_EQ(services->packageFileInfo().fileName(), "bid.tenmark");
  }
  EXPECT_EQ(tenmark::windowServices(), nullptr);
}

TEST(MainWindow, ASwitchOfTranslatorsRetranslatesTitleAndTabs) {
  UiTestApp();
  QuietUpdateCheck();
  MainWindow window;
  window.setEncryptedPath("/home/anna/bid.psp7");
  TabRef award = window.awardDocumentsTab(true);
  auto* tabs = window.findChild<QTabWidget*>("tabWidget");
  {
    // Lives in its own block because a QTranslator removes itself from the application when
    // destroyed. That is the switch back to English which the end of the test checks.
    QTranslator german;
    ASSERT_TRUE(german.load(QString(QEM_STAGE_LANGUAGE) + "/tenmark_de.qm"));
    QApplication::installTranslator(&german);
    // Qt passes a language change on to top-level windows through the event queue, so title and
    // tabs are still the old ones until the queue has run.
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("ten-mark [/home/anna/bid.psp7] - Verschlüsselt"));
    EXPECT_EQ(tabs->tabText(0), "    Vergabeunterlagen    ");
    // The package entries' display names follow the language.
    EXPECT_EQ(MainWindow::tabNames("heftung1"), "Vergabeunterlagen");
    // Just the leading folder name is translated; the subfolder and the file name stay as they are
    // in the package.
    EXPECT_EQ(MainWindow::tabNames("heftung2/Anlagen/a.pdf"), "Vertragsunterlagen/Anlagen/a.pdf");
  }  // the translator leaves the application
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "ten-mark [/home/anna/bid.psp7] - Encrypted");
  EXPECT_EQ(tabs->tabText(0), "    Award documents    ");
}

}  // namespace
