// The thumbnails offscreen: only those in view are rendered, one at a time; the current page is
// framed; a click selects its page; the header (banner, warning, signed icon, close box) and a
// text document's miniature.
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
  EXPECT_NE(shown.pixelColor(view->ThumbRect(1).center()), QColor(Qt::gray)) << "page 1's thumbnail is drawn";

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

// Clicks on the widget at a point.
void ClickThumbs(QWidget* view, QPoint at) {
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  }
}

int CountColour(const QImage& image, const QRect& area, QColor colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
  return n;
}

TEST_F(ThumbsViewTest, HeaderShowsBannerWarningAndSignedIconAndClosesByItsBox) {
  // A text document with mixed umlauts (a warning) and a detached signature beside it.
  const std::string text = qem::testing::TempPath("header.txt");
  std::string body;
  for (int i = 0; i < 40; ++i) body += "Zeile " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 9, 'x') + "\r\n";
  body += "Gr\x94\xDF" "e und Gr\xF6\xDF" "e\r\n";
  qem::testing::WriteWholeFile(text, body);
  qem::testing::WriteWholeFile(text + ".p7s", "signature");
  CQemTiffDoc doc;
  CQemTiffDoc::Host host;
  host.loadText = [](UINT id) { return "T" + std::to_string(id); };
  doc.SetHost(host);
  ASSERT_TRUE(doc.OnOpenDocument(text));
  ASSERT_TRUE(doc.IsTextDocument());
  ASSERT_FALSE(doc.LastWarning().empty() && doc.PendingWarning().empty()) << "the umlauts give a warning";

  CqemThumbsView view(doc, nullptr);
  int widened = 0;
  view.SetEnsureWidth([&](int width) { widened = width; });
  view.OnUpdate();
  view.resize(200, 600);
  ASSERT_GT(view.HeaderHeight(), 8) << "the banner is there";
  const QImage shown = view.grab().toImage();
  EXPECT_GT(CountColour(shown, QRect(view.width() - 160, 0, 160, view.HeaderHeight() - 8), QColor(0x20, 0x40, 0xC0)), 50)
      << "the banner at the right edge";
  EXPECT_GT(CountColour(shown, QRect(0, 0, 24, 24), QColor(0xF0, 0xC0, 0x00)), 30) << "the warning sign at the top left";
  EXPECT_EQ(widened, 160 + 24);
  EXPECT_GT(CountColour(shown, QRect(view.width() - 35, view.HeaderHeight() + 3, 32, 32), QColor(0xC0, 0x20, 0x20)), 50)
      << "the signed icon";
  // The text's miniature: white with strokes, below the header.
  const QRect miniature = view.ThumbRect(1);
  EXPECT_GE(miniature.top(), view.HeaderHeight() + CqemThumbsView::kTop);
  EXPECT_GT(CountColour(shown, miniature, QColor(Qt::white)), miniature.width() * miniature.height() / 3);

  // A press outside the box and a release inside it does nothing; inside both, the header goes.
  const QPoint box = view.CloseBox().center();
  {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 300), view.mapToGlobal(QPointF(5, 300)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(box), view.mapToGlobal(QPointF(box)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
  }
  EXPECT_TRUE(view.IsHeaderShown());
  ClickThumbs(&view, box);
  EXPECT_FALSE(view.IsHeaderShown());
  EXPECT_EQ(view.HeaderHeight(), 0);
  const QImage hidden = view.grab().toImage();
  EXPECT_EQ(CountColour(hidden, QRect(view.width() - 160, 0, 160, 30), QColor(0x20, 0x40, 0xC0)), 0);
  EXPECT_EQ(view.ThumbRect(1).top(), CqemThumbsView::kTop) << "the miniature moves up";
  view.ToggleHeader();  // command 32789 brings it back
  EXPECT_TRUE(view.IsHeaderShown());
}

TEST_F(ThumbsViewTest, TextMiniatureStrokesFollowTheLinesAndStayUnderTheLimit) {
  const QImage small = CqemThumbsView::TextMiniature({std::string(80, 'x'), std::string(20, 'x'), "", std::string(40, 'x')});
  ASSERT_FALSE(small.isNull());
  // Each line's stroke: the dark pixels of its row, longest for the longest line, none for the empty one.
  std::vector<int> lengths;
  for (int y = 0; y < small.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < small.width(); ++x) dark += qGray(small.pixel(x, y)) < 128;
    if (dark > 0) lengths.push_back(dark);
  }
  ASSERT_EQ(lengths.size(), 3u) << "three strokes for three lines with text";
  EXPECT_GT(lengths[0], lengths[2]);
  EXPECT_GT(lengths[2], lengths[1]);
  const QImage tall = CqemThumbsView::TextMiniature(std::vector<std::string>(40000, std::string(60, 'y')));
  ASSERT_FALSE(tall.isNull());
  EXPECT_LE(tall.height(), CqemThumbsView::kMaxImageHeight);
  EXPECT_GT(tall.height(), 30000);
}

}  // namespace
