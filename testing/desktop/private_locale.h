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

}  // namespace qem::testing
