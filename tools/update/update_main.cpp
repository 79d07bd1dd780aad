// qemUpdTool: checks for, fetches, verifies and starts an update of the signature components.
#include "tools/update/update_app.h"
#include "tools/update/update_dialogs.h"
#include "platform/os/process.h"
#include "platform/ui/qt/qt_messages.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  int code = update::kExitNoPackage;
  {
    CqemUpdQtWindows windows(argc, argv);
    CqemUpdToolApp app;
    code =
        app.Run(argc, argv, windows, [&windows](CqemUpdToolApp& a) { windows.RunMainDialog(a); });
  }
  // The whole code through the platform's exit channel; a shell sees its low 8 bits (255 for -1).
  ExitProcess(static_cast<UINT>(code));
}
