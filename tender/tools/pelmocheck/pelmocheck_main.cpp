// pelmocheck: checks the signatures of an installation's program files against the maker's
// certificate; "-s" runs silently and ends with the status (0, 6 or 7) unless told otherwise.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/os/fault.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/qt_messages.h"
#include "platform/ui/qt/qt_translations.h"
#include "tender/tools/pelmocheck/check_dialog.h"
#include "tender/tools/pelmocheck/verifier_texts.h"

namespace pelmocheck {

// "-x", or "/x" as Windows writes switches; "/x" that names a path or holds a further "/" is an
// absolute Linux path, not a switch.
bool isSwitch(const QString& argument) {
  if (argument.startsWith(QLatin1Char('-'))) return true;
  return argument.startsWith(QLatin1Char('/')) && !argument.mid(1).contains(QLatin1Char('/')) &&
         !QFileInfo::exists(argument);
}

}  // namespace pelmocheck

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  try {
    bool silent = false;
    QString folder;
    for (int i = 1; i < argc; ++i) {
      const QString argument = QString::fromLocal8Bit(argv[i]);
      if (pelmocheck::isSwitch(argument)) {
        if (argument.mid(1).toLower() == QLatin1String("s")) silent = true;
      } else {
        folder = argument;
      }
    }
    if (folder.isEmpty()) folder = QDir::currentPath();
    if (silent) {
      // An unattended run shows nothing and ends with its status: 0 all correct, 6 or 7.
      QCoreApplication application(argc, argv);
      pelmocheck::setLanguage(pelmocheck::readLanguage());
      pelmocheck::PelmowareVerificator verificator;
      verificator.check(QDir(folder));
      return verificator.status() == pelmocheck::kStatusOk ? 0 : verificator.status();
    }
    QApplication application(argc, argv);
    // Dialog scripts reach its dialogs as in every program of the suite; the tool itself needs no
    // platform queue, so it runs on without one.
    static_cast<void>(platform::ui::InstallQtMessagePump());
    const QString language = pelmocheck::readLanguage();
    pelmocheck::setLanguage(language);
    // Qt's own texts (standard buttons) in the same language.
    static_cast<void>(platform::ui::LoadQtTranslations(language.toStdString()));
    pelmocheck::CheckDialog dialog(folder);
    dialog.check(QDir(folder));
    dialog.showResults();
    QObject::connect(&dialog, &QDialog::finished, &application, &QCoreApplication::quit);
    dialog.show();
    return application.exec();
  } catch (...) {
    platform::NoteCaught("pelmocheck");
    return 7;
  }
}
