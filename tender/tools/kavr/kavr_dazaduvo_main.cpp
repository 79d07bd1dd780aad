// kavr_dazaduvo: the user's choice of the soft token's PKCS#12 file, and the restart of the
// signature environment that makes it count.
#include <QApplication>

#include "platform/ui/qt/qt_messages.h"
#include "platform/ui/qt/qt_translations.h"
#include "tender/tools/kavr/configurator_run.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  QApplication application(argc, argv);
  // The tool speaks German: Qt's file chooser inside its dialog too.
  static_cast<void>(platform::ui::LoadQtTranslations("deu"));
  return kavr::runConfigurator();
}
