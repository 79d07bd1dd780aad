// The analysis over the real card library in a private installation: a copy of pelmocard2 with
// the test CT-API driver beside it under a maker's name (the card simulator behind its slot);
// the driver step finds that driver, the reader step lists its reader among the supported ones
// with the card's block, and the report shows both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/library.h"
#include "tender/tools/diagkit/system_analysis.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;

TEST(AnalysisWithCardLibrary, ACtApiReaderWithItsCardReachesTheReport) {
  qem::testing::TempFolder install("diagkit_install");
  fs::copy_file(PELMOCARD_PATH, install.path() / "pelmocard2.so");
  fs::copy_file(CTAPI_DRIVER, install.path() / "ctrsct32.so");
  setenv("QEM_CTAPI_PKI", qem::testing::PkiDir().c_str(), 1);
  // No smart-card service for this run: the PC/SC side lists nothing.
  setenv("PCSCLITE_CSOCK_NAME", install.File("no-pcscd.comm").c_str(), 1);
  ASSERT_TRUE(SetDllDirectoryA(install.path().c_str()));
  std::string report;
  {
    diagkit::CSystemAnalysis analysis(install.File("pelmocard2.so"), false);
    analysis.probeDrivers();
    analysis.listReaders();
    ASSERT_EQ(analysis.data().readers.size(), 1u);
    const diagkit::ReaderEntry& reader = analysis.data().readers.front();
    EXPECT_EQ(reader.interfaceText, "CTAPI-Kartenleser");
    EXPECT_EQ(reader.maker, "Reiner SCT");
    EXPECT_EQ(reader.version, "Software Version 3.6");
    EXPECT_EQ(reader.card, "SignTrust");
    ASSERT_EQ(analysis.data().drivers.size(), 1u);
    report = analysis.buildReport();
  }
  SetDllDirectoryA(nullptr);
  unsetenv("QEM_CTAPI_PKI");
  unsetenv("PCSCLITE_CSOCK_NAME");
  const std::string dashes(74, '-');
  EXPECT_NE(report.find("von pelmoware unterst\xC3\xBCtzte Kartenleser\r\n" + dashes + "\r\n\r\n"
                        "Hersteller\t: Reiner SCT\r\nLeser-Typ\t: \r\nVersion   \t: Software Version 3.6\r\n"
                        "Interface \t: CTAPI-Kartenleser\r\nKarte     \t: SignTrust\r\n\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("weitere im System vorhandene Kartenleser\r\n" + dashes + "\r\n\r\n" + dashes +
                        "\r\nTreiber CT-API-Informationen"),
            std::string::npos);
  EXPECT_NE(report.find("Karten-Informationen\r\n" + dashes +
                        "\r\n\r\nReiner SCT --> CTAPI-Kartenleser\r\nAnzahl der m\xC3\xB6glichen falschen PIN-Eingaben:\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("9. Model Name                   \t: SignTrust\r\n\r\n"), std::string::npos);
}

}  // namespace
