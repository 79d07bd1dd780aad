// A locale for the programs a test starts, such as "de_DE.UTF-8", whether the machine has it or
// not.
#pragma once

#include <string>

namespace qem::testing {

// "system" when the machine has the locale; else the folder, into which localedef made it (the
// programs find it by LOCPATH naming that folder); "" when neither.
std::string PrivateLocale(const std::string& name, const std::string& folder);

// Sets LANG to the locale for the programs started next (LC_ALL, LC_MESSAGES and LANGUAGE
// unset, LOCPATH set or unset as `locales`, PrivateLocale's answer, says).
void UseLocaleForPrograms(const std::string& name, const std::string& locales);

// The test process's own locale set to `name` (LC_ALL, as every Qt program's
// setlocale(LC_ALL, "") sets it) for the object's life, made in a private folder when the
// machine lacks it; the old locale and LOCPATH come back at the end. For code that runs inside
// its caller's process (the connector, pdfsealer, the libraries).
class ProcessLocale final {
 public:
  explicit ProcessLocale(const std::string& name);
  ~ProcessLocale();
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;

  // False when neither the machine nor localedef could give the locale.
  bool Active() const { return m_active; }

 private:
  std::string m_oldLocale;
  std::string m_oldLocpath;
  bool m_hadLocpath = false;
  std::string m_folder;
  bool m_active = false;
};

}  // namespace qem::testing
