// qemTray: the tray's local server, a QApplication on its single-threaded apartment thread.
#include <QApplication>

#include "desktop/server_support/display.h"
#include "desktop/server_support/server_switches.h"
#include "desktop/tray_server/tray_server.h"
#include "platform/automation/apartment.h"
#include "platform/ui/qt/message_pump.h"

// Prepares Qt and a COM apartment on the main thread, then hands the joined command line to Run,
// whose result becomes the exit code.
int main(int argc, char** argv) {
  qem::desktop::PreferOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  // Without this, closing the last visible window would end the event loop and with it the server.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int exitCode = CqemTrayExeModule::Run(qem::desktop::JoinArguments(argc, argv));
  CoUninitialize();
  return exitCode;
}
