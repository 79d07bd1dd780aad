// ShowKernelVersion: shows the installed kernel's version, build and certification.
#include <QApplication>

#include "desktop/version_dialog/version_dialog.h"
#include "desktop/version_dialog/version_info.h"
#include "platform/ui/qt/qt_messages.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  QApplication application(argc, argv);
  const auto language = InterfaceLanguage();
  CqemKernelVersionInfo info;
  info.Read(language);
  CqemVersionDialog dialog(info, language);
  dialog.exec();
  return 0;
}
