// The support report laid out from collected data, byte for byte: headings between 74 dashes,
// padded labels with tabs, the readers split by interface, the runtime table in name order, the
// Path entries, and a card block for each reader with a card.
#include <gtest/gtest.h>

#include <string>

#include "tender/tools/diagkit/system_data.h"

namespace {

// Parentheses are essential: with braces the string would consist of the two characters 'J' and
// '-'.
const std::string kDashes(74, '-');

// The closing blank line belongs to the heading, so two headings in a row mean that the first
// section is empty.
std::string headingBlock(const std::string& title) {
  return kDashes + "\r\n" + title + "\r\n" + kDashes + "\r\n\r\n";
}

// Fields left out here, such as the service pack and the pelmo-sign lines, stay empty, and the
// expected text shows that their labels are printed all the same.
diagkit::CSystemData reportData() {
  diagkit::CSystemData data;
  auto& l = data.lines;
  l.operatingSystem = "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64";
  l.laptop = "nein";
  l.language = "Deutsch (Standard)";
  l.timeAndDate = "09:05:07  03.02.2027";
  l.screenResolution = "1024 x 768";
  l.defaultBrowser = "Firefox ESR";
  l.registryAccess = "Zugriff m\xC3\xB6glich";
  l.tenMark = "/opt/ten-mark/tenmark [3.1.0.7]";
  l.toolVersion = "1.1.0.1601";
  // The interface text decides the section: the CTAPI reader goes to the supported ones, the two
  // PCSC readers to the others. The third has neither card name nor card text, so it is listed as
  // a reader but gets no block under the card information.
  data.readers = {
      {"Kartenbau AG", "KB-100", "2.1", "STARCOS 3.0", "CTAPI-Kartenleser", "KARTE1\r\n"},
      {"Virtual PCD 00 00", "", "", "CardOS M4.4", "PCSC-Kartenleser", "KARTE2\r\n"},
      {"Virtual PCD 00 01", "", "", "", "PCSC-Kartenleser", ""},
  };
  data.drivers = {{"ct32", "5.2.0.1", "Kartenbau AG", "CT-API Treiber"}};
  // Only this entry is set; the other eight runtime lines in the expected text show the "not
  // present" that a fresh CSystemData starts with.
  data.runtimes["msvcrt.dll"] = "vorhanden";
  // The empty entry between the two colons is dropped, so this path gives two Path lines and not
  // three.
  data.environment = {"/usr/bin::/bin", "", "", "", "/tmp", ""};
  return data;
}

TEST(SystemReport, LaysOutEverySectionByteForByte) {
  // Labels in the first section are padded to 25 characters before the tab. The umlaut counts as
  // one character though it takes two bytes, the registry label with its 26 characters gets no
  // padding, and the pelmo-sign label has one space more. Other sections have their own widths. A
  // card's text already ends in CR LF, so a single further CR LF makes the blank line after it.
  const std::string expected =
      headingBlock("Betriebssystem-Informationen") +
      "Betriebssystem           \t: Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64\r\n"
      "Servicepack              \t: \r\n"
      "Laptop                   \t: nein\r\n"
      "Sprache                  \t: Deutsch (Standard)\r\n"
      "Uhrzeit und Datum        \t: 09:05:07  03.02.2027\r\n"
      "Bildschirmaufl\xC3\xB6sung      \t: 1024 x 768\r\n"
      "Internet-Explorer Version\t: \r\n"
      "Standard-Browser         \t: Firefox ESR\r\n"
      "Admin-Zugriff auf Registry\t: Zugriff m\xC3\xB6glich\r\n"
      "ten-mark                 \t: /opt/ten-mark/tenmark [3.1.0.7]\r\n"
      "pelmo-sign                \t: \r\n"
      "pelmo-sign shell ext.    \t: \r\n"
      "tokenBench               \t: \r\n"
      "DiagKit-Version          \t: 1.1.0.1601\r\n"
      "\r\n" +
      headingBlock("von pelmoware unterst\xC3\xBCtzte Kartenleser") +
      "Hersteller\t: Kartenbau AG\r\nLeser-Typ\t: KB-100\r\nVersion   \t: 2.1\r\n"
      "Interface \t: CTAPI-Kartenleser\r\nKarte     \t: STARCOS 3.0\r\n\r\n" +
      headingBlock("weitere im System vorhandene Kartenleser") +
      "Hersteller\t: Virtual PCD 00 00\r\nLeser-Typ\t: \r\nVersion   \t: \r\n"
      "Interface \t: PCSC-Kartenleser\r\nKarte     \t: CardOS M4.4\r\n\r\n"
      "Hersteller\t: Virtual PCD 00 01\r\nLeser-Typ\t: \r\nVersion   \t: \r\n"
      "Interface \t: PCSC-Kartenleser\r\nKarte     \t: \r\n\r\n" +
      headingBlock("Treiber CT-API-Informationen") +
      "Hersteller      \t: Kartenbau AG\r\nDLL-Beschreibung\t: CT-API Treiber\r\n"
      "DLL-Name        \t: ct32\r\nDLL-Version     \t: 5.2.0.1\r\n\r\n" +
      headingBlock("Dll-Abh\xC3\xA4ngigkeiten (Runtimes) ") +
      "addinsupport.dll : nicht vorhanden\r\n"
      "ctrsct_01_32.dll : nicht vorhanden\r\n"
      "mfc42.dll        : nicht vorhanden\r\n"
      "msvcirt.dll      : nicht vorhanden\r\n"
      "msvcp60.dll      : nicht vorhanden\r\n"
      "msvcr70.dll      : nicht vorhanden\r\n"
      "msvcrt.dll       : vorhanden\r\n"
      "qt-mt312.dll     : nicht vorhanden\r\n"
      "qt-mt333.dll     : nicht vorhanden\r\n"
      "\r\n" +
      headingBlock("Environment-Variablen ") +
      "Path                 : /usr/bin\r\n"
      "Path                 : /bin\r\n"
      "Systemverzeichnis    : \r\n"
      "Systemlaufwerk       : \r\n"
      "Programmverzeichnis  : \r\n"
      "Temp-Verzeichnis     : /tmp\r\n"
      "Windowsverzeichnis   : \r\n"
      "\r\n" +
      headingBlock("Karten-Informationen") +
      "Kartenbau AG --> CTAPI-Kartenleser\r\nKARTE1\r\n\r\n"
      "Virtual PCD 00 00 --> PCSC-Kartenleser\r\nKARTE2\r\n\r\n";
  EXPECT_EQ(diagkit::buildReport(reportData(), false), expected);
}

// An empty path still gives one Path line with nothing after the colon, unlike the empty entry
// inside a longer path, which disappears.
TEST(SystemReport, EmptyDataGivesTheHeadingsAloneAndOnePathLine) {
  diagkit::CSystemData data;
  const std::string report = diagkit::buildReport(data, false);
  // The three headings must follow each other directly, which leaves no room for a reader or
  // driver line between them.
  EXPECT_NE(report.find(headingBlock("von pelmoware unterst\xC3\xBCtzte Kartenleser") +
                        headingBlock("weitere im System vorhandene Kartenleser") +
                        headingBlock("Treiber CT-API-Informationen")),
            std::string::npos);
  EXPECT_NE(report.find(headingBlock("Environment-Variablen ") + "Path                 : \r\n"
                                                                 "Systemverzeichnis    : "),
            std::string::npos);
  const std::string cards = headingBlock("Karten-Informationen");
  // The card heading is the very end of the report when no reader holds a card.
  EXPECT_EQ(report.substr(report.size() - cards.size()), cards);
}

TEST(SystemReport, TheMorvaneEditionNamesItsReadersAndShellExtension) {
  // The same data as in the byte-for-byte test, so what differs comes from the edition flag alone.
  const std::string report = diagkit::buildReport(reportData(), true);
  EXPECT_NE(report.find(headingBlock("von Morvane unterst\xC3\xBCtzte Kartenleser")), std::string::npos);
  EXPECT_NE(report.find("Taveno easy shell ext.    \t: \r\n"), std::string::npos);
  // The edition's own label replaces the other one; it is not printed in addition.
  EXPECT_EQ(report.find("pelmo-sign shell ext."), std::string::npos);
}

}  // namespace
