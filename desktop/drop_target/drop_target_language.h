// The drop target's language: the suite's language modules beside the program, the
// user-interface language the kernel's settings name, and Qt's translations of it.
#pragma once

#include <string>

#include <QString>

namespace qem::drop_target {

// Loads the language modules beside the program, makes the user-interface language (option 2)
// current, and installs Qt's translations of the language whose texts are shown, so Qt's own
// dialogs speak it as well. Called once, on the GUI thread, after the message pump is installed.
void ChooseDropTargetLanguage();

// The three-letter code of the language whose texts are shown ("deu", "eng").
std::string DropTargetLanguageCode();

// Text `number` of the current language module ("" when no module has it).
std::string DropTargetText(unsigned number);
QString DropTargetQText(unsigned number);

}  // namespace qem::drop_target
