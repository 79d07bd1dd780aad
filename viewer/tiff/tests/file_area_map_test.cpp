// CFileAreaMap: joining, gaps, refused areas and the messages about them.
#include <gtest/gtest.h>

#include <vector>

#include "viewer/tiff/file_area_map.h"

namespace {

// Checks joining, gap arithmetic and refusals on maps of 100 bytes. The fixture's callback holds
// this and appends each message id to shown, so a fixture has to stay where it was built: a copy's
// map would still report to the original.
struct AreaMapFixture {
  std::vector<UINT> shown;
  CFileAreaMap map;
  explicit AreaMapFixture(bool quiet = false) {
    map.SetNotify([this](UINT id) { shown.push_back(id); }, quiet);
    map.Reset(100);
  }
};

TEST(FileAreaMap, NeighboursJoinAndGapsAreWhatIsLeft) {
  AreaMapFixture f;
  f.map.Add(0, 2);
  f.map.Add(2, 2);
  f.map.Add(4, 4);
  EXPECT_EQ(f.map.GetAreaCount(), 1u);
  // The three areas join into (0, 8), which covers the file's start, so the one gap runs from 8 to
  // 100.
  ASSERT_EQ(f.map.GetGapCount(), 1);
  EXPECT_EQ(f.map.GetGapStart(0), 8);
  EXPECT_EQ(f.map.GetGapLength(0), 92);
  EXPECT_EQ(f.map.GetGapLength(-1), 92);

  AreaMapFixture g;
  g.map.Add(10, 10);
  g.map.Add(30, 70);
  ASSERT_EQ(g.map.GetGapCount(), 2);
  EXPECT_EQ(g.map.GetGapStart(0), 0);
  EXPECT_EQ(g.map.GetGapLength(0), 10);
  EXPECT_EQ(g.map.GetGapStart(1), 20);
  EXPECT_EQ(g.map.GetGapLength(1), 10);
  EXPECT_EQ(g.map.GetGapLength(-1), 20);
  EXPECT_EQ(g.map.GetGapLength(2), 0);

  AreaMapFixture empty;
  EXPECT_EQ(empty.map.GetGapCount(), 1);
  EXPECT_EQ(empty.map.GetGapLength(0), 100);
}

TEST(FileAreaMap, RefusedAreasAndTheirMessages) {
  AreaMapFixture f;
  f.map.Add(95, 10);
  f.map.Add(95, 10);
  EXPECT_EQ(f.shown, (std::vector<UINT>{1108, 1108})) << "outside the file: every time";
  f.map.Add(10, 10);
  f.map.Add(15, 10);
  // Empties the map but keeps the record of shown ids, so the overlap of (5, 10) below is refused
  // without a second 1109.
  f.map.Reset(100);
  f.map.Add(10, 10);
  f.map.Add(5, 10);
  EXPECT_EQ(f.shown, (std::vector<UINT>{1108, 1108, 1109})) << "an overlap once for the map's life";
  EXPECT_EQ(f.map.GetAreaCount(), 1u);
  // The same area again is stored: the gap between the two is negative.
  f.map.Add(10, 10);
  EXPECT_EQ(f.map.GetAreaCount(), 2u);
  // 10 before the first area, 10 - 20 = -10 between the equal ones and 100 - 20 = 80 behind them
  // add up to 80.
  EXPECT_EQ(f.map.GetGapLength(-1), 80);
  // Length 0 strictly inside is an overlap.
  f.map.Add(15, 0);
  EXPECT_EQ(f.map.GetAreaCount(), 2u);

  AreaMapFixture quiet(true);
  quiet.map.Add(200, 1);
  EXPECT_TRUE(quiet.shown.empty()) << "a V run shows nothing";
}

}  // namespace
