// The installation verifier's texts in German, English and French, and the language chosen
// from the signing application's setting.
#pragma once

#include <QString>

namespace pelmocheck {

enum class Language { English = 0, German = 1, French = 2 };

// The text of the index in the current language; "" for an index without text.
QString verifierText(int index);
// "de", "fr" or "en"; any other code leaves the language as it is (English at start).
void setLanguage(const QString& code);
Language currentLanguage();
// The language to show: the signing application's stored choice ("de", "fr", "en", or with a
// country), else the system locale's ("de_DE") when it is one of the three, else English.
QString languageFor(const QString& stored, const QString& systemLocale);
// languageFor the signing application's setting "language" (the user's, else the machine's)
// and the system locale.
QString readLanguage();

}  // namespace pelmocheck
