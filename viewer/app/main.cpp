// qemView: the document viewer. Its exit code is the whole 32-bit code its callers read.
#include <QApplication>

#include <string>
#include <vector>

#include "platform/os/process.h"
#include "platform/ui/qt/message_pump.h"
#include "viewer/app/view_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  const std::vector<std::string> arguments(argv, argv + argc);
  int code = 0;
  {
    CQemViewApp app;
    const int loop = app.InitInstance(arguments) ? QApplication::exec() : 0;
    code = app.ExitInstance(loop);
  }
  ExitProcess(static_cast<UINT>(code));
}
