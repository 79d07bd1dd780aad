// The staged tools as a person starts them on a private Xvfb, once under a German locale and
// once under C.UTF-8: each opens Qt's own dialog the way a person does (pelmocheck's
// "Verzeichnis" button, lvprint's "Durchsuchen..." beside the d83 field, diagkit's "Speichern"
// after "System prüfen"), and the dialog script answering it logs the dialog's caption and the
// text of the button it presses. pelmocheck follows the signing application's language choice,
// else the locale; lvprint and diagkit speak German under either. Each main window is kept as a
// screenshot in the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry.h"
#include "tender/tools/diagkit/tests/diagkit_window.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/started_program.h"
#include "testing/desktop/x_session.h"
#include "testing/dialog_log.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

const std::string kUmlautO = "\xC3\x96";  // "Ö"

std::string Stage() { return std::getenv("QEM_STAGE_DIR"); }

// What a person does once the main window is there, to open the Qt dialog.
using OpenDialog = std::function<void(const qem::testing::XSession&, unsigned long window)>;

void Keys(unsigned long window, const std::vector<std::string>& keys) {
  std::vector<std::string> command{"xdotool", "windowfocus", "--sync", std::to_string(window),
                                   "key"};
  command.insert(command.end(), keys.begin(), keys.end());
  RunCommand(command);
}

// The signing application's language choice, which pelmocheck follows before the locale; ""
// removes it.
void StoreSigningLanguage(const std::string& code) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (code.empty())
    RegDeleteValueA(key, "language");
  else
    RegSetValueExA(key, "language", 0, REG_SZ, reinterpret_cast<const BYTE*>(code.c_str()),
                   static_cast<DWORD>(code.size() + 1));
  RegCloseKey(key);
}

struct ToolCase {
  const char* name;
  const char* lang;
  const char* signingLanguage;
  std::string program;
  std::vector<std::string> arguments;
  const char* windowName;
  // The script: the main window's step waits longer than any run (the window is the test's to
  // drive), the next one answers Qt's dialog.
  std::string script;
  OpenDialog open;
  // What the script's log says of the answer: the dialog's caption and the button's text.
  std::string answered;
  // The file the answer chose, when the tool writes it, and a text it holds; "" for none.
  std::string written;
  std::string writtenHolds;
};

TEST(ToolsLanguage, QtsOwnDialogsSpeakTheToolsLanguage) {
  if (RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing (scripts/bootstrap)";
  qem::testing::TempFolder home("tools_language");
  setenv("HOME", home.path().c_str(), 1);  // no signing application's language choice
  const std::string locales =
      qem::testing::PrivateLocale("de_DE.UTF-8", (home.path() / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no German locale and localedef could not make one";
  const std::string tender = (home.path() / "tender.x83").string();
  fs::copy_file(QEM_TENDER_FILE, tender);
  const std::string report = (home.path() / "support.txt").string();
  const std::string waitForever = "delay=3600000\nbutton=IDCANCEL\n";

  const OpenDialog pelmocheckDirectory = [](const qem::testing::XSession&, unsigned long window) {
    // From "Schliessen" (focused after the check) back over "Prüfen" to "Verzeichnis".
    Keys(window, {"shift+Tab", "shift+Tab", "space"});
  };
  const OpenDialog lvprintBrowse = [](const qem::testing::XSession&, unsigned long window) {
    // The empty d83 field has the focus; its "Durchsuchen..." is next.
    Keys(window, {"Tab", "space"});
  };
  const OpenDialog diagkitSave = [](const qem::testing::XSession& session, unsigned long window) {
    const diagkit_test::DiagkitWindow main =
        diagkit_test::findDiagkitWindow("^pelmoware Support-Tool$");
    ASSERT_EQ(main.id, window);
    Keys(window, {"Return"});  // "System prüfen", the default button
    ASSERT_TRUE(diagkit_test::waitForUnits(session, main, 110, 277, 71, 16))
        << "\"Speichern\" never showed";
    diagkit_test::clickUnits(session, main, 110, 277, 71, 16);
  };

  // One row a case.
  // clang-format off
  const ToolCase cases[] = {
      {"pelmocheck German", "de_DE.UTF-8", "", Stage() + "/pelmocheck", {Stage()}, "^pelmocheck$",
       "[CheckDialog]\n" + waitForever + "[]\nbutton=IDCANCEL\n", pelmocheckDirectory,
       "-> IDCANCEL (\"Abbrechen\")", "", ""},
      {"pelmocheck English", "C.UTF-8", "", Stage() + "/pelmocheck", {Stage()}, "^pelmocheck$",
       "[CheckDialog]\n" + waitForever + "[]\nbutton=IDCANCEL\n", pelmocheckDirectory,
       "-> IDCANCEL (\"Cancel\")", "", ""},
      {"pelmocheck in the signing application's English", "de_DE.UTF-8", "en", Stage() + "/pelmocheck", {Stage()},
       "^pelmocheck$", "[CheckDialog]\n" + waitForever + "[]\nbutton=IDCANCEL\n", pelmocheckDirectory,
       "-> IDCANCEL (\"Cancel\")", "", ""},
      {"lvprint German", "de_DE.UTF-8", "", Stage() + "/lvprint", {}, "^LV-Druck Optionen$",
       "[PrintOptions]\n" + waitForever + "[browse]\nfileNameEdit=tender.x83\nbutton=IDOK\n", lvprintBrowse,
       "dialog 'browse' (\"D83-Datei\"): fileNameEdit=\"tender.x83\" -> IDOK (\"&" + kUmlautO + "ffnen\")", "", ""},
      {"lvprint under C.UTF-8", "C.UTF-8", "", Stage() + "/lvprint", {}, "^LV-Druck Optionen$",
       "[PrintOptions]\n" + waitForever + "[browse]\nbutton=IDCANCEL\n", lvprintBrowse,
       "dialog 'browse' (\"D83-Datei\"): -> IDCANCEL (\"Abbrechen\")", "", ""},
      {"diagkit German", "de_DE.UTF-8", "", Stage() + "/diagkit", {}, "^pelmoware Support-Tool$",
       "[pelmoware Support-Tool]\n" + waitForever + "[Speichern unter]\nfileNameEdit=" + report + "\nbutton=IDOK\n",
       diagkitSave, "(\"Speichern unter\"): fileNameEdit=\"" + report + "\" -> IDOK (\"S&peichern\")", report,
       "\t: Deutsch (Standard)\r\n"},
      {"diagkit under C.UTF-8", "C.UTF-8", "", Stage() + "/diagkit", {}, "^pelmoware Support-Tool$",
       "[pelmoware Support-Tool]\n" + waitForever + "[Speichern unter]\nbutton=IDCANCEL\n", diagkitSave,
       "(\"Speichern unter\"): -> IDCANCEL (\"Abbrechen\")", "", ""},
  };
  // clang-format on

  qem::testing::XSession session;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = (home.path() / "answers.ini").string();
    qem::testing::WriteWholeFile(script, c.script);
    StoreSigningLanguage(c.signingLanguage);
    const std::string errors = qem::testing::TempPath(std::string("tools_language_") +
                                                      std::to_string(&c - cases) + ".log");
    qem::testing::UseLocaleForPrograms(c.lang, std::string(c.lang) == "C.UTF-8" ? "" : locales);
    setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
    // Started in the test's folder: lvprint's file dialog opens in the working folder.
    const fs::path before = fs::current_path();
    fs::current_path(home.path());
    qem::testing::StartedProgram program(c.program, c.arguments, errors);
    fs::current_path(before);
    unsetenv("QEM_DIALOG_SCRIPT");
    qem::testing::UseLocaleForPrograms("C.UTF-8", "");
    ASSERT_TRUE(program.started());
    const unsigned long window = session.WaitForWindow(c.windowName);
    ASSERT_NE(window, 0u) << qem::testing::ReadFileOrEmpty(errors);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // after its first paint
    const fs::path kept =
        fs::path(QEM_SCREENSHOT_DIR) / ("tools_language_" + std::to_string(&c - cases) + ".png");
    fs::create_directories(kept.parent_path());
    session.Screenshot(kept.string());

    c.open(session, window);
    const auto said = [&] {
      return qem::testing::WithoutFileFilters(qem::testing::ReadFileOrEmpty(errors))
                 .find(c.answered) != std::string::npos;
    };
    for (int i = 0; i < 1500 && !said(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(said()) << c.answered << "\n" << qem::testing::ReadFileOrEmpty(errors);
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(errors).find("rejected"), std::string::npos)
        << qem::testing::ReadFileOrEmpty(errors);
    if (!c.written.empty()) {
      // Up to 20 s: the save of a sanitized program on a loaded machine.
      for (int i = 0; i < 400 && qem::testing::ReadFileOrEmpty(c.written).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string text = qem::testing::ReadFileOrEmpty(c.written);
      EXPECT_EQ(text.rfind("-----", 0), 0u) << "the report was saved";
      EXPECT_NE(text.find(c.writtenHolds), std::string::npos) << text.substr(0, 600);
    }
    EXPECT_TRUE(program.running()) << qem::testing::ReadFileOrEmpty(errors);
    program.stop();
  }
}

}  // namespace
