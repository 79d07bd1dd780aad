// Marking a signature's rectangle in the page view offscreen: the kit's viewer covers the view,
// a dragged rectangle is confirmed and handed on in page points times 1/2.8, a declined one is
// given up, and the kit's viewer goes afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <string>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/ui/page_view.h"

namespace {

void MarkMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class PageViewMarkTest : public QtTest {};

TEST_F(PageViewMarkTest, DraggedRectangleInPagePoints) {
  const std::string pdf = qem::testing::TempPath("mark-letter.pdf");
  const auto made = qem::testing::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                                              "-dDEVICEWIDTHPOINTS=612", "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA",
                                              "-o", pdf, "-c", "showpage"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  CQemTiffDoc doc;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT) { return std::string(); };
  doc.SetHost(host);
  ASSERT_TRUE(doc.OnOpenDocument(pdf));
  CQemTiffView view(doc, nullptr);
  view.resize(306, 396);
  view.show();

  struct Answer {
    int calls = 0;
    bool confirmed = false;
    int values[5] = {};
  } answer;
  bool confirm = true;
  const auto done = [&](bool ok, int page, int left, int top, int width, int height) {
    ++answer.calls;
    answer.confirmed = ok;
    answer.values[0] = page, answer.values[1] = left, answer.values[2] = top, answer.values[3] = width,
    answer.values[4] = height;
  };
  ASSERT_TRUE(view.StartMarking([&] { return confirm; }, done));
  QWidget* marking = view.MarkingWidget();
  ASSERT_NE(marking, nullptr);
  MarkMouse(marking, QEvent::MouseButtonPress, {50, 100});
  MarkMouse(marking, QEvent::MouseMove, {150, 200});
  MarkMouse(marking, QEvent::MouseButtonRelease, {150, 200});
  ASSERT_EQ(answer.calls, 1);
  EXPECT_TRUE(answer.confirmed);
  // 100..300 points across, 392..592 up the page: times 1/2.8, the top edge as its lower y.
  EXPECT_EQ(std::vector<int>(answer.values, answer.values + 5), (std::vector<int>{1, 35, 140, 71, 71}));
  QApplication::processEvents();
  EXPECT_EQ(view.MarkingWidget(), nullptr) << "the kit's viewer goes after the mark";

  confirm = false;
  ASSERT_TRUE(view.StartMarking([&] { return confirm; }, done));
  marking = view.MarkingWidget();
  MarkMouse(marking, QEvent::MouseButtonPress, {20, 20});
  MarkMouse(marking, QEvent::MouseButtonRelease, {120, 80});
  EXPECT_EQ(answer.calls, 2);
  EXPECT_FALSE(answer.confirmed);
  QApplication::processEvents();
  EXPECT_EQ(view.MarkingWidget(), nullptr);
}

}  // namespace
