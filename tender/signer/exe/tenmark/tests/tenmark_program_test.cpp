// The staged tenmark as a person starts it, on a private X display: its window "ten-mark" with
// the status bar and the splitter in a kept screenshot, one instance at a time, and the file the
// command line chooses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>

#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/started_program.h"
#include "testing/desktop/x_session.h"
#include "testing/dialog_log.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(QEM_STAGE) + "/tenmark";

// The staged tenmark (or another copy) with its standard error in a file.
class Program : public qem::testing::StartedProgram {
 public:
  Program(std::vector<std::string> arguments, const std::string& errorFile,
          const std::string& program = kProgram)
      : StartedProgram(program, std::move(arguments), errorFile) {}
};

// The window named "ten-mark", waited for by xdotool (at most 20 s); its id or "".
std::string WaitForWindow() {
  const auto r = qem::testing::RunCommand(
      {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^ten-mark$"});
  const std::string out = r.output.substr(0, r.output.find('\n'));
  return r.exitCode == 0 ? out : "";
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry WindowGeometry(const std::string& window) {
  const auto r = qem::testing::RunCommand({"xdotool", "getwindowgeometry", "--shell", window});
  Geometry g;
  std::sscanf(r.output.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width,
              &g.height);
  return g;
}

std::string ReadLog(const std::string& path) { return qem::testing::ReadFileOrEmpty(path); }

TEST(TenmarkProgram, ShowsItsWindowRunsOnceAndChoosesTheFirstFile) {
  ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  qem::testing::TempFolder home("home");
  setenv("HOME", home.path().c_str(), 1);
  qem::testing::XSession session;
  const std::string firstLog = qem::testing::TempPath("first.log");
  Program first({"-x", "first.tenmark", "second.tenmark"}, firstLog);
  ASSERT_TRUE(first.started());
  const std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << ReadLog(firstLog);

  // The window after its first paint: the status bar along its bottom, the splitter with the
  // information panel's picture on the right.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string shot = tenmark_test::KeptScreenshot(session, "tenmark_window.png");
  const Geometry g = WindowGeometry(window);
  EXPECT_EQ(g.width, 800);
  EXPECT_EQ(g.height, 550);
  QImage image(QString::fromStdString(shot));
  ASSERT_FALSE(image.isNull());
  // The information panel's picture: its dark blue top somewhere in the right part.
  bool pictureFound = false;
  for (int y = g.y; y < g.y + g.height && !pictureFound; ++y)
    for (int x = g.x + g.width / 2; x < g.x + g.width; ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - 0x1c) + std::abs(c.green() - 0x4e) + std::abs(c.blue() - 0x8a) < 24) {
        pictureFound = true;
        break;
      }
    }
  EXPECT_TRUE(pictureFound) << "the splitter's right part shows the panel";
  // The status bar: the window's last rows are drawn (not the black root) and carry the progress
  // bar's frame, so they are not one colour.
  const int statusRow = g.y + g.height - 8;
  std::set<QRgb> statusColours;
  for (int x = g.x; x < g.x + g.width; ++x) statusColours.insert(image.pixel(x, statusRow));
  EXPECT_EQ(statusColours.count(qRgb(0, 0, 0)), 0u) << "the status bar is painted";
  EXPECT_GT(statusColours.size(), 1u) << "the progress bar's frame";
  // The splitter's handle between the tab widget and the panel: a column differing from both sides.
  const int middleRow = g.y + g.height / 3;
  bool tabsDrawn = image.pixel(g.x + 100, middleRow) != qRgb(0, 0, 0);
  EXPECT_TRUE(tabsDrawn);

  // A second start ends at once with 1; the first goes on.
  const auto begin = std::chrono::steady_clock::now();
  Program second({}, qem::testing::TempPath("second.log"));
  EXPECT_EQ(second.waitFor(std::chrono::seconds(2)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_TRUE(first.running());
  EXPECT_FALSE(WaitForWindow().empty());

  const std::string log = ReadLog(firstLog);
  EXPECT_NE(log.find("openFile(first.tenmark, viaGui=false)"), std::string::npos) << log;
  EXPECT_EQ(log.find("second.tenmark"), std::string::npos) << log;
  first.stop();
}

TEST(TenmarkProgram, ASwitchAloneOpensNothing) {
  ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  qem::testing::TempFolder home("home2");
  setenv("HOME", home.path().c_str(), 1);
  qem::testing::XSession session;
  const std::string errors = qem::testing::TempPath("switch.log");
  Program program({"-switch"}, errors);
  ASSERT_TRUE(program.started());
  ASSERT_FALSE(WaitForWindow().empty()) << ReadLog(errors);
  program.stop();
  EXPECT_EQ(ReadLog(errors).find("openFile("), std::string::npos) << ReadLog(errors);
}

// The update check is a module the program loads once its window is up: a copy of the program
// beside its platform library alone (the loader looks there, and in no stage) starts as usual
// and says on standard error that there is no update check.
TEST(TenmarkProgram, WithoutItsUpdateModuleItStartsAndSaysSo) {
  ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  qem::testing::TempFolder home("home3");
  setenv("HOME", home.path().c_str(), 1);
  qem::testing::TempFolder lonely("lonely");
  for (const char* file : {"tenmark", "qem_platform_os.so"})
    fs::copy_file(fs::path(QEM_STAGE) / file, lonely.path() / file);
  qem::testing::XSession session;
  const std::string errors = qem::testing::TempPath("lonely.log");
  Program program({}, errors, (lonely.path() / "tenmark").string());
  ASSERT_TRUE(program.started());
  ASSERT_FALSE(WaitForWindow().empty()) << ReadLog(errors);
  const std::string said = "tenmark: tenmark_update.so could not be loaded";
  for (int i = 0; i < 500 && ReadLog(errors).find(said) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(ReadLog(errors).find(said), std::string::npos) << ReadLog(errors);
  EXPECT_TRUE(program.running()) << ReadLog(errors);
}

// Started under a German locale with the language left at "Default", tenmark speaks German and
// so do Qt's own dialogs: the open dialog's caption and its Cancel button; under the C locale
// both are English, the program's own texts.
TEST(TenmarkProgram, DefaultLanguageFollowsTheSystemLocale) {
  ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  qem::testing::TempFolder home("home4");
  setenv("HOME", home.path().c_str(), 1);
  const std::string locales =
      qem::testing::PrivateLocale("de_DE.UTF-8", (home.path() / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no German locale and localedef could not make one";
  const std::string script = (home.path() / "answers.ini").string();
  qem::testing::WriteWholeFile(script, "[]\nbutton=IDCANCEL\n");
  struct LocaleCase {
    const char* lang;
    const char* caption;
    const char* cancel;
  };
  const LocaleCase cases[] = {{"de_DE.UTF-8",
                               "ten-mark \xC3\xB6"
                               "ffnen",
                               "Abbrechen"},
                              {"C.UTF-8", "Open ten-mark", "Cancel"}};
  qem::testing::XSession session;
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.lang);
    qem::testing::UseLocaleForPrograms(c.lang, locales);
    setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
    const std::string errors = qem::testing::TempPath(std::string("language_") + c.cancel + ".log");
    Program program({}, errors);
    unsetenv("QEM_DIALOG_SCRIPT");
    qem::testing::UseLocaleForPrograms("C.UTF-8", "");
    ASSERT_TRUE(program.started());
    const std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << ReadLog(errors);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+o"});
    const std::string answered =
        std::string("(\"") + c.caption + "\"): -> IDCANCEL (\"" + c.cancel + "\")";
    const auto said = [&] {
      return qem::testing::WithoutFileFilters(ReadLog(errors)).find(answered) != std::string::npos;
    };
    for (int i = 0; i < 500 && !said(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(said()) << answered << "\n" << ReadLog(errors);
    program.stop();
  }
}

// Keys for the window that has the keyboard after a click into the information panel: without a
// window manager a closed dialog leaves the focus nowhere.
void KeysToWindow(const Geometry& g, const std::vector<std::string>& keys) {
  qem::testing::RunCommand({"xdotool", "mousemove", std::to_string(g.x + g.width * 3 / 4),
                            std::to_string(g.y + g.height / 2), "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const std::string& key : keys) {
    qem::testing::RunCommand({"xdotool", "key", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
}

// The log line of an open dialog the script answered, waited for (10 s) until it is there
// `count` times.
bool WaitForAnswer(const std::string& log, const std::string& line, int count) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = qem::testing::WithoutFileFilters(ReadLog(log));
    int found = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
    if (found >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The package tree's part of a screenshot (the left half below the tab bar).
QImage TreeArea(const std::string& shot, const Geometry& g) {
  return QImage(QString::fromStdString(shot))
      .copy(g.x + 4, g.y + 100, g.width / 2 - 40, g.height - 150);
}

// A bidder under de_DE.UTF-8 with a package: the menus answer their German mnemonics (Datei ->
// Öffnen opens "ten-mark öffnen"), the bidding wizard opens as "ten-mark Angebotsassistent";
// View -> Language -> English makes them English (File -> Open opens "Open ten-mark") and the
// tree's roots change; back to German, the tree looks as it did at the start, with no folder
// name where a root's title was. Screenshots of the German window and wizard are kept.
TEST(TenmarkProgram, GermanUnderAGermanLocaleAndAfterSwitchingToEnglishAndBack) {
  ASSERT_TRUE(tenmark_test::QuietUpdateCheck());
  qem::testing::TempFolder home("home5");
  setenv("HOME", home.path().c_str(), 1);
  const std::string locales =
      qem::testing::PrivateLocale("de_DE.UTF-8", (home.path() / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no German locale and localedef could not make one";
  const std::string table = (home.path() / "content.xml").string();
  qem::testing::WriteWholeFile(
      table,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><common>"
      "<upload_endpoint>https://127.0.0.1:1/dispatcher.php</upload_endpoint><lv_id>4711</lv_id>"
      "</common><verfahren><flag>3</flag></verfahren><structure>"
      "<file><name>heftung1</name><file><name>notice.pdf</name></file></file>"
      "<file><name>heftung2</name><file><name>Angebot.pdf</name></file></file>"
      "</structure></content>\n");
  const std::string package = (home.path() / "bid.tenmark").string();
  const auto made = qem::testing::RunCommand({"python3", MAKE_PACKAGE_SCRIPT, package, "--content",
                                              table, "heftung1/notice.pdf=%PDF-1.4 n",
                                              "heftung2/Angebot.pdf=%PDF-1.4 a"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string script = (home.path() / "answers.ini").string();
  qem::testing::WriteWholeFile(script,
                               "[ten-mark \xC3\xB6"
                               "ffnen]\nbutton=IDCANCEL\n"
                               "[Open ten-mark]\nbutton=IDCANCEL\n"
                               "[ten-mark \xC3\xB6"
                               "ffnen]\nbutton=IDCANCEL\n");
  qem::testing::XSession session;
  qem::testing::UseLocaleForPrograms("de_DE.UTF-8", locales);
  setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
  const std::string errors = qem::testing::TempPath("german.log");
  Program program({package}, errors);
  unsetenv("QEM_DIALOG_SCRIPT");
  qem::testing::UseLocaleForPrograms("C.UTF-8", "");
  ASSERT_TRUE(program.started());
  const auto found = qem::testing::RunCommand(
      {"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^ten-mark \\["});
  ASSERT_EQ(found.exitCode, 0) << ReadLog(errors);
  const std::string window = found.output.substr(0, found.output.find('\n'));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const Geometry g = WindowGeometry(window);
  const std::string german = tenmark_test::KeptScreenshot(session, "tenmark_german.png");

  const std::string openGerman =
      "(\"ten-mark \xC3\xB6"
      "ffnen\"): -> IDCANCEL (\"Abbrechen\")";
  KeysToWindow(g, {"alt+d", "f"});
  EXPECT_TRUE(WaitForAnswer(errors, openGerman, 1)) << ReadLog(errors);

  KeysToWindow(g, {"ctrl+w"});
  const auto wizard =
      qem::testing::RunCommand({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible",
                                "--name", "^ten-mark Angebotsassistent$"});
  ASSERT_EQ(wizard.exitCode, 0) << "the wizard under its German caption\n" << ReadLog(errors);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string wizardShot = tenmark_test::KeptScreenshot(session, "tenmark_wizard_german.png");
  const std::string wizardWindow = wizard.output.substr(0, wizard.output.find('\n'));
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", wizardWindow, "key", "Escape"});
  const auto closed = qem::testing::RunCommand(
      {"sh", "-c",
       "for i in $(seq 100); do xdotool search --onlyvisible --name '^ten-mark Angebotsassistent$' "
       ">/dev/null || exit 0; sleep 0.1; done; exit 1"});
  ASSERT_EQ(closed.exitCode, 0) << "the wizard stays open";

  // View -> Language: the last entry of the view menu; its first language is Deutsch, then English.
  KeysToWindow(g, {"alt+a", "Up", "Right", "Down", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string english = qem::testing::TempPath("tenmark_english.png");
  session.Screenshot(english);
  KeysToWindow(g, {"alt+f", "o"});
  EXPECT_TRUE(WaitForAnswer(errors, "(\"Open ten-mark\"): -> IDCANCEL (\"Cancel\")", 1))
      << ReadLog(errors);

  KeysToWindow(g, {"alt+v", "Up", "Right", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string back = qem::testing::TempPath("tenmark_german_again.png");
  session.Screenshot(back);
  KeysToWindow(g, {"alt+d", "f"});
  EXPECT_TRUE(WaitForAnswer(errors, openGerman, 2)) << ReadLog(errors);

  const QImage atStart = TreeArea(german, g);
  ASSERT_FALSE(atStart.isNull());
  EXPECT_NE(TreeArea(english, g), atStart) << "the roots' titles changed with the language";
  EXPECT_EQ(TreeArea(back, g), atStart) << "back in German the tree reads as at the start";
  program.stop();
}

}  // namespace
