#include "testing/desktop/private_locale.h"

#include <stdlib.h>

#include <filesystem>

#include "testing/command.h"

namespace qem::testing {

std::string PrivateLocale(const std::string& name, const std::string& folder) {
  const std::string listed = RunCommand({"locale", "-a"}).output;
  std::string compact = name;  // "de_DE.UTF-8" is listed as "de_DE.utf8"
  const auto dot = compact.find('.');
  if (dot != std::string::npos) compact = compact.substr(0, dot) + ".utf8";
  if (listed.find(compact + "\n") != std::string::npos) return "system";
  std::filesystem::create_directories(folder);
  RunCommand(
      {"localedef", "-i", name.substr(0, name.find('.')), "-f", "UTF-8", folder + "/" + name});
  return std::filesystem::exists(folder + "/" + name) ? folder : std::string();
}

void UseLocaleForPrograms(const std::string& name, const std::string& locales) {
  setenv("LANG", name.c_str(), 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANGUAGE");
  if (!locales.empty() && locales != "system")
    setenv("LOCPATH", locales.c_str(), 1);
  else
    unsetenv("LOCPATH");
}

}  // namespace qem::testing
