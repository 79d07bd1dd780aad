/*
 * Fills the system lines, the runtime table and the environment values of a CSystemData.
 * collectSystemData drives the run and takes nearly every value from a small function that reads
 * one source, be it an environment variable, a text file, a profile-style file or a program's
 * version data. Most sources that are missing give an empty or fixed text instead of stopping the
 * run, so the report can still be built. The pieces share no changing state and depend on the
 * process environment and the file system alone; the order of the calls does not matter.
 */
#include "tender/tools/diagkit/system_collect.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/folders.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/profile.h"
#include "platform/os/sysinfo.h"
#include "tender/tools/diagkit/file_version.h"

namespace diagkit {

namespace fs = std::filesystem;

namespace {

// Size of the buffer for one profile value, closing zero included, so a value longer than 4095
// bytes arrives cut.
constexpr DWORD kValueLimit = 4096;

// Makes an unset variable and an empty one look alike. The null test is needed because a
// std::string must not be built from a null pointer.
std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Reads one key from an INI-style file; mimeapps.list and desktop entries both have that form. A
// missing file, section or key gives the default handed to the call, so callers need only test for
// an empty result.
std::string profileValue(const std::string& file, const char* section, const char* key) {
  std::vector<char> value(kValueLimit);
  GetPrivateProfileStringA(section, key, "", value.data(), kValueLimit, file.c_str());
  return value.data();
}

// The precision .2 fills up to two digits, and tm counts months from 0 and years from 1900, hence
// the + 1 and + 1900. Seven minutes past nine on 5 March 2024 gives "09:07:00  05.03.2024".
std::string timeAndDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d  %.2d.%.2d.%d", local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

// The folders of the XDG base directory rules, most personal first.
std::vector<std::string> configFolders() {
  std::vector<std::string> folders;
  const std::string home = envOrEmpty("HOME");
  const std::string config = envOrEmpty("XDG_CONFIG_HOME");
  folders.push_back(!config.empty() ? config : home + "/.config");
  std::string dirs = envOrEmpty("XDG_CONFIG_DIRS");
  if (dirs.empty()) dirs = "/etc/xdg";
  // Cuts the list at each colon and drops empty pieces. "/a::/b" gives "/a" (0 to 2), nothing at
  // 3, then "/b" (4 to 6); start becomes 7, past the size of 6, and the loop ends. Since end is at
  // least start, start grows in each round.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) folders.push_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// Same rules as configFolders, for the folders that hold the desktop entries. The personal folder
// must stay first, because defaultBrowserName takes the first match and a user's own entry has to
// win over the system's.
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  const std::string data = envOrEmpty("XDG_DATA_HOME");
  folders.push_back(!data.empty() ? data : envOrEmpty("HOME") + "/.local/share");
  std::string dirs = envOrEmpty("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) folders.push_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// The language table's names by language and country (LANG's part before "." and "@"), in
// German like the rest of the report.
const std::map<std::string, std::string>& languageTable() {
  // Built once, at the first call, and handed out by reference, so iterators from separate calls
  // can be compared. Some literals are split, as in "\x9F" "britannien", because a hex escape
  // swallows every hex digit after it and the b would become part of the number.
  static const std::map<std::string, std::string> table = {
      {"af_ZA", "Afrikaans"},
      {"sq_AL", "Albanisch"},
      {"ar_SA", "Arabisch (Saudi-Arabien)"},
      {"eu_ES", "Baskisch"},
      {"be_BY", "Wei\xC3\x9Frussisch"},
      {"bg_BG", "Bulgarisch"},
      {"ca_ES", "Katalanisch"},
      {"zh_TW", "Chinesisch (Taiwan)"},
      {"zh_CN", "Chinesisch (Volksrepublik China)"},
      {"hr_HR", "Kroatisch"},
      {"cs_CZ", "Tschechisch"},
      {"da_DK", "D\xC3\xA4nisch"},
      {"nl_NL", "Niederl\xC3\xA4ndisch (Niederlande)"},
      {"nl_BE", "Niederl\xC3\xA4ndisch (Belgien)"},
      {"en_US", "Englisch (USA)"},
      {"en_GB", "Englisch (Gro\xC3\x9F" "britannien)"},
      {"en_AU", "Englisch (Australien)"},
      {"en_CA", "Englisch (Kanada)"},
      {"en_NZ", "Englisch (Neuseeland)"},
      {"en_IE", "Englisch (Irland)"},
      {"en_ZA", "Englisch (S\xC3\xBC" "dafrika)"},
      {"et_EE", "Estnisch"},
      {"fi_FI", "Finnisch"},
      {"fr_FR", "Franz\xC3\xB6sisch (Standard)"},
      {"fr_BE", "Franz\xC3\xB6sisch (Belgien)"},
      {"fr_CA", "Franz\xC3\xB6sisch (Kanada)"},
      {"fr_CH", "Franz\xC3\xB6sisch (Schweiz)"},
      {"fr_LU", "Franz\xC3\xB6sisch (Luxemburg)"},
      {"de_DE", "Deutsch (Standard)"},
      {"de_CH", "Deutsch (Schweiz)"},
      {"de_AT", "Deutsch (\xC3\x96sterreich)"},
      {"de_LU", "Deutsch (Luxemburg)"},
      {"de_LI", "Deutsch (Liechtenstein)"},
      {"el_GR", "Griechisch"},
      {"he_IL", "Hebr\xC3\xA4isch"},
      {"hu_HU", "Ungarisch"},
      {"is_IS", "Isl\xC3\xA4ndisch"},
      {"it_IT", "Italienisch (Standard)"},
      {"it_CH", "Italienisch (Schweiz)"},
      {"ja_JP", "Japanisch"},
      {"ko_KR", "Koreanisch"},
      {"lv_LV", "Lettisch"},
      {"lt_LT", "Litauisch"},
      {"nb_NO", "Norwegisch (Bokm\xC3\xA5l)"},
      {"nn_NO", "Norwegisch (Nynorsk)"},
      {"pl_PL", "Polnisch"},
      {"pt_BR", "Portugiesisch (Brasilien)"},
      {"pt_PT", "Portugiesisch (Portugal)"},
      {"ro_RO", "Rum\xC3\xA4nisch"},
      {"ru_RU", "Russisch"},
      {"sk_SK", "Slowakisch"},
      {"sl_SI", "Slowenisch"},
      {"es_ES", "Spanisch (Spanien, moderne Sortierung)"},
      {"es_MX", "Spanisch (Mexiko)"},
      {"sv_SE", "Schwedisch"},
      {"sv_FI", "Schwedisch (Finnland)"},
      {"th_TH", "Thail\xC3\xA4ndisch"},
      {"tr_TR", "T\xC3\xBCrkisch"},
      {"uk_UA", "Ukrainisch"},
      {"vi_VN", "Vietnamesisch"}};
  return table;
}

}  // namespace

// Only the first PRETTY_NAME line counts. A file that cannot be opened yields no lines and so an
// empty name, which leaves the kernel release alone as the result.
std::string operatingSystemName(const std::string& osReleaseFile,
                                const std::string& kernelRelease) {
  std::ifstream in(osReleaseFile);
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    name = line.substr(12);
    // The quotes go only as a matching pair. The size test keeps a lone quote character from
    // counting as both its own opening and closing mark.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front())
      name = name.substr(1, name.size() - 2);
    break;
  }
  // The blank is set only between two parts that are both there, so the result has no stray blank
  // when either is empty.
  if (kernelRelease.empty()) return name;
  return name.empty() ? kernelRelease : name + " " + kernelRelease;
}

std::string laptopText(const std::string& powerSupplyFolder) {
  std::error_code error;
  fs::directory_iterator entries(powerSupplyFolder, error);
  if (error) return "unbekannt";
  for (const auto& entry : entries) {
    // An entry without a readable type file fails the read below and is passed over. Reading with
    // >> also drops the line feed that would make a plain comparison with "Battery" fail.
    std::ifstream type(entry.path() / "type");
    std::string word;
    if (type >> word && word == "Battery") return "ja";
  }
  return "nein";
}

// Works in two steps: the first mimeapps.list with an http entry names a desktop file, then the
// first data folder holding that file supplies the name shown. The search stops at that first file
// even when it has no Name.
std::string defaultBrowserName() {
  std::string desktopFile;
  for (const std::string& folder : configFolders()) {
    const std::string list = folder + "/mimeapps.list";
    desktopFile = profileValue(list, "Default Applications", "x-scheme-handler/http");
    if (!desktopFile.empty()) break;
  }
  // The value may list several desktop files in order of preference: "a.desktop;b.desktop;"
  // becomes "a.desktop". Without a semicolon, find gives npos and the whole value stays.
  desktopFile = desktopFile.substr(0, desktopFile.find(';'));
  // A desktop file id names a file, never a path.
  if (desktopFile.empty() || desktopFile.find('/') != std::string::npos) return {};
  for (const std::string& folder : dataFolders()) {
    const std::string entry = folder + "/applications/" + desktopFile;
    if (fs::exists(entry)) return profileValue(entry, "Desktop Entry", "Name");
  }
  return {};
}

// Cuts the encoding and the modifier off before the lookup, so "de_DE.UTF-8" and "de_DE@euro" both
// search for "de_DE". A locale that is not in the table comes back uncut: "sr_RS.UTF-8" stays
// "sr_RS.UTF-8". An empty lang is shown as "C", the locale that then applies.
std::string languageName(const std::string& lang) {
  const std::string code = lang.substr(0, lang.find_first_of(".@"));
  if (code.empty() || code == "C" || code == "POSIX")
    return "keine eingestellt (" + (lang.empty() ? std::string("C") : lang) + ")";
  const auto found = languageTable().find(code);
  return found == languageTable().end() ? lang : found->second;
}

// The order is the precedence POSIX gives these variables for messages. A variable that is set but
// empty does not end the search.
std::string messagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (std::string value = envOrEmpty(name); !value.empty()) return value;
  return {};
}

std::string temporaryFolder() {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof folder, folder);
  // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small. Both
  // cases fall back to /tmp/, since the buffer then holds no usable path. The loop after it leaves
  // a lone "/" standing, so the root folder does not turn into an empty text.
  std::string text = length > 0 && length < sizeof folder ? std::string(folder, length) : "/tmp/";
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string registryAccessText() {
  // The machine hive is a file: whether it (or, while it is missing, its folder) may be
  // written is the answer; a test value is never written into it.
  const std::string folder = platform::RootDir() + "registry";
  const std::string hive = folder + "/hklm.reg";
  std::error_code error;
  // The overload with an error code reports a hive that cannot be looked up as missing instead of
  // throwing; the folder's rights then decide.
  const bool writable = fs::exists(hive, error) ? platform::MayWrite(hive) : platform::MayWrite(folder);
  return writable ? "Zugriff m\xC3\xB6glich" : "Zugriff nicht m\xC3\xB6glich";
}

std::string toolVersion(const std::string& programPath) {
  std::string version;
  for (char c : CFileVersion(programPath).value("ProductVersion")) {
    if (c == ' ') continue;
    version += c == ',' ? '.' : c;
  }
  return version;
}

namespace {

// The installed file's line: the path, then its FileVersion in brackets; "" without the file.
std::string productLine(const std::string& path) {
  // With the error code a path that cannot be examined counts as not installed and throws nothing.
  // A folder bearing the program's name does not count either.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  return path + " [" + CFileVersion(path).value("FileVersion") + "]";
}

}  // namespace

// Folder and file name are simply joined, which is why folder must bring its closing "/". All four
// lines are assigned on each call, so a second run also empties the line of a program that has
// since gone.
void installedProducts(SystemLines& lines, const std::string& folder) {
  lines.tenMark = productLine(folder + platform::ProgramFile("tenmark.exe"));
  lines.pelmoSign = productLine(folder + platform::ProgramFile("pelmosign.exe"));
  lines.shellExtension = productLine(folder + platform::ModuleFile("pelmosign.dll"));
  lines.tokenBench = productLine(folder + platform::ProgramFile("tokenBench.exe"));
}

// Leaves data.drivers and data.readers alone; the other two analysis steps fill those.
void collectSystemData(CSystemData& data, const CollectInputs& inputs) {
  SystemLines& l = data.lines;
  l.operatingSystem = operatingSystemName("/etc/os-release", platform::KernelRelease());
  l.laptop = laptopText("/sys/class/power_supply");
  l.servicePack.clear();
  l.language = languageName(messagesLocale());
  l.toolVersion = toolVersion(inputs.programPath);
  l.registryAccess = registryAccessText();
  l.screenResolution =
      std::to_string(inputs.screenWidth) + " x " + std::to_string(inputs.screenHeight);
  l.timeAndDate = timeAndDate();
  l.defaultBrowser = defaultBrowserName();
  installedProducts(l,
                    inputs.installFolder.empty() ? platform::InstallDir() : inputs.installFolder);
  // The map's keys are the names to try, and status refers to the entry itself, so the assignment
  // changes the table. Only success is written: a name that does not load keeps the "nicht
  // vorhanden" it got from initialRuntimeTable. The module is released at once, as only its
  // presence matters.
  for (auto& [name, status] : data.runtimes) {
    if (HMODULE module = LoadLibraryA(name.c_str())) {
      status = "vorhanden";
      FreeLibrary(module);
    }
  }
  // The values go in by position and must follow the order of EnvironmentValues: path, systemRoot,
  // systemDrive, programFiles, temp, windir. All are strings, so the compiler would not notice two
  // that changed places.
  data.environment = {envOrEmpty("PATH"),        envOrEmpty("SystemRoot"),
                      envOrEmpty("SystemDrive"), envOrEmpty("ProgramFiles"),
                      temporaryFolder(),         envOrEmpty("windir")};
}

}  // namespace diagkit
