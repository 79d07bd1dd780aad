// The staged rulecheck as a bidder meets it, on a private X desktop (Xvfb, xdotool,
// ImageMagick): the tree and the overview at start, Ctrl+Tab to the open questions, a single
// choice clicked, J, N with the knock-out alert answered "Ok" by a dialog script, a text typed,
// Ctrl+S, the window closed as a window manager's close button does; the folder icons red before
// and green after and the dark red counts in the screenshots.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tender/qacatalog/item_icons.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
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
    "    <question type=\"singleselect\"><nr>1</nr><questionlabel>Rechtsform</questionlabel>"
    "<questiontext>Welche Rechtsform?</questiontext><questionanswer value=\"gmbh\">GmbH</questionanswer>"
    "<questionanswer value=\"ag\">AG</questionanswer></question>\n"
    "    <question type=\"boolean\"><nr>2</nr><questionlabel>Versicherung</questionlabel>"
    "<questiontext>Besteht eine Versicherung?</questiontext><ko>true</ko></question>\n"
    "    <question type=\"boolean\"><nr>3</nr><questionlabel>Zertifikat</questionlabel>"
    "<questiontext>Liegt ein Zertifikat vor?</questiontext></question>\n"
    "    <question type=\"text\"><nr>4</nr><questionlabel>Referenzen</questionlabel>"
    "<questiontext>Nennen Sie Referenzen.</questiontext></question>\n"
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

  // environment: "NAME=value" settings for the program alone.
  std::future<CommandResult> start(const std::string& catalogue,
                                   const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> args = {"env"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), {"timeout", "-k", "5", "60", QEM_RULECHECK_PATH, catalogue});
    return std::async(std::launch::async, [args] { return RunCommand(args); });
  }
  unsigned long window() const { return s_session->WaitForWindow("^Zuzuz Adedozu$", 30000); }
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
  // The white areas of the panel side: the first radio button's circle (the topmost white
  // pixels), or the middle of an editor (all of them).
  QPoint whiteSpot(const std::string& name, bool topmost) const {
    const std::string path = m_folder.File(name + ".png");
    s_session->Screenshot(path);
    const QImage image(QString::fromStdString(path));
    long sx = 0, sy = 0, n = 0;
    int top = -1;
    for (int y = 80; y < image.height(); ++y)
      for (int x = 210; x < 690 && x < image.width(); ++x) {
        if ((image.pixel(x, y) & 0xffffff) != 0xffffff) continue;
        if (top < 0) top = y;
        if (topmost && y > top + 8) continue;
        sx += x;
        sy += y;
        ++n;
      }
    return n ? QPoint(static_cast<int>(sx / n), static_cast<int>(sy / n)) : QPoint();
  }
  static void click(const QPoint& at) {
    RunCommand({"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // Pixels of the dark red (132, 0, 0) that marks open work, on the panel side.
  int darkRedPixels(const std::string& name) const {
    const std::string path = m_folder.File(name + ".png");
    s_session->Screenshot(path);
    const QImage image(QString::fromStdString(path));
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = image.width() / 5; x < image.width(); ++x) {
        const QColor c = QColor::fromRgb(image.pixel(x, y));
        if (c.red() > 110 && c.red() < 150 && c.green() < 25 && c.blue() < 25) ++count;
      }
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
  EXPECT_GT(darkRedPixels("1-start-counts"), 10);  // the unanswered counts of the overview

  keys(main, "ctrl+Tab");  // the single choice: its first option clicked
  const QPoint option = whiteSpot("2-single", true);
  ASSERT_FALSE(option.isNull());
  click(option);
  keys(main, "ctrl+Tab");  // the knock-out question
  keys(main, "n");         // "not satisfied", the alert answered "Ok"
  keys(main, "ctrl+Tab");  // the plain yes/no
  keys(main, "j");
  keys(main, "ctrl+Tab");  // the text question: typed into its editor
  const QPoint editor = whiteSpot("3-text", false);
  ASSERT_FALSE(editor.isNull());
  click(editor);
  RunCommand({"xdotool", "type", "--delay", "50", "Antwort"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  keys(main, "ctrl+s");
  EXPECT_GT(iconPixels("2-answered", qacatalog::kIconGreen), 20);

  const std::string saved = qem::testing::ReadWholeFile(catalogue);
  EXPECT_NE(saved.find("<answervalue><![CDATA[false]]></answervalue>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<answervalue><![CDATA[true]]></answervalue>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<answervalue><![CDATA[gmbh]]></answervalue>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<answervalue><![CDATA[Antwort]]></answervalue>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<QAnswered><value><![CDATA[4]]></value></QAnswered>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<KONotFullfilled><value><![CDATA[1]]></value></KONotFullfilled>"), std::string::npos);
  EXPECT_EQ(RunCommand({"xmllint", "--noout", catalogue}).exitCode, 0);

  // Saved: closing asks nothing and ends the program with 0.
  s_session->CloseWindow(main);
  const CommandResult result = finished(run);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  unsetenv("QEM_DIALOG_SCRIPT");
}

// A German user with no language chosen: the staged catalogues make the window, its menus (the
// German mnemonics open them), the About box and Qt's print dialog German.
TEST_F(RulecheckRoad, UnderAGermanLocaleTheProgramAndQtsDialogsSpeakGerman) {
  const std::string catalogue = m_folder.File("catalogue.xml");
  qem::testing::WriteWholeFile(catalogue, kRoadCatalogue);
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", m_folder.File("locales"));
  std::vector<std::string> environment = {"LANG=de_DE.UTF-8", "LC_ALL=", "LANGUAGE="};
  if (!locales.empty() && locales != "system") environment.push_back("LOCPATH=" + locales);
  auto run = start(catalogue, environment);
  const unsigned long main = s_session->WaitForWindow("^Vurevovariviv$", 30000);
  ASSERT_NE(main, 0u) << "no window with the German name";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  keys(main, "alt+h");  // "&Hilfe", its one entry "Über Vurevovariviv..."
  keys(main, "Return");
  const unsigned long about = s_session->WaitForWindow(
      "^\xc3\x9c"
      "ber Vurevovariviv$",
      10000);
  EXPECT_NE(about, 0u);
  if (about) keys(about, "Return");

  keys(main, "alt+d");  // "&Datei": "Speichern", then "Drucken"
  keys(main, "Down");
  keys(main, "Return");
  const unsigned long print = s_session->WaitForWindow("^Drucken$", 10000);
  EXPECT_NE(print, 0u) << "Qt's print dialog without its German catalogue";
  if (print) keys(print, "Escape");

  s_session->CloseWindow(main);
  const CommandResult result = finished(run);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Unsaved answers: one "Accept changes?" per close, whether the menu's Exit or the window's close
// button closes; "No" ends without saving, "Cancel" keeps the program with the answer, whose
// next close asks once more. German and English, as the question reads in both.
TEST_F(RulecheckRoad, OneCloseQuestionPerCloseWhateverRoad) {
  enum class Road { kMenu, kCloseButton };
  struct Case {
    const char* name;
    const char* lang;
    std::vector<Road> roads;  // one close per answer, in order
    const char* answers;      // the dialog script's steps for the question
    int questions;            // asked in all
    bool saved;
  };
  const Case cases[] = {
      {"Datei, Beenden: Nein ends", "de_DE.UTF-8", {Road::kMenu},
       "[acceptChanges]\nbutton=IDNO\n", 1, false},
      {"close button: Nein ends", "de_DE.UTF-8", {Road::kCloseButton},
       "[acceptChanges]\nbutton=IDNO\n", 1, false},
      {"File, Exit: Cancel stays, the close button then No", "C.UTF-8", {Road::kMenu, Road::kCloseButton},
       "[acceptChanges]\nbutton=IDCANCEL\n[acceptChanges]\nbutton=IDNO\n", 2, false},
      {"close button: Cancel stays, File, Exit then Yes saves", "C.UTF-8", {Road::kCloseButton, Road::kMenu},
       "[acceptChanges]\nbutton=IDCANCEL\n[acceptChanges]\nbutton=IDYES\n", 2, true},
  };
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", m_folder.File("locales"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string catalogue = m_folder.File("catalogue.xml");
    qem::testing::WriteWholeFile(catalogue, kRoadCatalogue);
    qem::testing::WriteWholeFile(m_folder.File("close.txt"), c.answers);
    const bool german = std::string(c.lang) == "de_DE.UTF-8";
    std::vector<std::string> environment = {std::string("LANG=") + c.lang, "LC_ALL=", "LANGUAGE=",
                                            "QEM_DIALOG_SCRIPT=" + m_folder.File("close.txt")};
    if (german && !locales.empty() && locales != "system") environment.push_back("LOCPATH=" + locales);
    auto run = start(catalogue, environment);
    const unsigned long main = s_session->WaitForWindow(german ? "^Vurevovariviv$" : "^Zuzuz Adedozu$", 30000);
    ASSERT_NE(main, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keys(main, "ctrl+Tab");  // the single choice
    keys(main, "ctrl+Tab");  // the knock-out question, answered "satisfied"
    keys(main, "j");
    for (std::size_t i = 0; i < c.roads.size(); ++i) {
      if (c.roads[i] == Road::kMenu) {
        keys(main, german ? "alt+d" : "alt+f");  // its last entry: Up from the first
        keys(main, "Up");
        keys(main, "Return");
      } else {
        s_session->CloseWindow(main);
      }
      if (i + 1 < c.roads.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_NE(run.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "Cancel ended it";
        EXPECT_EQ(s_session->WindowName(main), german ? "Vurevovariviv" : "Zuzuz Adedozu");
      }
    }
    const CommandResult result = finished(run);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    int asked = 0;
    for (auto at = result.output.find("acceptChanges"); at != std::string::npos;
         at = result.output.find("acceptChanges", at + 1))
      ++asked;
    EXPECT_EQ(asked, c.questions) << result.output;
    EXPECT_EQ(result.output.find("FAILED"), std::string::npos) << result.output;
    const std::string text = qem::testing::ReadWholeFile(catalogue);
    EXPECT_EQ(text.find("<answervalue><![CDATA[true]]></answervalue>") != std::string::npos, c.saved) << text;
  }
}

// No catalogue named, a missing file, a file that is no XML: a box under the program's name says
// which and why, in the language of the user's locale, and the program ends without an empty
// window (-1 for no argument as before, -4 for a catalogue it could not open).
TEST_F(RulecheckRoad, ACatalogueThatCannotBeOpenedIsSaid) {
  const std::string broken = m_folder.File("broken.xml");
  qem::testing::WriteWholeFile(broken, "<catalogue><folder></catalogue>");
  const std::string missing = m_folder.File("missing.xml");
  const std::string script = m_folder.File("answers.txt");
  qem::testing::WriteWholeFile(script, "[*]\nbutton=IDOK\n");
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", m_folder.File("locales"));
  const struct {
    const char* name;
    std::string argument;  // empty: none
    int exitCode;
    const char* english;
    const char* german;
  } kCases[] = {
      {"no argument", "", 255, "No question catalogue was named",
       "Es wurde kein Fragenkatalog angegeben"},
      {"missing", missing, 252, "could not be read: No such file or directory",
       "konnte nicht gelesen werden: "},
      {"no XML", broken, 252, "holds no question catalogue: it is no well-formed XML (",
       "enth\xc3\xa4lt keinen Fragenkatalog: sie ist kein wohlgeformtes XML ("},
  };
  for (const auto& c : kCases) {
    for (const bool german : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (german ? " German" : " English"));
      std::vector<std::string> args = {"env", "QEM_DIALOG_SCRIPT=" + script,
                                       german ? "LANG=de_DE.UTF-8" : "LANG=C.UTF-8", "LC_ALL=",
                                       "LANGUAGE="};
      if (german && !locales.empty() && locales != "system") args.push_back("LOCPATH=" + locales);
      args.insert(args.end(), {"timeout", "-k", "5", "60", QEM_RULECHECK_PATH});
      if (!c.argument.empty()) args.push_back(c.argument);
      const CommandResult result = RunCommand(args);
      EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
      const std::string said = german ? c.german : c.english;
      EXPECT_NE(result.output.find("dialog script: "), std::string::npos) << "no box: " << result.output;
      EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
      if (!c.argument.empty()) {
        EXPECT_NE(result.output.find(c.argument), std::string::npos) << result.output;
      }
    }
  }
}

}  // namespace
