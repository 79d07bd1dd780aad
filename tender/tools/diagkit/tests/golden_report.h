// The report the whole analysis gives over both kinds of reader, each holding a card (the test
// CT-API driver under a maker's name, a vpcd reader of a private pcscd with the card simulator),
// one entry per line; the lines this machine decides come in as values.
#pragma once

#include <string>
#include <vector>

namespace diagkit_test {

// TCOS 2.0 Release 3: the card library reads its serial data (the SignTrust issuer).
inline const std::string kGoldenTcosAtr(
    "\x3B\xBA\x96\x00\x81\x31\x86\x5D\x00\x64\x05\x60\x02\x03\x31\x80\x90\x00\x66", 19);

inline std::vector<std::string> reportLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));  // what follows the last CR LF (empty when it ends so)
  return lines;
}

inline const std::string kRule(74, '-');

// The expected report, one entry per line; the lines this machine decides come in as values.
inline std::vector<std::string> goldenReport(const std::string& kOs, const std::string& kLaptop,
                                      const std::string& kTime, const std::string& kScreen,
                                      const std::string& kRegistry,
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
      "Sprache                  \t: Deutsch (Standard)",
      "Uhrzeit und Datum        \t: " + kTime,
      "Bildschirmaufl\xC3\xB6"
      "sung      \t: " + kScreen,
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
      "Programmverzeichnis  : /opt/qem",
      "Temp-Verzeichnis     : /tmp",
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

// The time line's place holder in the expected report, and the pattern its line must match.
inline const std::string kTimeMark = "<time>";
inline constexpr const char* kTimePattern =
    "Uhrzeit und Datum        \t: \\d\\d:\\d\\d:\\d\\d  \\d\\d\\.\\d\\d\\.\\d{4}";

}  // namespace diagkit_test
