// Qt's translations from Qt's translations folder (Debian: qt6-translations-l10n).
#include "platform/ui/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTranslator>

namespace platform::ui {

bool LoadQtTranslations(const std::string& language) {
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  static QPointer<QTranslator> installed;  // owned by the application
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  const QString code = QString::fromStdString(language).section('_', 0, 0).toLower();
  // Three letters are ISO 639-2 ("deu"); QLocale takes both forms by its language.
  const QLocale::Language chosen = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
  if (code.isEmpty() || chosen == QLocale::AnyLanguage || chosen == QLocale::C) return false;
  auto* translator = new QTranslator(app);
  if (!translator->load(QLocale(chosen), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace platform::ui
