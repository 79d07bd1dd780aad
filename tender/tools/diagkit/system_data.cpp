/*
 * Lays the collected data out as the report text and supplies the starting state of the runtime
 * table. buildReport goes through the sections in a fixed order and appends to one string by way
 * of the small helpers, which hold the column widths and line ends. It only reads the data, so a
 * step that has not run leaves its heading with empty values or no entries below it.
 */
#include "tender/tools/diagkit/system_data.h"

#include <string_view>

namespace diagkit {

namespace {

constexpr char kLineEnd[] = "\r\n";
// The program search path's separator here (";" on Windows).
constexpr char kPathSeparator = ':';
// The round brackets matter: with braces the 74 would be taken as a character and the string would
// be "J-".
const std::string kRule(74, '-');

// Characters, not bytes: the labels' umlauts take two bytes in UTF-8.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the two bytes C3
  // B6 of an "ö" count once.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Fills up with blanks on the right and never cuts; a label longer than width stays whole.
// "Bildschirmauflösung" has 19 characters in 20 bytes and gets 6 blanks for width 25; counting
// bytes would leave its column one short.
std::string padded(std::string_view label, std::size_t width) {
  std::string text(label);
  for (std::size_t n = characters(label); n < width; ++n) text += ' ';
  return text;
}

void heading(std::string& out, std::string_view title) {
  out += kRule + kLineEnd;
  out += title;
  out += kLineEnd;
  out += kRule + kLineEnd + kLineEnd;
}

void systemLine(std::string& out, std::string_view label, std::size_t width, const std::string& value) {
  out += padded(label, width) + "\t: " + value + kLineEnd;
}

// The comparison is exact, so kind must match the text the reader step stores in interfaceText,
// letter for letter. An entry with some other text shows up in neither reader list.
void readers(std::string& out, const std::vector<ReaderEntry>& entries, std::string_view kind) {
  for (const ReaderEntry& r : entries) {
    if (r.interfaceText != kind) continue;
    out += "Hersteller\t: " + r.maker + kLineEnd;
    out += "Leser-Typ\t: " + r.readerType + kLineEnd;
    out += "Version   \t: " + r.version + kLineEnd;
    out += "Interface \t: " + r.interfaceText + kLineEnd;
    out += "Karte     \t: " + r.card + kLineEnd + kLineEnd;
  }
}

void environmentLine(std::string& out, std::string_view label, const std::string& value) {
  out += padded(label, 20) + " : " + value + kLineEnd;
}

}  // namespace

// The order of the names here has no effect, since the map sorts them: "mfc42.dll" stands last but
// is printed before "msvcirt.dll". collectSystemData uses the keys as the names of the libraries
// to load.
std::map<std::string, std::string> initialRuntimeTable() {
  std::map<std::string, std::string> table;
  for (const char* name : {"addinsupport.dll", "ctrsct_01_32.dll", "msvcirt.dll", "msvcp60.dll",
                           "msvcr70.dll", "msvcrt.dll", "qt-mt312.dll", "qt-mt333.dll", "mfc42.dll"})
    table[name] = "nicht vorhanden";
  return table;
}

std::string buildReport(const CSystemData& data, bool morvaneEdition) {
  const SystemLines& l = data.lines;
  std::string out;
  heading(out, "Betriebssystem-Informationen");
  systemLine(out, "Betriebssystem", 25, l.operatingSystem);
  systemLine(out, "Servicepack", 25, l.servicePack);
  systemLine(out, "Laptop", 25, l.laptop);
  systemLine(out, "Sprache", 25, l.language);
  systemLine(out, "Uhrzeit und Datum", 25, l.timeAndDate);
  systemLine(out, "Bildschirmaufl\xC3\xB6sung", 25, l.screenResolution);
  systemLine(out, "Internet-Explorer Version", 25, l.browserVersion);
  systemLine(out, "Standard-Browser", 25, l.defaultBrowser);
  systemLine(out, "Admin-Zugriff auf Registry", 26, l.registryAccess);
  systemLine(out, "ten-mark", 25, l.tenMark);
  systemLine(out, "pelmo-sign", 26, l.pelmoSign);
  if (morvaneEdition) systemLine(out, "Taveno easy shell ext.", 26, l.shellExtension);
  else systemLine(out, "pelmo-sign shell ext.", 25, l.shellExtension);
  systemLine(out, "tokenBench", 25, l.tokenBench);
  systemLine(out, "DiagKit-Version", 25, l.toolVersion);
  out += kLineEnd;

  heading(out, morvaneEdition ? "von Morvane unterst\xC3\xBCtzte Kartenleser"
                              : "von pelmoware unterst\xC3\xBCtzte Kartenleser");
  readers(out, data.readers, "CTAPI-Kartenleser");
  heading(out, "weitere im System vorhandene Kartenleser");
  readers(out, data.readers, "PCSC-Kartenleser");

  heading(out, "Treiber CT-API-Informationen");
  for (const DriverEntry& d : data.drivers) {
    out += "Hersteller      \t: " + d.maker + kLineEnd;
    out += "DLL-Beschreibung\t: " + d.description + kLineEnd;
    out += "DLL-Name        \t: " + d.fileName + kLineEnd;
    out += "DLL-Version     \t: " + d.version + kLineEnd + kLineEnd;
  }

  heading(out, "Dll-Abh\xC3\xA4ngigkeiten (Runtimes) ");
  for (const auto& [name, status] : data.runtimes) out += padded(name, 16) + " : " + status + kLineEnd;
  out += kLineEnd;

  heading(out, "Environment-Variablen ");
  const EnvironmentValues& e = data.environment;
  // Remembers whether a piece of the path was printed, so that the section keeps its "Path" line
  // even without one. "/bin::/usr/bin" gives two lines; for ":" both pieces are empty, and the
  // line after the loop prints the raw value instead.
  bool anyPathEntry = false;
  for (std::size_t start = 0; start <= e.path.size();) {
    std::size_t end = e.path.find(kPathSeparator, start);
    if (end == std::string::npos) end = e.path.size();
    if (end > start) {
      environmentLine(out, "Path", e.path.substr(start, end - start));
      anyPathEntry = true;
    }
    start = end + 1;
  }
  if (!anyPathEntry) environmentLine(out, "Path", e.path);
  environmentLine(out, "Systemverzeichnis", e.systemRoot);
  environmentLine(out, "Systemlaufwerk", e.systemDrive);
  environmentLine(out, "Programmverzeichnis", e.programFiles);
  environmentLine(out, "Temp-Verzeichnis", e.temp);
  environmentLine(out, "Windowsverzeichnis", e.windir);
  out += kLineEnd;

  heading(out, "Karten-Informationen");
  // Goes through the readers of both kinds again, this time only those with a card.
  for (const ReaderEntry& r : data.readers) {
    if (r.card.empty()) continue;
    out += r.maker + " --> " + r.interfaceText + kLineEnd;
    // cardText already ends with a line end of its own, so the one added here makes the blank line
    // between two cards.
    out += r.cardText + kLineEnd;
  }
  return out;
}

}  // namespace diagkit
