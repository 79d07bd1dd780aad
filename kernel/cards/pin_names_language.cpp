// Registered PIN names renamed into a newly chosen language (pin_names_language.h).
#include "kernel/cards/pin_names_language.h"

#include <memory>
#include <vector>

#include "kernel/cards/card_layer.h"
#include "platform/os/ascii_case.h"
#include "platform/suite/lang/language_module.h"

namespace {

// The card applications' PIN names are texts 10 and on of their language modules; a few
// numbers beyond their last leave room for names added later.
constexpr UINT kFirstPinName = 10;
constexpr UINT kLastPinName = 49;

}  // namespace

int CqemPinNamesFollowLanguage(CqemCardLayer& cards, const std::string& folder,
                               const std::string& language) {
  const std::string code = platform::LowerAsciiText(language);
  const platform::LanguageModule german(folder, "deu", "2card");
  const platform::LanguageModule english(folder, "eng", "2card");
  const platform::LanguageModule chosen(folder, code, "2card");
  if (!german.Loaded() || !chosen.Loaded()) return 0;
  int renamed = 0;
  for (const std::shared_ptr<CqemCardEntry>& card : cards.Cards()) {
    for (DWORD i = 0; card && i < card->m_pins.GetCount(); ++i) {
      CqemPinEntry* pin = card->m_pins.GetAt(i);
      if (!pin || pin->m_strDisplayName.IsEmpty()) continue;
      const std::string name(pin->m_strDisplayName.GetText(), pin->m_strDisplayName.GetLength());
      for (UINT id = kFirstPinName; id <= kLastPinName; ++id) {
        if (name != german.Text(id) && (!english.Loaded() || name != english.Text(id))) continue;
        const std::string wanted = chosen.Text(id);
        if (!wanted.empty() && wanted != name) {
          pin->m_strDisplayName.SetText(wanted.c_str());
          ++renamed;
        }
        break;
      }
    }
  }
  return renamed;
}
