// The staged diagkit as a user runs it on a private Xvfb over both kinds of reader, each holding
// a card: a private installation folder with the program, its card library and the test CT-API
// driver under a maker's name; a vpcd reader of a private pcscd with the card simulator.
// "System prüfen" runs the analysis; "Speichern" then writes the report, which equals the
// expected text line by line (the system lines as their own sources give them, the time by its
// pattern).
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "tender/tools/diagkit/system_collect.h"
#include "tender/tools/diagkit/tests/diagkit_window.h"
#include "tender/tools/diagkit/tests/golden_report.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

TEST(PcscProgram, SystemCheckThenSaveWritesTheWholeReport) {
  if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root (mount namespaces)";
  if (qem::testing::RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing (scripts/bootstrap)";
  qem::testing::XSession session(1024, 768);
  qem::testing::PcscSocketPath();
  qem::cardsim::CardProfile profile = qem::cardsim::BaseProfile(qem::testing::PkiDir());
  profile.atr = diagkit_test::kGoldenTcosAtr;
  qem::cardsim::CardEngine engine(std::move(profile));
  const int port = qem::testing::FreePortPair();
  qem::testing::PcscDaemon daemon({qem::testing::VpcdLine("QemSim", port)});
  qem::cardsim::VpcdCard card(engine, port);
  card.Insert();
  ASSERT_TRUE(qem::testing::WaitForCard(qem::testing::VpcdReaderName("QemSim", 0), true)) << daemon.Output();

  // The installation: the program and the platform library (links: the program finds its card
  // library beside itself, the platform its installation folder beside the library), the card
  // library, the CT-API driver and an installed ten-mark with a version record.
  qem::testing::TempFolder install("diagkit_program_install");
  for (const char* file : {"diagkit", "qem_platform_os.so"}) {
    const std::string staged = std::string(std::getenv("QEM_STAGE_DIR")) + "/" + file;
    std::error_code linked;
    fs::create_hard_link(staged, install.path() / file, linked);
    if (linked) fs::copy_file(staged, install.path() / file);
  }
  fs::copy_file(PELMOCARD_PATH, install.path() / "pelmocard2.so");
  fs::copy_file(CTAPI_DRIVER, install.path() / "ctrsct32.so");
  fs::copy_file(CTAPI_DRIVER, install.path() / "tenmark");
  // The desktop's default browser, and the environment lines from fixed values.
  qem::testing::TempFolder desktop("diagkit_program_desktop");
  fs::create_directories(desktop.path() / "config");
  fs::create_directories(desktop.path() / "data" / "applications");
  qem::testing::WriteWholeFile(desktop.File("config/mimeapps.list"),
                               std::string("[Default Applications]\nx-scheme-handler/http=test.desktop;\n"));
  qem::testing::WriteWholeFile(desktop.File("data/applications/test.desktop"),
                               std::string("[Desktop Entry]\nType=Application\nName=Testbrowser\n"));
  platform::SpawnOptions options;
  options.environment = {"QT_QPA_PLATFORM=xcb", "PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8",
                         "SystemRoot=/opt/qem/system", "SystemDrive=/", "ProgramFiles=/opt/qem",
                         "TMPDIR=/tmp", "windir=/opt/qem/windows",
                         "XDG_CONFIG_HOME=" + desktop.File("config"), "XDG_CONFIG_DIRS=" + desktop.File("none"),
                         "XDG_DATA_HOME=" + desktop.File("data"), "XDG_DATA_DIRS=" + desktop.File("none"),
                         "QEM_CTAPI_PKI=" + qem::testing::PkiDir()};
  HANDLE program = platform::SpawnProcess({install.File("diagkit")}, options);
  ASSERT_NE(program, nullptr);
  const diagkit_test::DiagkitWindow main = diagkit_test::findDiagkitWindow("^pelmoware Support-Tool$");
  ASSERT_GT(main.width, 600);

  // "System prüfen" (the default button); the steps pause between their status lines.
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main.id), "key", "Return"});
  ASSERT_TRUE(diagkit_test::waitForUnits(session, main, 110, 277, 71, 16)) << "no report: \"Speichern\" never showed";
  const std::string saved = install.File("report.txt");
  diagkit_test::clickUnits(session, main, 110, 277, 71, 16);
  const diagkit_test::DiagkitWindow fileDialog = diagkit_test::findDiagkitWindow("^Speichern unter$");
  ASSERT_NE(fileDialog.id, 0u) << "no save dialog";
  const std::string dialogId = std::to_string(fileDialog.id);
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", dialogId, "key", "ctrl+a", "BackSpace"});
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", dialogId, "type", "--delay", "5", saved});
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", dialogId, "key", "Return"});
  std::string report;
  // Up to 20 s: a sanitizer build on a loaded machine saves slowly.
  for (int i = 0; i < 400 && report.empty(); ++i) {
    report = qem::testing::ReadFileOrEmpty(saved);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // "Beenden" closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  qem::testing::RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(main.id), "key", "Escape"});
  EXPECT_EQ(WaitForSingleObject(program, 15000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(program);

  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  const std::vector<std::string> expected = diagkit_test::goldenReport(
      diagkit::operatingSystemName("/etc/os-release", system.release),
      diagkit::laptopText("/sys/class/power_supply"), diagkit_test::kTimeMark, "1024 x 768",
      diagkit::registryAccessText(), QEM_TEST_VERSION, QEM_TEST_COMPANY,
      install.File("tenmark") + " [" + QEM_TEST_VERSION + "]");
  const std::vector<std::string> actual = diagkit_test::reportLines(report);
  const std::regex timePattern(diagkit_test::kTimePattern);
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (expected[i].ends_with(diagkit_test::kTimeMark))
      EXPECT_TRUE(std::regex_match(actual[i], timePattern)) << "line " << i + 1 << ": " << actual[i];
    else
      EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size()) << report;
}

}  // namespace
