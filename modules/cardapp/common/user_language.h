// The language the card applications name their PINs in: the one the kernel's settings choose
// (option 2), else German; the global PIN of the cards that name it by the user's default
// language (GlobalPinName) takes that language instead of German.
// The POSIX locale variables stand for the user's default locale: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty names it.
#pragma once

#include <string>

namespace qem::cardapp {

// True when that locale's language is "de" ("de", "de_DE.UTF-8", "de_AT" ...).
bool UserLanguageIsGerman() noexcept;

// The numbers of the PIN names in the card applications' language modules (texts/deu2card.txt).
enum class PinName : unsigned {
  kGlobal = 10,
  kSignature = 11,
  kSignatureBlank = 12,  // "Signatur PIN", as the health professional cards name it
  kCard = 13,
  kCsaPassword = 14,
  kQualifiedSignature = 15,
  kEncryptionAuthentication = 16,
  kEncryptionApplication = 17,
  kEncryption = 18,
  kAuthentication = 19,
  kSignatureKey = 20,
  kSecrecyKey = 21,
  kPractice = 22,
  kPrivate = 23,
  kAuthenticationPin = 24,
  kEncryptionPin = 25,
};

// The name from "<language>2card.so" in folder (German for another or no language code);
// empty when no module holds it.
std::string PinNameText(PinName name, const std::string& language, const std::string& folder);
// The name in the card applications' language (above), from the modules beside this library;
// without them, deu2card's German (and "global PIN" for English).
std::string PinNameText(PinName name);

// The global PIN's name in the chosen language, else in the user's default language.
std::string GlobalPinName();

}  // namespace qem::cardapp
