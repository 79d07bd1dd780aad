// Qt's own translations (qtbase: the buttons and labels of Qt's file, print and message dialogs)
// for the language a program shows.
#pragma once

#include <string>

#include "platform/os/export.h"

namespace platform::ui {

// Installs Qt's translation of the language in place of the one installed before: an ISO 639
// code of two letters ("de") or of three ("deu", as the suite's language option and language
// modules name it), or a locale name ("de_DE"). false when Qt has no translation for it: Qt's
// dialogs then read English, Qt's own language. Needs a QCoreApplication; called
// on its thread.
QEM_PLATFORM_API bool LoadQtTranslations(const std::string& language);

}  // namespace platform::ui
