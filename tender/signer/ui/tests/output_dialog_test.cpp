// The output dialog of a check: written text, coloured worker messages, OK only after the end,
// and the stream's wait until OK.
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>

#include "tender/signer/ui/output_dialog.h"

namespace {

// Runs a check's output through its dialog without a worker thread: text written to the stream
// comes first, then posted worker events add coloured lines, and the finished event releases OK.
// The events take effect only when the queue runs, hence the processEvents calls before the
// checks.
TEST(OutputDialogStreamTest, MessagesAreColouredByLevelAndOkWaitsForTheEnd) {
  UiTestApp();
  QWidget parent;
  tenmark::OutputDialogStream stream("Check integrity", &parent);
  ASSERT_TRUE(stream.dialog());
  EXPECT_EQ(stream.dialog()->windowTitle().toStdString(), "Check integrity");
  stream.write("first line", 10);
  // Levels outside the known ones still give a line: -1 is red like 2, and 7 falls back to black
  // like 0.
  const std::pair<int, QColor> levels[] = {{-1, Qt::red}, {0, Qt::black}, {1, Qt::darkYellow}, {2, Qt::red}, {7, Qt::black}};
  for (const auto& [level, colour] : levels)
    QApplication::postEvent(stream.dialog(), new tenmark::WorkerMessageEvent(level, QString("level %1").arg(level)));
  QApplication::postEvent(stream.dialog(), new QEvent(tenmark::kWorkerStartedEvent));
  QApplication::processEvents();
  EXPECT_FALSE(stream.dialog()->okButton()->isEnabled()) << "the start event changes nothing";
  EXPECT_EQ(stream.text().toStdString(), "first line\nlevel -1\nlevel 0\nlevel 1\nlevel 2\nlevel 7");
  // Skips the block of the directly written line, so blocks and levels run in step.
  QTextBlock block = stream.dialog()->textView()->document()->firstBlock().next();
  for (const auto& [level, colour] : levels) {
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), colour) << level;
    block = block.next();
  }
  QApplication::postEvent(stream.dialog(), new QEvent(tenmark::kWorkerFinishedEvent));
  QApplication::processEvents();
  EXPECT_TRUE(stream.dialog()->okButton()->isEnabled());

  // Scheduled before finish(), which does not return until OK is pressed; the timer fires inside
  // that wait.
  QTimer::singleShot(50, [&] { stream.dialog()->okButton()->click(); });
  stream.finish();
  EXPECT_EQ(stream.dialog(), nullptr) << "OK ends the wait and the dialog";

  // Without a parent there is no dialog: text is dropped and finish() returns unaided.
  tenmark::OutputDialogStream silent("Check integrity", nullptr);
  silent.write("lost", 4);
  EXPECT_TRUE(silent.text().isEmpty());
  silent.finish();
}

}  // namespace
