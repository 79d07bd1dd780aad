// The thumbnails offscreen: only those in view are rendered, one at a time; the current page is
// framed; a click selects its page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"
#include "viewer/doc/tiff_doc.h"
#include "viewer/ui/thumbs_view.h"

namespace {

// Runs the event loop until the worker rests and nothing is left to paint.
void SettleThumbs(CqemThumbsView& view) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int quiet = 0;
  while (std::chrono::steady_clock::now() < end && quiet < 20) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    quiet = view.IsRendering() ? 0 : quiet + 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ThumbsViewTest : public QtTest {};

TEST_F(ThumbsViewTest, RendersOnlyWhatIsInViewAndSelectsByClick) {
  const std::string pdf = qem::testing::TempPath("thumbs.pdf");
  std::string program = "/Helvetica findfont 60 scalefont setfont";
  for (int i = 1; i <= 20; ++i) program += " 50 400 moveto (" + std::to_string(i) + ") show showpage";
  const auto made = qem::testing::RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", pdf, "-c", program});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  CQemTiffDoc doc;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT) { return std::string(); };
  doc.SetHost(host);
  ASSERT_TRUE(doc.OnOpenDocument(pdf));
  ASSERT_EQ(doc.GetPageCount(), 20);

  QScrollArea area;
  area.resize(220, 400);
  auto* view = new CqemThumbsView(doc, nullptr);
  area.setWidget(view);
  int selected = 0;
  view->SetOnPageSelected([&](int page) { selected = page; });
  view->OnUpdate();
  area.show();
  SettleThumbs(*view);
  // 400 pixels hold the thumbnails of about three pages (150 apart), not all twenty.
  EXPECT_GE(view->RenderedCount(), 2);
  EXPECT_LE(view->RenderedCount(), 4);
  const QImage shown = view->grab().toImage();
  EXPECT_NE(shown.pixelColor(CqemThumbsView::kLeft + 40, CqemThumbsView::kTop + 40), QColor(Qt::gray))
      << "page 1's thumbnail is drawn";

  const QPoint inside = view->ThumbRect(2).center();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside), view->mapToGlobal(QPointF(inside)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  EXPECT_EQ(doc.CurrentPage(), 2);
  EXPECT_EQ(selected, 2);

  // Scrolled to the end, the last pages are rendered too.
  const int before = view->RenderedCount();
  area.ensureVisible(CqemThumbsView::kLeft, view->ThumbRect(20).bottom());
  SettleThumbs(*view);
  EXPECT_GT(view->RenderedCount(), before);
  EXPECT_LT(view->RenderedCount(), 12);
}

}  // namespace
