// Whether the user's default language is German, as the card applications choose between the
// German and the English name of a PIN. The POSIX locale variables stand for the user's
// default locale: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty names it.
#pragma once

namespace qem::cardapp {

// True when that locale's language is "de" ("de", "de_DE.UTF-8", "de_AT" ...).
bool UserLanguageIsGerman() noexcept;

// "globale PIN" under a German locale, else "global PIN".
const char* GlobalPinName() noexcept;

}  // namespace qem::cardapp
