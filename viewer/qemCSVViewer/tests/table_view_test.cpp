// The table viewer's page window offscreen: a load on the worker thread ending in page 1, the
// page commands and zoom levels, a missing file, a second file opened during a load, and a
// 200-page load closed while it runs (the loader stopped and joined within 2 s).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"
#include "viewer/qemCSVViewer/csv_model.h"
#include "viewer/qemCSVViewer/table_view.h"

namespace {

class TableViewTest : public QtTest {};

std::string WriteTable(const char* name, int pages, int linesPerPage) {
  std::string bytes;
  for (int page = 1; page <= pages; ++page)
    for (int line = 0; line < linesPerPage; ++line)
      bytes += std::to_string(page) + ", " + std::to_string(40 + 30 * (line % 10)) + ", " +
               std::to_string(800 - 14 * (line / 10)) + ", 20.00, \"Helvetica\", 10.00, 4, \"Wort\"\r\n";
  const std::string path = qem::testing::FreshTempPath(name).string();
  qem::testing::WriteWholeFile(path, bytes);
  return path;
}

// Pumps events until done() or 20 s.
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST_F(TableViewTest, LoadShowsPageOneThenPagesAndZoomLevels) {
  CqemCSV model;
  int loadedCalls = 0;
  qemCSVDraw view(model, [&] { ++loadedCalls; });
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(view.Open(WriteTable("three.csv", 3, 20)));
  view.SetZoom(4);  // chosen during the load, kept after it
  ASSERT_TRUE(PumpUntil([&] { return view.IsLoaded(); }));
  EXPECT_EQ(loadedCalls, 1);
  EXPECT_EQ(model.PageCount(), 3);
  EXPECT_EQ(view.CurrentPage(), 1);
  EXPECT_EQ(view.ZoomIndex(), 4);
  const QImage doubled = view.PageImage();
  EXPECT_EQ(doubled.size(), view.PageSize() * 2);
  view.SetZoom(7);
  view.SetZoom(-1);
  EXPECT_EQ(view.ZoomIndex(), 4);
  view.SetZoom(qemCSVDraw::kDefaultZoomIndex);
  const QImage page = view.PageImage();
  EXPECT_EQ(page.size(), view.PageSize());
  int black = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) black += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(black, 500) << "frame and words are drawn";

  view.NextPage();
  view.NextPage();
  view.NextPage();
  EXPECT_EQ(view.CurrentPage(), 3);
  view.PreviousPage();
  EXPECT_EQ(view.CurrentPage(), 2);
  view.FirstPage();
  EXPECT_EQ(view.CurrentPage(), 1);
  view.LastPage();
  EXPECT_EQ(view.CurrentPage(), 3);
  view.Close();
  EXPECT_EQ(view.CurrentPage(), 0);
  EXPECT_FALSE(view.IsLoaded());
  view.hide();
}

TEST_F(TableViewTest, MissingFileLeavesTheViewEmpty) {
  CqemCSV model;
  bool loaded = false;
  qemCSVDraw view(model, [&] { loaded = true; });
  view.Open(qem::testing::FreshTempPath("missing.csv").string());
  ASSERT_TRUE(PumpUntil([&] { return !view.IsLoading(); }));
  QApplication::processEvents();
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_EQ(view.CurrentPage(), 0);
}

TEST_F(TableViewTest, ClosingDuringALongLoadStopsAndJoinsTheLoader) {
  const std::string big = WriteTable("two-hundred.csv", 200, 400);
  const std::string small = WriteTable("one.csv", 1, 5);
  CqemCSV model;
  qemCSVDraw view(model);
  view.Open(big);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  QElapsedTimer clock;
  clock.start();
  view.Close();
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_FALSE(view.IsLoading());
  EXPECT_EQ(model.PageCount(), 0);

  // A second file opened during a load replaces it.
  view.Open(big);
  view.Open(small);
  ASSERT_TRUE(PumpUntil([&] { return view.IsLoaded(); }));
  EXPECT_EQ(model.PageCount(), 1);

  // The stopped model loads the whole table again.
  view.Open(big);
  ASSERT_TRUE(PumpUntil([&] { return view.IsLoaded(); }));
  EXPECT_EQ(model.PageCount(), 200);
  EXPECT_EQ(model.PagesDone(), 200);
}

}  // namespace
