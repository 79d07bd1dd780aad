// The staged tendrix with a tender on a private X desktop, driven as a person does: the tree
// with its fixed nodes and the bill, Ctrl+Right opening the whole bill, the marker of
// "Bieter" clicked twice, checked on screenshots at the icons' and cells' colours; the text
// search opened by F3 and the tool bar, coming back where it was left.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

// A started program's first window: room for a sanitized program under the whole suite.
constexpr int kProgramStartMs = 30000;

using qem::testing::CommandResult;
using qem::testing::RunCommand;
using qem::testing::XSession;
namespace fs = std::filesystem;

// The icon families and cells the tree draws (tree_icons.h, item_row.h).
constexpr QRgb kRedFill = 0xffcc6666;
constexpr QRgb kGreenFill = 0xff33cc33;
constexpr QRgb kMarkerGrey = 0xff808080;
constexpr QRgb kMarkerBlue = 0xff0000ff;
constexpr QRgb kRowCell = 0xffe6e6e6;      // 230
constexpr QRgb kSummaryCell = 0xffd7d7d7;  // 215

bool treeRoadTools() {
  for (const char* tool : {"Xvfb", "xdotool", "import"})
    if (RunCommand({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0) return false;
  return true;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// Within a few steps per channel: a selected row's highlight blends into its icons a little.
bool near(QRgb pixel, QRgb colour) {
  return std::abs(qRed(pixel) - qRed(colour)) <= 24 && std::abs(qGreen(pixel) - qGreen(colour)) <= 24 &&
         std::abs(qBlue(pixel) - qBlue(colour)) <= 24;
}

int countIn(const QImage& image, const Area& area, QRgb colour) {
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(image.height(), area.y + area.height); ++y)
    for (int x = std::max(0, area.x); x < std::min(image.width(), area.x + area.width); ++x)
      n += near(image.pixel(x, y), colour);
  return n;
}

// The vertical centres of the runs of rows holding exactly the colour (an icon's own pixels,
// not the header's smoothed text), and the leftmost x seen.
std::vector<int> rowsWith(const QImage& image, const Area& area, QRgb colour, int& left) {
  std::vector<int> centres;
  left = image.width();
  int start = -1;
  for (int y = area.y; y <= area.y + area.height; ++y) {
    bool hit = false;
    for (int x = area.x; y < area.y + area.height && x < area.x + area.width; ++x)
      if ((image.pixel(x, y) | 0xff000000) == colour) {
        hit = true;
        left = std::min(left, x);
      }
    if (hit && start < 0) start = y;
    if (!hit && start >= 0) {
      centres.push_back((start + y - 1) / 2);
      start = -1;
    }
  }
  return centres;
}

class TendrixTreeRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (treeRoadTools()) s_session = std::make_unique<XSession>(1024, 768);
  }
  static void TearDownTestSuite() { s_session.reset(); }
  void SetUp() override {
    if (!s_session) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    fs::create_directories(m_folder.path() / "ZYL/Ten-Mark");
    // The window at 10,10 with 900 x 600.
    qem::testing::WriteWholeFile(m_folder.File("ZYL/Ten-Mark/tendrix.ini"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tendrix><Main><Pos><Left>10</Left><Top>10</Top>"
        "<Right>909</Right><Bottom>609</Bottom></Pos></Main><BieterDaten><FirmennameZeile1>Musterbau GmbH"
        "</FirmennameZeile1></BieterDaten></Tendrix>\n");
    qem::testing::WriteWholeFile(m_folder.File("script.txt"),
                                 "[bidderData]\nbutton=IDOK\n[vat]\nbutton=IDOK\n[saveBid]\nbutton=IDNO\n");
    fs::copy_file(std::string(QEM_GAEB_TEST_DATA) + "/tender.x83", m_folder.File("tender.x83"));
  }

  QImage shot(const std::string& name) const {
    const std::string path = m_folder.File(name + ".png");
    s_session->Screenshot(path);
    QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull()) << path;
    return image.convertToFormat(QImage::Format_RGB32);
  }
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

  static inline std::unique_ptr<XSession> s_session;
  qem::testing::TempFolder m_folder{"tendrix_tree_road"};
};

TEST_F(TendrixTreeRoad, TheBillInTheTreeAndTheMarkerOfBieter) {
  const std::vector<std::string> args = {"env", "XDG_CONFIG_HOME=" + m_folder.path().string(),
                                         "QEM_DIALOG_SCRIPT=" + m_folder.File("script.txt"), QEM_TENDRIX_PATH,
                                         m_folder.File("tender.x83")};
  auto run = std::async(std::launch::async, [args] { return RunCommand(args); });
  const unsigned long main = s_session->WaitForWindow("tender.x83 - Tendrix$", kProgramStartMs);
  ASSERT_NE(main, 0u);
  settle();
  // The top splitter's handle dragged right: the tree shows its columns beyond the first
  // (300 wide), which holds the markers.
  RunCommand({"xdotool", "mousemove", "311", "150", "mousedown", "1",
              "mousemove", "500", "150", "mousemove", "700", "150", "mouseup", "1"});
  settle();
  // Below the menu bar and the tool bar.
  const Area tree{10, 60, 690, 270};
  const Area markerColumn{300, 60, 40, 270};

  const QImage first = shot("closed");
  EXPECT_GT(countIn(first, tree, kRedFill), 20) << "the unpriced bill's red folder";
  int markerLeft = 0;
  const std::vector<int> closedMarkers = rowsWith(first, markerColumn, kMarkerGrey, markerLeft);
  ASSERT_EQ(closedMarkers.size(), 2u) << "Informationen and the bill";
  const int markerX = markerLeft + 5;

  // The bill's row, then Ctrl+Right: the bill with all its sections and items open.
  s_session->Click(100, closedMarkers[1], 1);
  s_session->Key("ctrl+Right");
  settle();
  const QImage open = shot("open");
  EXPECT_GT(countIn(open, tree, kRedFill), 10 * countIn(first, tree, kRedFill) / 4) << "the items' red pages";
  EXPECT_EQ(countIn(open, tree, kGreenFill), 0) << "nothing is priced";
  EXPECT_GT(countIn(open, tree, kRowCell), 500) << "the grey read-only cells of the item rows";
  EXPECT_GT(countIn(open, tree, kSummaryCell), 200) << "the darker cells of the bill and its sections";

  // Informationen opened: its five nodes carry markers; Bieter is the fourth below it.
  s_session->Click(100, closedMarkers[0], 1);
  s_session->Key("ctrl+Right");
  settle();
  const QImage fixed = shot("information");
  const std::vector<int> markers = rowsWith(fixed, markerColumn, kMarkerGrey, markerLeft);
  ASSERT_GE(markers.size(), 6u);
  const int rowHeight = markers[1] - markers[0];
  ASSERT_GT(rowHeight, 10);
  const int bieter = closedMarkers[0] + 4 * rowHeight;
  const Area bieterMarker{markerColumn.x, bieter - rowHeight / 2 + 1, markerColumn.width, rowHeight - 2};
  EXPECT_GT(countIn(fixed, bieterMarker, kMarkerGrey), 10);
  EXPECT_EQ(countIn(fixed, bieterMarker, kMarkerBlue), 0);

  s_session->Click(markerX, bieter, 1);
  settle();
  const QImage bright = shot("bright");
  EXPECT_GT(countIn(bright, bieterMarker, kMarkerBlue), 10) << "the form pane is shown: the bright marker";

  s_session->Click(markerX, bieter, 1);
  settle();
  const QImage grey = shot("grey");
  EXPECT_EQ(countIn(grey, bieterMarker, kMarkerBlue), 0) << "the tree widened: the grey marker";
  EXPECT_GT(countIn(grey, bieterMarker, kMarkerGrey), 10);

  s_session->CloseWindow(main);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  run.get();
}

// The window geometry's position as xdotool reports it ("Position: 400,300 (screen: 0)").
std::string windowPosition(unsigned long window) {
  const CommandResult geometry = RunCommand({"xdotool", "getwindowgeometry", std::to_string(window)});
  std::smatch match;
  return std::regex_search(geometry.output, match, std::regex("Position: ([0-9]+,[0-9]+)")) ? match[1].str() : geometry.output;
}

TEST_F(TendrixTreeRoad, TheTextSearchComesBackWhereItWasLeft) {
  const std::vector<std::string> args = {"env", "XDG_CONFIG_HOME=" + m_folder.path().string(),
                                         "QEM_DIALOG_SCRIPT=" + m_folder.File("script.txt"), QEM_TENDRIX_PATH,
                                         m_folder.File("tender.x83")};
  for (int round = 0; round < 2; ++round) {
    auto run = std::async(std::launch::async, [args] { return RunCommand(args); });
    const unsigned long main = s_session->WaitForWindow("tender.x83 - Tendrix$", kProgramStartMs);
    ASSERT_NE(main, 0u);
    settle();
    // F3 in the first round, the tool bar's "Textsuche" (its sixth button) in the second.
    s_session->Click(100, 100, 1);
    if (round == 0) s_session->Key("F3");
    else s_session->Click(204, 47, 1);
    const unsigned long search = s_session->WaitForWindow("^Textsuche$", 10000);
    EXPECT_NE(search, 0u) << "F3 opens the text search";
    settle();
    if (search && round == 0) {
      RunCommand({"xdotool", "windowmove", std::to_string(search), "400", "300"});
      settle();
      EXPECT_EQ(windowPosition(search), "400,300");
      // "Abbrechen" (220, 175 to 319, 199 in the dialog) hides it and keeps its place.
      s_session->Click(400 + 270, 300 + 187, 1);
      settle();
    } else if (search) {
      EXPECT_EQ(windowPosition(search), "400,300") << "the position the settings kept";
    }
    s_session->CloseWindow(main);
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const CommandResult ended = run.get();
    if (!search) ADD_FAILURE() << ended.output;
    if (round == 0) {
      const std::string settings = qem::testing::ReadWholeFile(m_folder.File("ZYL/Ten-Mark/tendrix.ini"));
      EXPECT_TRUE(std::regex_search(settings, std::regex("<Search>\\s*<Left>400</Left>\\s*<Top>300</Top>"))) << settings;
    }
  }
}

}  // namespace
