// The user's default language from the POSIX locale variables (user_language.h).
#include "modules/cardapp/common/user_language.h"

#include <cstdlib>
#include <string_view>

namespace qem::cardapp {

bool UserLanguageIsGerman() noexcept {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string_view locale(value);
    return locale.substr(0, 2) == "de" &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
  }
  return false;
}

const char* GlobalPinName() noexcept {
  return UserLanguageIsGerman() ? "globale PIN" : "global PIN";
}

}  // namespace qem::cardapp
