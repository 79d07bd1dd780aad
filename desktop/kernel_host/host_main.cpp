// qemSEMx: the kernel host program, a QApplication whose thread runs the kernel and its dialogs.
#include <QApplication>

#include "desktop/kernel_host/kernel_host.h"
#include "desktop/server_support/display.h"
#include "desktop/server_support/server_switches.h"
#include "platform/ui/qt/message_pump.h"

int main(int argc, char** argv) {
  qem::desktop::PreferOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  // The kernel's dialogs are its only windows: closing the last one must not end the host.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  CqemSEMx host;
  host.Run(qem::desktop::JoinArguments(argc, argv));
}
