// The font box and its check-list drop-down offscreen, and the trace log they write to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"
#include "viewer/qemCSVViewer/check_list.h"
#include "viewer/qemCSVViewer/trace_log.h"

namespace {

using qem::viewer::TableTrace;

class CheckListTest : public QtTest {};

// A window with a bar holding two font boxes: the boxes' grandparent is the window.
struct CheckListWindow {
  // Must stay the first member: members are initialized in order, and the bar needs the window as
  // its parent, as the boxes need the bar. The window deletes them all, so the raw pointers need
  // no cleanup.
  QWidget window;
  QWidget* bar = new QWidget(&window);
  qemComboBox* first = new qemComboBox(bar, "Schriften");
  qemComboBox* second = new qemComboBox(bar, "Andere");
  CheckListWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(bar);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->addWidget(first);
    barLayout->addWidget(second);
    window.resize(300, 200);
    window.show();
  }
};

// sendEvent calls the handler before it returns, so a test can check the result on the next line.
// The event goes to the given widget whatever lies on top of it, and no release follows, so the
// boxes and lists must act on the press alone.
void PressOn(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

// The steps build on each other: each starts from the drop-down and the checks that the one before
// left behind.
TEST_F(CheckListTest, OpensClosesAndTogglesWithOneNotificationEach) {
  CheckListWindow w;
  qemListBox* list = w.first->DropDown();
  // Ends the test here, since everything below uses the pointer.
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->SetItems(std::vector<std::string>{})) << "an empty list changes nothing";
  // Without items no row adds to the size, so only the fixed extras remain.
  EXPECT_EQ(list->NeededSize(), QSize(qemListBox::kExtraWidth, qemListBox::kExtraHeight));
  ASSERT_TRUE(list->SetItems(std::vector<std::string>{"Helvetica", "Courier"}));
  EXPECT_EQ(list->GetCheckedItems(), (std::vector<std::string>{"Helvetica", "Courier"})) << "all checked at first";
  int toggles = 0;
  list->SetOnToggle([&] { ++toggles; });

  // Two clicks open and close; the other box's drop-down closes the first.
  PressOn(w.first, QPoint(5, 5));
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(qemComboBox::OpenDropDown(), list);
  // The list's position is in screen coordinates, so the box's lower left corner has to be mapped
  // before they can be compared.
  EXPECT_EQ(list->geometry().topLeft(), w.first->mapToGlobal(QPoint(0, w.first->height())));
  EXPECT_EQ(list->height(), 2 * qemListBox::kRowHeight + qemListBox::kExtraHeight);
  PressOn(w.first, QPoint(5, 5));
  EXPECT_FALSE(list->isVisible());
  // Fills the second list through the wide-string overload, so that both kinds of item are
  // covered.
  ASSERT_TRUE(w.second->DropDown()->SetItems(std::vector<std::u16string>{u"Times"}));
  PressOn(w.first, QPoint(5, 5));
  PressOn(w.second, QPoint(5, 5));
  EXPECT_FALSE(list->isVisible());
  // Only one drop-down is open at a time, so opening the second must also replace the one reported
  // as open.
  EXPECT_EQ(qemComboBox::OpenDropDown(), w.second->DropDown());
  EXPECT_EQ(w.second->DropDown()->GetCheckedWideItems(), std::vector<std::u16string>{u"Times"});
  // A click elsewhere in the window closes it.
  PressOn(&w.window, QPoint(250, 180));
  EXPECT_EQ(qemComboBox::OpenDropDown(), nullptr);

  // The box column toggles its row, once per click; the text beside it does nothing.
  PressOn(w.first, QPoint(5, 5));
  // The height of one row plus 8 lies in the second row, so Courier loses its check and Helvetica
  // keeps it.
  PressOn(list, QPoint(qemListBox::kBoxLeft + 3, qemListBox::kRowHeight + 8));
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(list->GetCheckedItems(), std::vector<std::string>{"Helvetica"});
  // This is the first row, right of the box; the count staying at 1 shows that no notification was
  // sent.
  PressOn(list, QPoint(qemListBox::kTextLeft + 20, 8));
  EXPECT_EQ(toggles, 1);
  const QImage drawn = list->grab().toImage();
  int darkInFirstBox = 0, darkInSecondBox = 0;
  // Counts dark pixels in the same 10 x 10 square of both rows. Comparing the two counts rather
  // than testing a fixed number allows for dark pixels that checked and unchecked boxes share.
  for (int y = 8; y < 18; ++y)
    for (int x = 8; x < 18; ++x) {
      darkInFirstBox += qGray(drawn.pixel(x, y)) < 100;
      darkInSecondBox += qGray(drawn.pixel(x, qemListBox::kRowHeight + y)) < 100;
    }
  EXPECT_GT(darkInFirstBox, darkInSecondBox) << "only the checked row has its mark";
  list->ClearList();
  EXPECT_TRUE(list->Items().empty());
  // The open drop-down is state shared by the process, so it is closed before this window is
  // destroyed.
  qemComboBox::CloseOpen();
}

TEST(TableTraceLog, StartsOnceAndWritesOnlyWithAPath) {
  // The log's state is static; resetting it here and at the end keeps this test and others from
  // seeing each other's settings.
  TableTrace::ResetForTests();
  const std::string file = qem::testing::TempPath("trace.txt");
  TableTrace::SetLogFile(file);
  // The path is already set, so only the missing Start can keep this line out of the file.
  TableTrace::Write(TableTrace::kReport, "qemCSV", 1, "dropped()");
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing before Start";
  TableTrace::Start(true);
  // Called again with the other argument, which must neither add a second start line nor end the
  // writing.
  TableTrace::Start(false);
  const std::string line = TableTrace::Report("qemListBox", "ClearList()");
  // Searching backwards from position 0 can only match at the very beginning, so this tests for a
  // prefix.
  EXPECT_EQ(line.rfind("Report: (", 0), 0u) << line;
  EXPECT_NE(line.find(") qemListBox("), std::string::npos) << line;
  EXPECT_NE(line.find("): ClearList()\r\n"), std::string::npos) << line;
  TableTrace::Assert("qemComboBox");
  const std::string written = qem::testing::ReadWholeFile(file);
  EXPECT_EQ(written.rfind("Start:  (", 0), 0u) << written;
  // Starting at 1 steps over the start line found at 0, so any hit would be a second one.
  EXPECT_EQ(written.find("Start:", 1), std::string::npos) << "one start line; the second Start kept writing to the file";
  EXPECT_NE(written.find(line), std::string::npos);
  EXPECT_NE(written.find("Assert: ("), std::string::npos);
  EXPECT_NE(written.find("Assert Meldung!"), std::string::npos);
  EXPECT_EQ(written.find("dropped()"), std::string::npos);
  // The writer also keeps its latest line in memory, here the one from Assert.
  EXPECT_NE(std::string(TableTrace::Writer().GetLastLine().GetText()).find("Assert Meldung!"), std::string::npos);
  // Without a path nothing is written.
  TableTrace::SetLogFile("");
  TableTrace::Report("qemCSV", "Load()");
  // The file must equal the copy read before the path was emptied, so the last Report added
  // nothing.
  EXPECT_EQ(qem::testing::ReadWholeFile(file), written);
  TableTrace::ResetForTests();
}

}  // namespace
