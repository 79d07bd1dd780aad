/*
 * Finds or builds a locale and points child programs or the test process itself at it.
 * PrivateLocale asks the machine first and runs localedef only when the locale is not listed; its
 * answer decides whether LOCPATH gets set. ProcessLocale changes the environment and C locale of
 * the whole process, so objects whose lives overlap must end in reverse order.
 */
#include "testing/desktop/private_locale.h"

#include <clocale>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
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
  // localedef's exit code is not consulted; whether the locale exists in the folder decides the
  // answer.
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

ProcessLocale::ProcessLocale(const std::string& name) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the string that `old` points to.
  m_oldLocale = old ? old : "C";
  const char* locpath = getenv("LOCPATH");
  m_hadLocpath = locpath != nullptr;
  if (locpath) m_oldLocpath = locpath;
  static std::atomic<int> count{0};
  const auto folder = std::filesystem::temp_directory_path() /
                      ("qem-locale-" + std::to_string(getpid()) + "-" + std::to_string(count++));
  const std::string made = PrivateLocale(name, folder.string());
  // Kept for an empty answer too: PrivateLocale makes the folder before localedef runs, so the
  // destructor has something to remove even after a failure.
  if (made != "system") m_folder = folder.string();
  if (!made.empty() && made != "system") setenv("LOCPATH", made.c_str(), 1);
  // glibc reads LOCPATH at each setlocale call.
  m_active = !made.empty() && std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

ProcessLocale::~ProcessLocale() {
  std::setlocale(LC_ALL, m_oldLocale.c_str());
  if (m_hadLocpath)
    setenv("LOCPATH", m_oldLocpath.c_str(), 1);
  else
    unsetenv("LOCPATH");
  std::error_code ignored;
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace qem::testing
