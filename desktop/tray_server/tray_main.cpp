// qemTray: the tray's local server, a QApplication on its single-threaded apartment thread.
#include <QApplication>

#include <cstdlib>

#include "desktop/server_support/server_switches.h"
#include "desktop/tray_server/tray_server.h"
#include "platform/automation/apartment.h"
#include "platform/ui/qt/message_pump.h"

int main(int argc, char** argv) {
  // Without a display the tray works headless.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int exitCode = CqemTrayExeModule::Run(qem::desktop::JoinArguments(argc, argv));
  CoUninitialize();
  return exitCode;
}
