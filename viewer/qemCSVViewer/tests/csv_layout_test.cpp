// The table page's layout and drawing on the offscreen platform: sizes against the reference
// size, runs of one line pushed apart, close lines spread, the margin, the scale steps, and
// the drawing with and without the runs' fonts selected.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"
#include "viewer/qemCSVViewer/csv_model.h"

namespace {

class TableLayoutTest : public QtTest {};

void LoadTable(CqemCSV& model, const std::string& bytes) {
  const std::string path = qem::testing::FreshTempPath("layout.csv").string();
  qem::testing::WriteWholeFile(path, bytes);
  ASSERT_TRUE(model.Init(path));
  std::int64_t pos = 0;
  while (model.LoadNextPage(pos)) {
  }
}

int BlackPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128;
  return count;
}

TEST_F(TableLayoutTest, SizesAgainstTheReferenceAndScaleSteps) {
  CqemCSV model;
  const float a = model.GetTextSize();
  struct {
    float times;
    float expected;
  } const cases[] = {{0.5f, a}, {1.0f, a}, {2.0f, 2 * a}, {3.0f, 3 * a}, {3.5f, 1.5f * a}, {5.0f, 2 * a}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(model.PointSize(10.0f * c.times, 10.0f), c.expected) << c.times;

  // Steps each scale takes until it stops: 33 and 45 up from 2.4 and 1.8, then down to 0.95.
  auto stepsUntilStill = [&](float step, int& stepsX, int& stepsY) {
    stepsX = stepsY = 0;
    for (int guard = 0; guard < 200; ++guard) {
      const float x = model.m_fScaleX, y = model.m_fScaleY;
      model.StepScale(step);
      stepsX += model.m_fScaleX != x;
      stepsY += model.m_fScaleY != y;
    }
  };
  int x = 0, y = 0;
  stepsUntilStill(10.0f, x, y);
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 45);
  EXPECT_NEAR(model.m_fScaleX, 4.05f, 0.01f);
  EXPECT_NEAR(model.m_fScaleY, 4.05f, 0.01f);
  stepsUntilStill(0, x, y);
  EXPECT_EQ(x, 62);
  EXPECT_EQ(y, 62);
  EXPECT_NEAR(model.m_fScaleX, 0.95f, 0.01f);
  EXPECT_NEAR(model.m_fScaleY, 0.95f, 0.01f);
}

TEST_F(TableLayoutTest, RunsOfOneLinePushedApartAndCloseLinesSpread) {
  CqemCSV model;
  LoadTable(model,
            "1, 10, 100, 30, \"F\", 10, 5, \"links\"\r\n"
            "1, 12, 100, 30, \"F\", 10, 6, \"rechts\"\r\n"
            "1, 200, 112, 30, \"F\", 10, 5, \"dicht\"\r\n");
  QImage device(10, 10, QImage::Format_RGB32);
  const QSizeF size = model.Layout(&device);
  const auto& items = model.Pages().at(0).items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FLOAT_EQ(items[0].left, std::trunc(model.m_fLeftMargin * model.m_fScaleX)) << "x 10 sits at the margin";
  EXPECT_FLOAT_EQ(items[1].left, items[0].right) << "the second run starts where the first ends";
  EXPECT_GT(items[1].right, items[1].left);
  // The line 12 points above is spread so that it does not overlap the first.
  EXPECT_GE(items[2].top - items[0].top, items[0].bottom - items[0].top);
  EXPECT_GE(size.width(), items[2].right);
  EXPECT_GE(size.height(), items[2].bottom);
}

TEST_F(TableLayoutTest, DrawingLeavesOutUnselectedFonts) {
  CqemCSV model;
  LoadTable(model, "1, 50, 100, 30, \"F\", 10, 5, \"Zeile\"\r\n1, 50, 300, 30, \"G\", 10, 5, \"Oben!\"\r\n");
  QImage device(10, 10, QImage::Format_RGB32);
  const QSizeF size = model.Layout(&device);
  const QRect rect(0, 0, static_cast<int>(size.width()), static_cast<int>(size.height()));
  auto draw = [&] {
    QImage page(rect.size(), QImage::Format_RGB32);
    QPainter painter(&page);
    model.DrawPage(painter, rect, 1);
    painter.end();
    return page;
  };
  const int all = BlackPixels(draw());
  model.SetSelectedFonts({"F"});
  const int one = BlackPixels(draw());
  model.SetSelectedFonts({});
  const int frameOnly = BlackPixels(draw());
  EXPECT_GT(all, one);
  EXPECT_GT(one, frameOnly);
  EXPECT_GT(frameOnly, 0) << "the frame stays";
  // The page upside down as the data's y axis grows upwards: "Oben!" (y 300) above "Zeile".
  const auto& items = model.Pages()[0].items;
  EXPECT_EQ(items[1].text, "Oben!");
  EXPECT_LT(size.height() - items[1].bottom, size.height() - items[0].bottom);
}

}  // namespace
