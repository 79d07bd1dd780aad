// The card-OS modules' texts from the suite's language modules.
#include "modules/cardos/card_os_texts.h"

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "platform/suite/lang/language_module.h"

namespace qem::cardos {
namespace {

constexpr DWORD kOptionLanguage = 2;
constexpr UINT kTextNotBlocked = 10300;

// Yields an empty text when the option cannot be read or holds no text; the null check matters
// because std::string must not be built from a null pointer.
std::string ChosenLanguage() {
  CqemString code;
  if (CqemSucceeded(CqemGetOptionsClient().GetString(kOptionLanguage, code)) && code.GetText())
    return std::string(code.GetText(), code.GetLength());
  return {};
}

}  // namespace

std::string CardOsText(UINT id, const char* builtIn) {
  // Built anew on each call, so the language option is read each time. The address of this
  // function locates the module's own folder.
  const platform::LanguageModule texts(
      platform::LibraryFolderOf(reinterpret_cast<const void*>(&CardOsText)), ChosenLanguage(),
      "SEMk");
  std::string text = texts.Text(id);
  return text.empty() ? builtIn : text;
}

std::string NotBlockedText() {
  return CardOsText(kTextNotBlocked,
                    "PIN konnte nicht gesetzt werden, da sie noch nicht blockiert ist");
}

}  // namespace qem::cardos
