// The user's default language from the POSIX locale variables, and the PIN names in the card
// applications' language (user_language.h).
#include "modules/cardapp/common/user_language.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "platform/os/ascii_case.h"
#include "platform/suite/lang/language_module.h"

namespace qem::cardapp {
namespace {

constexpr DWORD kOptionLanguage = 2;

// The language the kernel's settings choose in small letters, or "".
std::string ChosenLanguage() {
  CqemString code;
  std::string language;
  if (CqemSucceeded(CqemGetOptionsClient().GetString(kOptionLanguage, code)) && code.GetText())
    language.assign(code.GetText(), code.GetLength());
  language = platform::LowerAsciiText(language);
  return language;
}

// The names the card applications give where their language modules are not beside them (a
// module copied alone): deu2card's word for word, and the global PIN's English one.
struct BuiltInName {
  PinName name;
  const char* text;
};
constexpr BuiltInName kBuiltIn[] = {
    {PinName::kGlobal, "globale PIN"},
    {PinName::kSignature, "Signatur-PIN"},
    {PinName::kSignatureBlank, "Signatur PIN"},
    {PinName::kCard, "Karten-PIN"},
    {PinName::kCsaPassword, "PIN (CSA-Passwort)"},
    {PinName::kQualifiedSignature, "PIN f\xC3\xBCr qualifizierte elektronische Signatur"},
    {PinName::kEncryptionAuthentication,
     "PIN f\xC3\xBCr Verschl\xC3\xBCsselung und Authentisierung"},
    {PinName::kEncryptionApplication, "PIN f\xC3\xBCr Verschl\xC3\xBCsselung und Anwendung"},
    {PinName::kEncryption, "PIN f\xC3\xBCr Verschl\xC3\xBCsselung"},
    {PinName::kAuthentication, "PIN f\xC3\xBCr Authentisierung"},
    {PinName::kSignatureKey, "PIN f\xC3\xBCr Signaturschl\xC3\xBCssel"},
    {PinName::kSecrecyKey, "PIN f\xC3\xBCr Geheimhaltungsschl\xC3\xBCssel"},
    {PinName::kPractice, "Praxis PIN"},
    {PinName::kPrivate, "Privat PIN"},
    {PinName::kAuthenticationPin, "Authentisierungs-PIN"},
    {PinName::kEncryptionPin, "Verschl\xC3\xBCsselungs-PIN"},
};
constexpr const char* kGlobalEnglish = "global PIN";

std::string OwnFolder() {
  return platform::LibraryFolderOf(reinterpret_cast<const void*>(&OwnFolder));
}

std::string NameIn(PinName name, const std::string& language) {
  const std::string text = PinNameText(name, language, OwnFolder());
  if (!text.empty()) return text;
  if (name == PinName::kGlobal && language == "eng") return kGlobalEnglish;
  for (const BuiltInName& entry : kBuiltIn)
    if (entry.name == name) return entry.text;
  return {};
}

}  // namespace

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

std::string PinNameText(PinName name, const std::string& language, const std::string& folder) {
  const platform::LanguageModule texts(folder, language, "2card");
  return texts.Text(static_cast<UINT>(name));
}

std::string PinNameText(PinName name) { return NameIn(name, ChosenLanguage()); }

std::string GlobalPinName() {
  std::string language = ChosenLanguage();
  if (language.empty()) language = UserLanguageIsGerman() ? "deu" : "eng";
  return NameIn(PinName::kGlobal, language);
}

}  // namespace qem::cardapp
