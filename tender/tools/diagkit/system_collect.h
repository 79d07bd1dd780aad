// The support tool's second step: the system lines, the runtime table and the environment, from
// the Linux sources that stand for the Windows ones (os-release and the kernel release, the power
// supplies, the desktop's default browser, LANG, the machine hive's access rights).
#pragma once

#include <string>

#include "tender/tools/diagkit/system_data.h"

namespace diagkit {

struct CollectInputs {
  int screenWidth = 0;  // right and bottom edge of the first screen, from the dialog
  int screenHeight = 0;
  std::string programPath;    // the tool's own file, for its version
  std::string installFolder;  // where the suite's programs lie; "" for platform::InstallDir()
};

void collectSystemData(CSystemData& data, const CollectInputs& inputs);

// The pieces, each with its source named so that tests can give their own.
// PRETTY_NAME of the os-release file and the kernel release, joined by a blank.
std::string operatingSystemName(const std::string& osReleaseFile, const std::string& kernelRelease);
// "ja" with a battery among the power supplies, "nein" without, "unbekannt" when unreadable.
std::string laptopText(const std::string& powerSupplyFolder);
// The Name of the desktop entry that mimeapps.list makes the default for http links; "".
std::string defaultBrowserName();
// The German name of the locale's language and country as the language table has it ("de_DE.UTF-8":
// "Deutsch (Standard)"); for the C or POSIX locale, or none, that no language is set, with the
// locale's name ("keine eingestellt (C.UTF-8)"); any other locale by its name as it stands.
std::string languageName(const std::string& lang);
// The locale whose language the programs speak: LC_ALL, else LC_MESSAGES, else LANG (the first
// one set and not empty); "" when none is.
std::string messagesLocale();
// The platform's temporary folder ($TMPDIR, else /tmp) without its closing '/'.
std::string temporaryFolder();
// "Zugriff möglich" when the machine hive may be written by this user; nothing is written.
std::string registryAccessText();
// ProductVersion without blanks and with "," turned into ".".
std::string toolVersion(const std::string& programPath);
// The ten-mark, pelmo-sign, shell-extension and tokenBench lines from the installed files in
// folder (ending in "/"): each the file's path, " [", its FileVersion and "]"; a line stays
// empty while its file is missing.
void installedProducts(SystemLines& lines, const std::string& folder);

}  // namespace diagkit
