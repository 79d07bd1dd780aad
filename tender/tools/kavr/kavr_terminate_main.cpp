// kavr_terminate: the user's window for ending the running signature environment.
#include <QApplication>
#include <QIcon>

#include "tender/tools/kavr/progress_dialog.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kavr::ProgressDialog dialog;
  dialog.setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + "/zyl.png"));
  dialog.setWindowTitle(QStringLiteral("KAVR Terminate"));
  dialog.show();
  return QApplication::exec();
}
