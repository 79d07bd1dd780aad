// The whole report over a private installation with both kinds of reader, each holding a card:
// the test CT-API driver under a maker's name beside a copy of pelmocard2, and a vpcd reader of
// a private pcscd with the card simulator in its first slot. The report is compared line by
// line with the expected text; the system lines come from this machine, so they are compared
// with what their own sources give, the time line by its pattern.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/os/library.h"
#include "tender/tools/diagkit/system_analysis.h"
#include "tender/tools/diagkit/system_collect.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/vpcd_card.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"
#include "testing/pki/test_pki.h"
#include "tender/tools/diagkit/tests/golden_report.h"

namespace {

namespace fs = std::filesystem;

using diagkit_test::goldenReport;
using diagkit_test::kGoldenTcosAtr;
using diagkit_test::reportLines;

TEST(PcscReport, BothReadersWithTheirCardsGiveTheGoldenReport) {
  if (geteuid() != 0) GTEST_SKIP() << "the private pcscd needs root (mount namespaces)";
  qem::testing::PcscSocketPath();
  qem::cardsim::CardProfile profile = qem::cardsim::BaseProfile(qem::testing::PkiDir());
  profile.atr = kGoldenTcosAtr;
  qem::cardsim::CardEngine engine(std::move(profile));
  const int port = qem::testing::FreePortPair();
  qem::testing::PcscDaemon daemon({qem::testing::VpcdLine("QemSim", port)});
  qem::cardsim::VpcdCard card(engine, port);
  card.Insert();
  const std::string pcscReader = qem::testing::VpcdReaderName("QemSim", 0);
  ASSERT_TRUE(qem::testing::WaitForCard(pcscReader, true)) << daemon.Output();

  // The environment lines and the language from fixed values, not this machine's (PATH and
  // TMPDIR come back at the end: the other tests of the program start daemons through PATH).
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* ownTemporary = std::getenv("TMPDIR");
  const std::string temporary = ownTemporary ? ownTemporary : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("SystemRoot", "/opt/qem/system", 1);
  setenv("SystemDrive", "/", 1);
  setenv("ProgramFiles", "/opt/qem", 1);
  setenv("TMPDIR", "/tmp", 1);
  setenv("windir", "/opt/qem/windows", 1);
  qem::testing::TempFolder desktop("diagkit_pcsc_desktop");
  fs::create_directories(desktop.path() / "config");
  fs::create_directories(desktop.path() / "data" / "applications");
  qem::testing::WriteWholeFile(
      desktop.File("config/mimeapps.list"),
      std::string("[Default Applications]\nx-scheme-handler/http=test.desktop;\n"));
  qem::testing::WriteWholeFile(
      desktop.File("data/applications/test.desktop"),
      std::string("[Desktop Entry]\nType=Application\nName=Testbrowser\n"));
  setenv("XDG_CONFIG_HOME", desktop.File("config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", desktop.File("none").c_str(), 1);
  setenv("XDG_DATA_HOME", desktop.File("data").c_str(), 1);
  setenv("XDG_DATA_DIRS", desktop.File("none").c_str(), 1);
  qem::testing::TempFolder install("diagkit_pcsc_install");
  fs::copy_file(PELMOCARD_PATH, install.path() / "pelmocard2.so");
  fs::copy_file(CTAPI_DRIVER, install.path() / "ctrsct32.so");
  // An installed ten-mark: a file with a version record under the program's name.
  fs::copy_file(CTAPI_DRIVER, install.path() / "tenmark");
  setenv("QEM_CTAPI_PKI", qem::testing::PkiDir().c_str(), 1);
  ASSERT_TRUE(SetDllDirectoryA(install.path().c_str()));
  std::string report;
  {
    diagkit::CSystemAnalysis analysis(install.File("pelmocard2.so"), false);
    analysis.probeDrivers();
    analysis.collectSystemData({1280, 1024, CTAPI_DRIVER, install.path().string() + "/"});
    analysis.listReaders();
    report = analysis.buildReport();
  }
  SetDllDirectoryA(nullptr);
  setenv("PATH", path.c_str(), 1);
  if (temporary.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", temporary.c_str(), 1);
  unsetenv("QEM_CTAPI_PKI");
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
    unsetenv(name);

  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  const std::string& timeMark = diagkit_test::kTimeMark;
  const std::vector<std::string> expected = goldenReport(
      diagkit::operatingSystemName("/etc/os-release", system.release),
      diagkit::laptopText("/sys/class/power_supply"), timeMark, "1280 x 1024", diagkit::registryAccessText(),
      QEM_TEST_VERSION, QEM_TEST_COMPANY, install.File("tenmark") + " [" + QEM_TEST_VERSION + "]");
  const std::vector<std::string> actual = reportLines(report);
  const std::regex timePattern(diagkit_test::kTimePattern);
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    if (expected[i].ends_with(timeMark))
      EXPECT_TRUE(std::regex_match(actual[i], timePattern))
          << "line " << i + 1 << ": " << actual[i];
    else
      EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size()) << report;
}

}  // namespace
