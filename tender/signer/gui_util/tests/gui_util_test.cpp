// The interface utilities: nested busy scopes, status messages, the image table, the progress
// monitor, the owning group box, the link label and the save dialog's filter patterns.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "testing/files.h"
#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/gui_util/tests/gui_test_app.h"
#include "tender/signer/gui_util/link.h"
#include "tender/signer/gui_util/progress_bar_monitor.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/gui_util/widget_group_box.h"

namespace {

// Checks the interface helpers one by one on a shared offscreen application, mostly through what
// Qt reports afterwards: status text, override cursor, image format, bar value, signal count. The
// status bar, the cursor stack and the dialog script outlive a single scope or test, so the tests
// that set them also put them back. The last test runs a real modal save dialog, with a script
// prepared beforehand to press its buttons.
TEST(BusyScope, NestedScopesShowInnerThenOuterThenNothingAndRestoreCursors) {
  GuiTestApp();
  QMainWindow window;
  gui_util::setStatusBar(window.statusBar());
  {
    // The scopes must be named objects: an unnamed temporary would end at its semicolon and show
    // nothing afterwards.
    const gui_util::BusyScope outer("A", Qt::WaitCursor);
    EXPECT_EQ(window.statusBar()->currentMessage(), "A");
    {
      const gui_util::BusyScope inner("B", Qt::BusyCursor);
      EXPECT_EQ(window.statusBar()->currentMessage(), "B");
      ASSERT_NE(QApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    }
    // The inner scope has ended at the brace, so the outer text and cursor must return rather than
    // an empty bar.
    EXPECT_EQ(window.statusBar()->currentMessage(), "A");
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(window.statusBar()->currentMessage(), "");
  // A null override cursor means each pushed cursor was popped again; one left over would stay on
  // the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(gui_util::BusyScope::depth(), 0);

  gui_util::showStatusMessage("kept", 0);
  EXPECT_EQ(window.statusBar()->currentMessage(), "kept");
  // Unregistered while the window still lives, so its text can be read below to prove that nobody
  // wrote to it.
  gui_util::setStatusBar(nullptr);
  {
    const gui_util::BusyScope noBar("C", Qt::WaitCursor);  // no bar: the cursor still changes
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
  }
  // Neither the start nor the end of the scope touched the former bar: "C" was not shown and
  // "kept" was not cleared.
  EXPECT_EQ(window.statusBar()->currentMessage(), "kept");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(EmbeddedImages, TableSizesFirstRowWinsAndStateImages) {
  GuiTestApp();
  int count = 0;
  const gui_util::EmbeddedImage* rows = gui_util::embeddedImages(&count);
  // A fatal check, as rows[33] is read below and needs a table at least that long.
  ASSERT_EQ(count, 65);
  struct SizeCase {
    const char* name;
    int width, height;
    bool indexed, alpha;
  };
  // The rows cover the four combinations of indexed or not and transparent or not, with square and
  // oblong sizes.
  const SizeCase kSizeCases[] = {
      {"cert32.png", 32, 32, false, true},
      {"logo.png", 272, 171, false, false},
      {"upload.png", 82, 82, false, true},
      {"leb_upload.png", 22, 22, false, true},
      {"taveno.png", 162, 314, false, false},
      {"morvane_icon.png", 48, 48, false, false},
      {"save.png", 16, 16, true, true},
      {"02_B_Dateioeffnen.png", 16, 16, true, false},
      {"gaeb.png", 16, 16, false, false},
      {"33_qa_ico.png", 16, 16, false, true},
      {"tenmark_info_alt.png", 272, 171, true, false},
  };
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.name);
    const QImage image = gui_util::findImage(c.name);
    // Size and format of a null image would only add misleading failures, so the test stops here.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.width, c.height));
    EXPECT_EQ(image.format() == QImage::Format_Indexed8, c.indexed);
    EXPECT_EQ(image.hasAlphaChannel(), c.alpha);
  }
  EXPECT_TRUE(gui_util::findImage("Save.png").isNull()) << "names are case-sensitive";
  EXPECT_TRUE(gui_util::findImage(nullptr).isNull());
  EXPECT_TRUE(gui_util::pixmap("missing.png").isNull());

  // cert32.png occurs twice; the first row's colour is drawn.
  const QColor first = QColor::fromRgb(rows[33].colour);
  // Guards the fixed index: if rows are added or moved, this fails instead of comparing with some
  // other picture's colour.
  ASSERT_STREQ(rows[33].name, "cert32.png");
  const QColor drawn = gui_util::findImage("cert32.png").pixelColor(3, 16);
  // The three channel differences are summed and must stay below 30, so the drawn colour may
  // deviate a little: 10, 10 and 9 pass, 10, 10 and 10 do not.
  EXPECT_LT(std::abs(drawn.red() - first.red()) + std::abs(drawn.green() - first.green()) +
                std::abs(drawn.blue() - first.blue()),
            30);

  // Compared as images, because QImage equality looks at the pixels.
  const QImage ok = gui_util::signatureOkImage().toImage();
  EXPECT_EQ(gui_util::signatureStateImage(1).toImage(), ok);
  EXPECT_EQ(gui_util::signatureStateImage(2).toImage(),
            gui_util::signatureInvalidImage().toImage());
  EXPECT_EQ(gui_util::signatureStateImage(0).toImage(),
            gui_util::signatureUnknownImage().toImage());
  // 0 and 7 lie on either side of the known states 1 and 2, and both fall back to the unknown
  // picture.
  EXPECT_EQ(gui_util::signatureStateImage(7).toImage(),
            gui_util::signatureUnknownImage().toImage());
  // Without this, one picture used for every state would pass the comparisons above.
  EXPECT_NE(ok, gui_util::signatureUnknownImage().toImage());
  EXPECT_FALSE(gui_util::saveImage().isNull());
}

TEST(ProgressBarMonitor, KnownTotalRunsOnceAcrossPartsAndRestoresTheBar) {
  GuiTestApp();
  QMainWindow window;
  auto* bar = new QProgressBar(&window);
  window.setCentralWidget(bar);
  // A child widget is visible only while its window is shown, and isCancelled() reads that
  // visibility; without this line the monitor would count as cancelled from the start.
  window.show();
  {
    gui_util::ProgressBarMonitor monitor(bar, 1000);
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_FALSE(monitor.isCancelled());
    monitor.setTotal(600);
    monitor.setProgress(600);
    // Folds the finished 600 into the base, so the 200 reported next puts the bar at 600 + 200 =
    // 800.
    monitor.setTotal(400);
    monitor.setProgress(200);
    EXPECT_EQ(bar->value(), 800);
    monitor.setTotal(50);  // folds the 200 in once
    // The first of the two calls raised the base to 800 and cleared the part's progress, so this
    // one adds 0.
    monitor.setTotal(50);
    monitor.setProgress(0);
    EXPECT_EQ(bar->value(), 800);
  }
  // The monitor was destroyed at the brace, which hid the bar and set it back to 0.
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(bar->value(), 0);

  bar->show();
  {
    // A total of 0 means unknown: the range comes from setTotal(300) and the base stays 0, so the
    // value is the part's own 150.
    gui_util::ProgressBarMonitor unknown(bar, 0);
    unknown.setTotal(300);
    unknown.setProgress(150);
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->value(), 150);
    bar->hide();
    EXPECT_TRUE(unknown.isCancelled()) << "a hidden bar means the user gave up";
  }

  // With no bar each call returns early, and isCancelled() gives false rather than treating a
  // missing bar as a hidden one.
  gui_util::ProgressBarMonitor none(nullptr, 1000);
  none.setTotal(5);
  none.setProgress(5);
  EXPECT_FALSE(none.isCancelled());
}

TEST(SmallWidgets, GroupBoxOwnsItsRowsAndLinkEmitsClicked) {
  GuiTestApp();
  gui_util::WidgetGroupBox box;
  // A QPointer turns null when its object is deleted, which lets the test see that the box really
  // destroyed its rows.
  QPointer<QLabel> a = new QLabel("a", &box);
  QPointer<QLabel> b = new QLabel("b", &box);
  QPointer<QLabel> c = new QLabel("c", &box);
  box.addWidget(a);
  box.addWidget(b);
  box.addWidget(c);
  delete b.data();  // gone elsewhere: skipped
  box.clearWidgets();
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(c.isNull());
  EXPECT_EQ(box.count(), 0);

  gui_util::Link link("https://example.test/", nullptr);
  EXPECT_TRUE(link.font().italic());
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.font().pointSize(), 8);
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  QSignalSpy clicked(&link, &gui_util::Link::clicked);
  // The right button is used on purpose: the link does not look at which button was pressed.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the count can be checked at once and the event may
  // live on the stack.
  QApplication::sendEvent(&link, &press);
  EXPECT_EQ(clicked.count(), 1);
  link.setItalic(false);
  EXPECT_FALSE(link.font().italic());
}

TEST(SaveDialog, FilterPatterns) {
  // The parentheses stand at positions 10 and 16, so the 5 characters from 11 on are taken.
  EXPECT_EQ(gui_util::filterPattern("PDF files (*.pdf)"), "*.pdf");
  EXPECT_EQ(gui_util::filterPattern("*.txt"), "*.txt");
  // An opening parenthesis without a closing one counts as no pattern at all, and the entry comes
  // back unchanged.
  EXPECT_EQ(gui_util::filterPattern("odd ( open"), "odd ( open");
  EXPECT_EQ(gui_util::filterPattern(""), "");
}

TEST(SaveDialog, TypedNameGetsTheFirstPatternsSuffixAndCancelGivesNull) {
  GuiTestApp();
  // A function static, so that repeating the test in one process installs the pump only once.
  static const bool pumped = platform::ui::InstallQtMessagePump();
  ASSERT_TRUE(pumped);
  qem::testing::TempFolder folder("save");
  // The start path supplies the folder; its file name is only preselected and gives way to the
  // name typed by the script.
  const QString start = QString::fromStdString(folder.File("Angebot.pdf"));
  const QString filter = "PDF files (*.pdf);;All files (*)";
  using platform::ui::DialogScript;
  using platform::ui::DialogStep;
  // Activated before the call, which blocks in exec(). The script addresses the dialog and its
  // buttons by the object names that getSaveFileName sets.
  DialogScript::Activate(
      DialogScript({DialogStep{"getSaveFileName", {{"fileNameEdit", "bid"}}, "IDOK"}}));
  QString chosenFilter;
  const QString chosen =
      gui_util::getSaveFileName(start, filter, nullptr, "save", "Save as", &chosenFilter);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // "bid" has no extension, so the first entry's pattern "*.pdf" supplies "pdf" as the suffix.
  EXPECT_EQ(chosen, QString::fromStdString(folder.File("bid.pdf")));
  EXPECT_EQ(chosenFilter, "PDF files (*.pdf)");

  DialogScript::Activate(DialogScript({DialogStep{"getSaveFileName", {}, "IDCANCEL"}}));
  // A marker value: finding it unchanged afterwards proves that a cancelled dialog does not write
  // the filter.
  chosenFilter = "kept";
  EXPECT_TRUE(
      gui_util::getSaveFileName(start, filter, nullptr, "save", "Save as", &chosenFilter).isNull());
  EXPECT_EQ(chosenFilter, "kept");
  DialogScript::Deactivate();
}

}  // namespace
