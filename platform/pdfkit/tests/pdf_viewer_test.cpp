// The kit's viewer interface on the offscreen platform: the page widget shows the page as
// pdftoppm renders it, pages and rotation change it, and a rectangle dragged in the marking
// mode reaches the callback and converts to page coordinates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pdfkit/pdf_viewer.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

// Two letter pages (612 x 792 points) whose text differs.
std::string ViewerFixture() {
  const std::string path = qem::testing::TempPath("viewer-pages.pdf");
  // Each showpage ends a page, and the font set once stays in force for the second. The words
  // stand at different heights, 600 and 300 points, so the two pages differ clearly.
  const auto made = qem::testing::RunCommand(
      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dDEVICEWIDTHPOINTS=612",
       "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA", "-o", path, "-c",
       "/Helvetica findfont 80 scalefont setfont 50 600 moveto (First) show showpage "
       "50 300 moveto (Second) show showpage"});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return path;
}

// The share of pixels, 0 to 1, whose red, green and blue differences add up to less than 64; this
// tolerates the different edge smoothing of two renderers. A difference of 20 per channel (60)
// counts as equal, 22 (66) does not. Images of different size, or null ones, give 0.
double ViewerAgreement(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  long close = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) < 64)
        ++close;
    }
  return static_cast<double>(close) / (static_cast<double>(a.width()) * a.height());
}

// Renders one page as the reference image. With -singlefile the output is named base.png without a
// page number, which the load below relies on. An image that fails to load stays null, and the
// comparison then yields 0.
QImage Pdftoppm(const std::string& pdf, int page, int dpi) {
  const std::string base = qem::testing::TempPath("viewer-ppm");
  const auto r = qem::testing::RunCommand({"pdftoppm", "-png", "-singlefile", "-r", std::to_string(dpi), "-f",
                                           std::to_string(page), "-l", std::to_string(page), pdf, base});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_RGB32);
}

struct MarkRecord {
  int calls = 0;
  float corners[4] = {};
};

// The context is the record's address given at registration, so the record has to live as long as
// the viewer may call back.
void RecordMark(DWORD, float x1, float y1, float x2, float y2, void* context) {
  auto* record = static_cast<MarkRecord*>(context);
  ++record->calls;
  record->corners[0] = x1, record->corners[1] = y1, record->corners[2] = x2, record->corners[3] = y2;
}

// sendEvent delivers before it returns, so a test can check the effect right away. On release the
// left button is the cause but no longer among the buttons held down.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class PdfViewerTest : public QtTest {};

TEST_F(PdfViewerTest, ShowsPagesAsPdftoppmAndTurnsThem) {
  const std::string pdf = ViewerFixture();
  QWidget parent;
  parent.resize(306, 396);
  const DWORD viewer = PdfViewerCreateObjectA(&parent);
  ASSERT_NE(viewer, 0u);
  QWidget* page = PdfViewerGetHwnd(viewer);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), &parent);
  EXPECT_FALSE(PdfViewerOpenA(viewer, "/nonexistent.pdf", ""));
  // A failed open leaves no current page; pages count from 1, so 0 means none.
  EXPECT_EQ(PdfViewerGetPage(viewer), 0);
  ASSERT_TRUE(PdfViewerOpenA(viewer, pdf.c_str(), ""));
  EXPECT_EQ(PdfViewerGetPageCount(viewer), 2);
  EXPECT_EQ(PdfViewerGetPage(viewer), 1);
  EXPECT_FALSE(PdfViewerSetPage(viewer, 3));
  ASSERT_TRUE(PdfViewerSetPage(viewer, 2));
  // Fit page: 306 x 396 pixels for 612 x 792 points is pdftoppm's 36 dpi.
  const QImage shown = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage second = Pdftoppm(pdf, 2, 36);
  EXPECT_GE(ViewerAgreement(shown, second), 0.98);
  // Both pages are mostly white, so even different pages agree in most pixels; that is why the
  // limit is so close to 1.
  EXPECT_LT(ViewerAgreement(shown, Pdftoppm(pdf, 1, 36)), 0.995) << "page 2 is not page 1";

  // Angles are reduced to one turn: 450 - 360 = 90.
  ASSERT_TRUE(PdfViewerSetRotate(viewer, 450));
  EXPECT_EQ(PdfViewerGetRotate(viewer), 90);
  const QImage turned = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_LT(ViewerAgreement(turned, second), 0.9);
  // Turned by 180 the widget's top left is the page's right bottom corner.
  ASSERT_TRUE(PdfViewerSetRotate(viewer, 180));
  float x = 0, y = 0;
  int pageNumber = 0;
  // Converts in place: widget point (0, 0) goes in, page points come out, with y counted from the
  // bottom edge.
  ASSERT_TRUE(PdfViewerConvertPt(viewer, &x, &y, &pageNumber));
  EXPECT_NEAR(x, 612, 0.01);
  EXPECT_NEAR(y, 0, 0.01);
  EXPECT_EQ(pageNumber, 2);
  EXPECT_FALSE(PdfViewerSetFitMode(viewer, 7));
  EXPECT_FALSE(PdfViewerSetZoom(viewer, 0));
  // The parent lives on the stack and outlasts this call, so the checks below can see that the
  // page widget was removed from it.
  PdfViewerDestroyObject(viewer);
  EXPECT_EQ(PdfViewerGetHwnd(viewer), nullptr);
  EXPECT_TRUE(parent.children().isEmpty()) << "the widget goes with its object";
}

TEST_F(PdfViewerTest, MarksARectangleOnlyInTheMarkingMode) {
  const std::string pdf = ViewerFixture();
  QWidget parent;
  parent.resize(306, 396);
  const DWORD viewer = PdfViewerCreateObjectA(&parent);
  ASSERT_TRUE(PdfViewerOpenA(viewer, pdf.c_str(), nullptr));
  MarkRecord record;
  ASSERT_TRUE(PdfViewerSetOnMarkRect(viewer, &RecordMark, &record));
  QWidget* page = PdfViewerGetHwnd(viewer);
  // Drags from the lower right to the upper left, so the callback's corners show whether they are
  // put in order.
  const auto drag = [&] {
    Mouse(page, QEvent::MouseButtonPress, {150, 200});
    Mouse(page, QEvent::MouseMove, {100, 150});
    Mouse(page, QEvent::MouseMove, {50, 100});
    Mouse(page, QEvent::MouseButtonRelease, {50, 100});
  };
  drag();
  EXPECT_EQ(record.calls, 0) << "browsing marks nothing";
  ASSERT_TRUE(PdfViewerSetCursorMode(viewer, kPdfViewerCursorMarkRect));
  // The refused mode must not replace the marking mode, or the next drag would report nothing.
  EXPECT_FALSE(PdfViewerSetCursorMode(viewer, 1));
  drag();
  // One call for the whole drag: the two moves do not report.
  ASSERT_EQ(record.calls, 1);
  // The drag began at (150, 200) and ended at (50, 100), yet the smaller coordinates come first.
  EXPECT_EQ(std::vector<float>(record.corners, record.corners + 4), (std::vector<float>{50, 100, 150, 200}));
  // Half a pixel per point: the corners in page points, y from the bottom.
  float x1 = record.corners[0], y1 = record.corners[1], x2 = record.corners[2], y2 = record.corners[3];
  int pageNumber = 0;
  ASSERT_TRUE(PdfViewerConvertPt(viewer, &x1, &y1, &pageNumber));
  ASSERT_TRUE(PdfViewerConvertPt(viewer, &x2, &y2, nullptr));
  EXPECT_EQ(pageNumber, 1);
  // 306 pixels show 612 points, so x is 50 / 0.5 = 100 and y is 792 - 100 / 0.5 = 592. The second
  // corner gives 150 / 0.5 = 300 and 792 - 200 / 0.5 = 392.
  EXPECT_NEAR(x1, 100, 0.01);
  EXPECT_NEAR(y1, 592, 0.01);
  EXPECT_NEAR(x2, 300, 0.01);
  EXPECT_NEAR(y2, 392, 0.01);
  // A click is no rectangle.
  Mouse(page, QEvent::MouseButtonPress, {20, 20});
  Mouse(page, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_EQ(record.calls, 1);
  PdfViewerDestroyObject(viewer);
}

TEST_F(PdfViewerTest, RefusesUnknownObjectsAndParents) {
  EXPECT_EQ(PdfViewerCreateObjectA(nullptr), 0u);
  EXPECT_FALSE(PdfViewerOpenA(12345, "x.pdf", ""));
  EXPECT_EQ(PdfViewerGetPageCount(12345), 0);
  float x = 1, y = 1;
  EXPECT_FALSE(PdfViewerConvertPt(12345, &x, &y, nullptr));
  // Has no result to check; the call must simply return for a number that names no viewer.
  PdfViewerDestroyObject(12345);
}

}  // namespace
