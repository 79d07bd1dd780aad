// The language of the thread locale, as far as the desktop servers' two-language texts need it.
#pragma once

namespace qem::desktop {

// True when the locale's primary language is German: LC_ALL, else LC_MESSAGES, else LANG
// begins with "de" followed by nothing, "_", "." or "@".
bool ThreadLocaleIsGerman();

}  // namespace qem::desktop
