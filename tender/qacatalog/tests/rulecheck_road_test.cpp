// The staged rulecheck as a bidder meets it, on a private X desktop (Xvfb, xdotool,
// ImageMagick): the tree and the overview at start, Ctrl+Tab to the open questions, J, N with
// the knock-out alert answered "Ok" by a dialog script, Ctrl+S, the window closed as a window
// manager's close button does; the folder icons red before and green after in the screenshots.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tender/qacatalog/item_icons.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

using qem::testing::CommandResult;
using qem::testing::RunCommand;
using qem::testing::XSession;

bool roadToolsPresent() {
  for (const char* tool : {"Xvfb", "xdotool", "import", "xmllint"})
    if (RunCommand({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0) return false;
  return true;
}

const char kRoadCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n"
    "  <ausschreibung><lv_nr>2024-17</lv_nr><lv_bezeichnung>Rohbau</lv_bezeichnung></ausschreibung>\n"
    "  <FileOverview><QAnswered><value>0</value></QAnswered><KONotFullfilled><value>0</value></KONotFullfilled>"
    "<KOFullfilled><value>0</value></KOFullfilled></FileOverview>\n"
    "  <folder><name>Allgemeines</name><nr>1</nr>\n"
    "    <question type=\"boolean\"><nr>1</nr><questionlabel>Versicherung</questionlabel>"
    "<questiontext>Besteht eine Versicherung?</questiontext><ko>true</ko></question>\n"
    "    <question type=\"boolean\"><nr>2</nr><questionlabel>Zertifikat</questionlabel>"
    "<questiontext>Liegt ein Zertifikat vor?</questiontext></question>\n"
    "  </folder>\n</catalogue>";

class RulecheckRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (roadToolsPresent()) s_session = std::make_unique<XSession>(1024, 768);
  }
  static void TearDownTestSuite() { s_session.reset(); }
  void SetUp() override {
    if (!s_session) GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or xmllint missing";
  }

  std::future<CommandResult> start(const std::string& catalogue) const {
    std::vector<std::string> args = {"timeout", "-k", "5", "60", QEM_RULECHECK_PATH, catalogue};
    return std::async(std::launch::async, [args] { return RunCommand(args); });
  }
  unsigned long window() const { return s_session->WaitForWindow("^Zuzuz Adedozu$", 15000); }
  static void keys(unsigned long id, const std::string& key) {
    RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(id), "key", "--delay", "100", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Pixels of the picture's main colour in the tree's strip of the window.
  int iconPixels(const std::string& name, unsigned colour) const {
    const std::string path = m_folder.File(name + ".png");
    s_session->Screenshot(path);
    const QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull());
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width() / 3; ++x)
        if ((image.pixel(x, y) & 0xffffff) == colour) ++count;
    return count;
  }
  static CommandResult finished(std::future<CommandResult>& run) {
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "rulecheck did not end";
      return {};
    }
    return run.get();
  }

  static inline std::unique_ptr<XSession> s_session;
  qem::testing::TempFolder m_folder{"rulecheck_road"};
};

TEST_F(RulecheckRoad, ABiddersRun) {
  const std::string catalogue = m_folder.File("catalogue.xml");
  qem::testing::WriteWholeFile(catalogue, kRoadCatalogue);
  qem::testing::WriteWholeFile(m_folder.File("script.txt"), "[Alert]\nbutton=IDOK\n");
  setenv("QEM_DIALOG_SCRIPT", m_folder.File("script.txt").c_str(), 1);
  auto run = start(catalogue);
  const unsigned long main = window();
  ASSERT_NE(main, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_GT(iconPixels("1-start", qacatalog::kIconRed), 20);
  EXPECT_EQ(iconPixels("1-start-green", qacatalog::kIconGreen), 0);

  keys(main, "ctrl+Tab");  // the knock-out question
  keys(main, "n");         // "not satisfied", the alert answered "Ok"
  keys(main, "ctrl+Tab");  // the other question
  keys(main, "j");
  keys(main, "ctrl+s");
  EXPECT_GT(iconPixels("2-answered", qacatalog::kIconGreen), 20);

  const std::string saved = qem::testing::ReadWholeFile(catalogue);
  EXPECT_NE(saved.find("<answervalue><![CDATA[false]]></answervalue>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<answervalue><![CDATA[true]]></answervalue>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<QAnswered><value><![CDATA[2]]></value></QAnswered>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<KONotFullfilled><value><![CDATA[1]]></value></KONotFullfilled>"), std::string::npos);
  EXPECT_EQ(RunCommand({"xmllint", "--noout", catalogue}).exitCode, 0);

  // Saved: closing asks nothing and ends the program with 0.
  s_session->CloseWindow(main);
  const CommandResult result = finished(run);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  unsetenv("QEM_DIALOG_SCRIPT");
}

}  // namespace
