// The locale's language from the environment, as the C library's message catalogues choose it.
#include "desktop/server_support/server_language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qem::desktop {

bool ThreadLocaleIsGerman() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale || std::strncmp(locale, "de", 2) != 0) return false;
  return locale[2] == '\0' || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

}  // namespace qem::desktop
