// kavr_terminate: the user's window for ending the running signature environment.
#include <QApplication>
#include <QIcon>

#include "platform/ui/qt/qt_messages.h"
#include "tender/tools/kavr/progress_dialog.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  QApplication application(argc, argv);
  kavr::ProgressDialog dialog;
  dialog.setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + "/zyl.png"));
  dialog.setWindowTitle(QStringLiteral("KAVR Terminate"));
  dialog.show();
  return QApplication::exec();
}
