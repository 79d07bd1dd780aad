// The staged diagkit as a user meets it on a private Xvfb: its dialog photographed, a second
// start refused with its message (and allowed again after a SIGKILL of the first), "System
// prüfen" runs the analysis until the report shows, "Speichern" writes the report through the
// file dialog, "Online-Support" hands a page in a private folder to xdg-open (a recorder) and
// closes. The card library is the installed one: a pelmocard planted in $TMPDIR is never mapped.
#include <gtest/gtest.h>

#include <signal.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "testing/command.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "tender/tools/diagkit/tests/diagkit_window.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

using diagkit_test::clickUnits;
using diagkit_test::darkPixels;
using diagkit_test::DiagkitWindow;
using diagkit_test::findDiagkitWindow;
using diagkit_test::waitForUnits;

std::string mapsOf(DWORD pid) { return qem::testing::ReadFileOrEmpty("/proc/" + std::to_string(pid) + "/maps"); }

class DiagkitProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import && command -v python3"})
            .exitCode != 0)
      GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or python3 missing (scripts/bootstrap)";
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    fs::create_directories(m_folder.path() / "bin");
    fs::create_directories(m_folder.path() / "tmp");
    m_opened = m_folder.File("opened.txt");
    qem::testing::WriteWholeFile(m_folder.path() / "bin" / "xdg-open", "#!/bin/sh\necho \"$1\" > '" + m_opened + "'\n");
    fs::permissions(m_folder.path() / "bin" / "xdg-open", fs::perms::owner_all);
    // A card library planted where the original tool wrote its own.
    fs::copy_file(std::string(std::getenv("QEM_STAGE_DIR")) + "/pelmocard2.so", m_folder.path() / "tmp" / "pelmocard.so");
    qem::testing::WriteWholeFile(m_folder.path() / "tmp" / "pelmocard.dll", std::string("planted"));
  }

  HANDLE start(DWORD* pid) {
    platform::SpawnOptions options;
    options.environment = {"QT_QPA_PLATFORM=xcb", "TMPDIR=" + (m_folder.path() / "tmp").string(),
                           "PATH=" + (m_folder.path() / "bin").string() + ":" + std::getenv("PATH")};
    return platform::SpawnProcess({std::string(std::getenv("QEM_STAGE_DIR")) + "/diagkit"}, options, pid);
  }

  static DWORD ended(HANDLE process, DWORD limitMs = 15000) {
    const DWORD waited = WaitForSingleObject(process, limitMs);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0 ? code : 0xFFFFFFFFu;
  }

  std::unique_ptr<qem::testing::XSession> m_session;
  qem::testing::TempFolder m_folder{"diagkit_program"};
  std::string m_opened;
};

TEST_F(DiagkitProgram, OneInstanceAnalysisReportSaveAndSupportPage) {
  DWORD pid = 0;
  HANDLE first = start(&pid);
  ASSERT_NE(first, nullptr);
  DiagkitWindow main = findDiagkitWindow("^pelmoware Support-Tool$");
  ASSERT_GT(main.width, 600);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The information text, the frames and the buttons' texts.
  EXPECT_GT(darkPixels(*m_session, main, "diagkit_start.png"), 1500);

  // A second start shows its message and ends.
  HANDLE second = start(nullptr);
  ASSERT_NE(second, nullptr);
  const DiagkitWindow warning = findDiagkitWindow("^Warnung$");
  ASSERT_NE(warning.id, 0u);
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(warning.id), "key", "Return"});
  EXPECT_EQ(ended(second), 0u);

  // "System prüfen" (the default button): the three steps, then the report.
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main.id), "key", "Return"});
  ASSERT_TRUE(waitForUnits(*m_session, main, 110, 277, 71, 16)) << "no report: \"Speichern\" never showed";
  const std::string maps = mapsOf(pid);
  EXPECT_NE(maps.find(std::string(std::getenv("QEM_STAGE_DIR")) + "/pelmocard2.so"), std::string::npos);
  EXPECT_EQ(maps.find((m_folder.path() / "tmp").string()), std::string::npos) << "a planted library was loaded";
  EXPECT_GT(darkPixels(*m_session, main, "diagkit_report.png"), 600);

  // "Speichern" over an existing file.
  const std::string saved = m_folder.File("supportinfo.txt");
  qem::testing::WriteWholeFile(saved, std::string(20000, 'x'));
  clickUnits(*m_session, main, 110, 277, 71, 16);
  const DiagkitWindow fileDialog = findDiagkitWindow("^Speichern unter$");
  ASSERT_NE(fileDialog.id, 0u) << "no save dialog";
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(fileDialog.id), "key", "ctrl+a", "BackSpace"});
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(fileDialog.id), "type", "--delay", "5", saved});
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(fileDialog.id), "key", "Return"});
  // Up to 20 s: the typed name and the save of a sanitized program on a loaded machine.
  std::string report;
  for (int i = 0; i < 400; ++i) {
    report = qem::testing::ReadFileOrEmpty(saved);
    if (report.rfind("-----", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string dashes(74, '-');
  EXPECT_EQ(report.rfind(dashes + "\r\nBetriebssystem-Informationen\r\n" + dashes + "\r\n\r\n", 0), 0u) << report.substr(0, 200);
  EXPECT_NE(report.find("\r\n" + dashes + "\r\nKarten-Informationen\r\n" + dashes + "\r\n\r\n"), std::string::npos);
  EXPECT_EQ(report.find(std::string(100, 'x')), std::string::npos) << "the old file was not replaced";

  // "Online-Support": the page in a private folder to xdg-open, then the dialog closes.
  // The file dialog gone, the main window takes the pointer again.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  clickUnits(*m_session, main, 26, 277, 71, 16);
  EXPECT_EQ(ended(first), 0u);
  std::string page;
  for (int i = 0; i < 100 && page.empty(); ++i) {
    page = qem::testing::ReadFileOrEmpty(m_opened);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(page.empty());
  page.pop_back();
  EXPECT_EQ(fs::path(page).filename(), "support.html");
  EXPECT_EQ(fs::path(page).parent_path().parent_path(), m_folder.path() / "tmp");
  const std::string text = qem::testing::ReadWholeFile(page);
  EXPECT_NE(text.find("<form action=\"https://"), std::string::npos);
  // Nothing was written into or removed from the temporary folder itself.
  EXPECT_TRUE(fs::exists(m_folder.path() / "tmp" / "pelmocard.so"));
  EXPECT_EQ(qem::testing::ReadWholeFile(m_folder.path() / "tmp" / "pelmocard.dll"), "planted");
}

// "Online-Support" where xdg-open finds no browser: a box on the screen says so, why, and where the
// page lies; its OK leaves the tool open with its report; the report in the page names TMPDIR as the temporary folder
// and the language of the locale, under the user's German locale and under CI's.
TEST_F(DiagkitProgram, WithoutABrowserOnlineSupportSaysWhyAndWhereThePageIs) {
  qem::testing::WriteWholeFile(
      m_folder.path() / "bin" / "xdg-open",
      std::string("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n"));
  const std::string locales = qem::testing::PrivateLocale("de_DE.UTF-8", m_folder.File("locales"));
  ASSERT_FALSE(locales.empty()) << "no de_DE.UTF-8 could be made";
  const std::string script = m_folder.File("answers.txt");
  // The tool's own window is the user's (its step waits longer than the case runs); the box stays
  // a while, as a person reads it, then OK.
  qem::testing::WriteWholeFile(
      script, std::string("[pelmoware Support-Tool]\ndelay=600000\nbutton=IDCANCEL\n"
                          "[Online-Support]\ndelay=2500\nbutton=IDOK\n"));
  const std::string temp = (m_folder.path() / "tmp").string();
  const struct {
    const char* lang;
    const char* language;
  } kCases[] = {{"de_DE.UTF-8", "Deutsch (Standard)"}, {"C.UTF-8", "keine eingestellt (C.UTF-8)"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lang);
    const std::string errors = m_folder.File(std::string("errors-") + c.lang + ".txt");
    HANDLE errorFile = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::SpawnOptions options;
    options.standardError = errorFile;
    options.environment = {"QT_QPA_PLATFORM=xcb", "TMPDIR=" + temp,
                           "PATH=" + (m_folder.path() / "bin").string() + ":" + std::getenv("PATH"),
                           std::string("LANG=") + c.lang, "QEM_DIALOG_SCRIPT=" + script};
    if (std::string(c.lang) != "C.UTF-8" && locales != "system")
      options.environment.push_back("LOCPATH=" + locales);
    DWORD pid = 0;
    HANDLE program = platform::SpawnProcess(
        {std::string(std::getenv("QEM_STAGE_DIR")) + "/diagkit"}, options, &pid);
    CloseHandle(errorFile);
    ASSERT_NE(program, nullptr);
    const DiagkitWindow main = findDiagkitWindow("^pelmoware Support-Tool$");
    ASSERT_GT(main.width, 600);
    RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main.id), "key", "Return"});
    ASSERT_TRUE(waitForUnits(*m_session, main, 110, 277, 71, 16))
        << "no report: \"Speichern\" never showed";
    clickUnits(*m_session, main, 26, 277, 71, 16);
    const DiagkitWindow box = findDiagkitWindow("^Online-Support$");
    ASSERT_NE(box.id, 0u) << "no word without a browser: " << qem::testing::ReadFileOrEmpty(errors);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_GT(darkPixels(*m_session, box, std::string("diagkit_no_browser_") + c.lang + ".png"),
              400)
        << "the box shows no text";
    for (int waited = 0; waited < 15000 && findDiagkitWindow("^Online-Support$", 50).id != 0; waited += 100)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(findDiagkitWindow("^Online-Support$", 50).id, 0u) << "the box was not answered";
    EXPECT_NE(WaitForSingleObject(program, 0), WAIT_OBJECT_0) << "OK on the box ended the tool";
    EXPECT_NE(findDiagkitWindow("^pelmoware Support-Tool$", 50).id, 0u) << "the tool's window is gone";
    m_session->CloseWindow(main.id);
    EXPECT_EQ(ended(program), 0u);
    const std::string said = qem::testing::ReadFileOrEmpty(errors);
    EXPECT_NE(
        said.find(
            "Es konnte kein Browser gestartet werden: xdg-open fand kein Programm, das die Seite "
            "\xC3\xB6"
            "ffnet."),
        std::string::npos)
        << said;
    const std::size_t at = said.find("\nfile://" + temp + "/diagkit-");
    ASSERT_NE(at, std::string::npos) << said;
    const std::string page = said.substr(at + 8, said.find('\n', at + 1) - at - 8);
    EXPECT_EQ(fs::path(page).filename(), "support.html");
    const std::string text = qem::testing::ReadFileOrEmpty(page);
    EXPECT_NE(text.find("Temp-Verzeichnis     : " + temp + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Sprache                  \t: ") + c.language + "\r\n"),
              std::string::npos)
        << text;
  }
}

TEST_F(DiagkitProgram, AStartAfterAKilledInstanceRuns) {
  DWORD pid = 0;
  HANDLE first = start(&pid);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(findDiagkitWindow("^pelmoware Support-Tool$").id, 0u);
  kill(static_cast<pid_t>(pid), SIGKILL);
  ended(first);
  DWORD next = 0;
  HANDLE again = start(&next);
  ASSERT_NE(again, nullptr);
  const DiagkitWindow main = findDiagkitWindow("^pelmoware Support-Tool$");
  EXPECT_NE(main.id, 0u);
  EXPECT_EQ(findDiagkitWindow("^Warnung$", 500).id, 0u);
  // "Beenden" during the first step lets it end and closes.
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main.id), "key", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main.id), "key", "Escape"});
  EXPECT_EQ(ended(again), 0u);
}

}  // namespace
