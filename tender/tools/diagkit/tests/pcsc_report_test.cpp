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

namespace {

namespace fs = std::filesystem;

// TCOS 2.0 Release 3: the card library reads its serial data (the SignTrust issuer).
const std::string kGoldenTcosAtr(
    "\x3B\xBA\x96\x00\x81\x31\x86\x5D\x00\x64\x05\x60\x02\x03\x31\x80\x90\x00\x66", 19);

std::vector<std::string> reportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));  // what follows the last CR LF (empty when it ends so)
  return lines;
}

const std::string kRule(74, '-');

// The expected report, one entry per line; the lines this machine decides come in as values.
std::vector<std::string> goldenReport(const std::string& kOs, const std::string& kLaptop,
                                      const std::string& kTime, const std::string& kRegistry,
                                      const std::string& kVersion, const std::string& kCompany,
                                      const std::string& kTenMark) {
  return {
      kRule,
      "Betriebssystem-Informationen",
      kRule,
      "",
      "Betriebssystem           \t: " + kOs,
      "Servicepack              \t: ",
      "Laptop                   \t: " + kLaptop,
      "Sprache                  \t: German (Standard)",
      "Uhrzeit und Datum        \t: " + kTime,
      "Bildschirmaufl\xC3\xB6"
      "sung      \t: 1280 x 1024",
      "Internet-Explorer Version\t: ",
      "Standard-Browser         \t: Testbrowser",
      "Admin-Zugriff auf Registry\t: " + kRegistry,
      "ten-mark                 \t: " + kTenMark,
      "pelmo-sign                \t: ",
      "pelmo-sign shell ext.    \t: ",
      "tokenBench               \t: ",
      "DiagKit-Version          \t: " + kVersion,
      "",
      kRule,
      "von pelmoware unterst\xC3\xBC"
      "tzte Kartenleser",
      kRule,
      "",
      "Hersteller\t: Reiner SCT",
      "Leser-Typ\t: ",
      "Version   \t: Software Version 3.6",
      "Interface \t: CTAPI-Kartenleser",
      "Karte     \t: SignTrust",
      "",
      kRule,
      "weitere im System vorhandene Kartenleser",
      kRule,
      "",
      "Hersteller\t: QemSim 00 00",
      "Leser-Typ\t: ",
      "Version   \t: ",
      "Interface \t: PCSC-Kartenleser",
      "Karte     \t: SignTrust",
      "",
      "Hersteller\t: QemSim 00 01",
      "Leser-Typ\t: ",
      "Version   \t: ",
      "Interface \t: PCSC-Kartenleser",
      "Karte     \t: ",
      "",
      kRule,
      "Treiber CT-API-Informationen",
      kRule,
      "",
      "Hersteller      \t: " + kCompany,
      "DLL-Beschreibung\t: CT-API Treiber (Test)",
      "DLL-Name        \t: pelmo_ctapi_driver",
      "DLL-Version     \t: " + kVersion,
      "",
      kRule,
      "Dll-Abh\xC3\xA4"
      "ngigkeiten (Runtimes) ",
      kRule,
      "",
      "addinsupport.dll : nicht vorhanden",
      "ctrsct_01_32.dll : nicht vorhanden",
      "mfc42.dll        : nicht vorhanden",
      "msvcirt.dll      : nicht vorhanden",
      "msvcp60.dll      : nicht vorhanden",
      "msvcr70.dll      : nicht vorhanden",
      "msvcrt.dll       : nicht vorhanden",
      "qt-mt312.dll     : nicht vorhanden",
      "qt-mt333.dll     : nicht vorhanden",
      "",
      kRule,
      "Environment-Variablen ",
      kRule,
      "",
      "Path                 : /usr/bin",
      "Path                 : /bin",
      "Systemverzeichnis    : /opt/qem/system",
      "Systemlaufwerk       : /",
      "Programverzeichnis   : /opt/qem",
      "Temp-Verzeichnis     : /tmp/qem",
      "Windowsverzeichnis   : /opt/qem/windows",
      "",
      kRule,
      "Karten-Informationen",
      kRule,
      "",
      "Reiner SCT --> CTAPI-Kartenleser",
      "Anzahl der m\xC3\xB6"
      "glichen falschen PIN-Eingaben:",
      "Signatur-PIN         : 3",
      "Entschl\xC3\xBC"
      "sselungs-PIN : unbekannt",
      "",
      "1. Anzahl der Sig Zertifikate\t\t: 1",
      "2. Anzahl der EncDec Zertifikate\t: 1",
      "3. Anzahl der Pin's             \t: 2",
      "4. interne Model-Id             \t: 0x0",
      "5. Pin Types                    \t: 0  1  0  0  0  ",
      "6. Retry Counter                \t: 3  fffffffd  0  0  0  ",
      "7. Flag multiple Use            \t: JA",
      "8. Flag Pin Protection          \t: Kein Sicherungsverfahren",
      "9. Model Name                   \t: SignTrust",
      "",
      "QemSim 00 00 --> PCSC-Kartenleser",
      "Anzahl der m\xC3\xB6"
      "glichen falschen PIN-Eingaben:",
      "Signatur-PIN         : 3",
      "Entschl\xC3\xBC"
      "sselungs-PIN : unbekannt",
      "",
      "1. Anzahl der Sig Zertifikate\t\t: 1",
      "2. Anzahl der EncDec Zertifikate\t: 1",
      "3. Anzahl der Pin's             \t: 2",
      "4. interne Model-Id             \t: 0x0",
      "5. Pin Types                    \t: 0  1  0  0  0  ",
      "6. Retry Counter                \t: 3  fffffffd  0  0  0  ",
      "7. Flag multiple Use            \t: JA",
      "8. Flag Pin Protection          \t: Kein Sicherungsverfahren",
      "9. Model Name                   \t: SignTrust",
      "",
      "",
  };
}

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

  // The environment lines and the language from fixed values, not this machine's.
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("SystemRoot", "/opt/qem/system", 1);
  setenv("SystemDrive", "/", 1);
  setenv("ProgramFiles", "/opt/qem", 1);
  setenv("TEMP", "/tmp/qem", 1);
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
  unsetenv("QEM_CTAPI_PKI");
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
    unsetenv(name);

  utsname system{};
  ASSERT_EQ(uname(&system), 0);
  const std::string timeMark = "<time>";
  const std::vector<std::string> expected = goldenReport(
      diagkit::operatingSystemName("/etc/os-release", system.release),
      diagkit::laptopText("/sys/class/power_supply"), timeMark, diagkit::registryAccessText(),
      QEM_TEST_VERSION, QEM_TEST_COMPANY, install.File("tenmark") + " [" + QEM_TEST_VERSION + "]");
  const std::vector<std::string> actual = reportLines(report);
  const std::regex timePattern(
      "Uhrzeit und Datum        \t: \\d\\d:\\d\\d:\\d\\d  \\d\\d\\.\\d\\d\\.\\d{4}");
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
