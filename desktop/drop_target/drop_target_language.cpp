// The drop target's texts from the language modules, and Qt's translations to match them.
#include "desktop/drop_target/drop_target_language.h"

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "platform/ui/qt/qt_translations.h"

namespace qem::drop_target {

namespace {

CqemLanguageDlls& Languages() {
  static CqemLanguageDlls languages;
  return languages;
}

}  // namespace

void ChooseDropTargetLanguage() {
  CqemLanguageDlls& languages = Languages();
  static_cast<void>(languages.LoadAll(nullptr));
  CqemString code;
  if (CqemSucceeded(CqemGetOptionsClient().GetString(2, code)) && !code.IsEmpty())
    static_cast<void>(languages.SelectLanguage(std::string(code.GetText(), code.GetLength()).c_str()));
  // Qt's dialogs follow the texts shown, not the locale: the module that is current now.
  const std::string shown = DropTargetLanguageCode();
  if (!shown.empty()) static_cast<void>(platform::ui::LoadQtTranslations(shown));
}

std::string DropTargetLanguageCode() {
  CqemString shown;
  if (!CqemSucceeded(Languages().GetText(0, FALSE, shown)) || shown.IsEmpty()) return {};
  return std::string(shown.GetText(), shown.GetLength());
}

std::string DropTargetText(unsigned number) {
  CqemString text;
  if (!CqemSucceeded(Languages().FindText(number, text)) || text.IsEmpty()) return {};
  return std::string(text.GetText(), text.GetLength());
}

QString DropTargetQText(unsigned number) { return QString::fromStdString(DropTargetText(number)); }

}  // namespace qem::drop_target
