// qemView: the document viewer. Its exit code is the whole 32-bit code its callers read.
#include <QApplication>
#include <QFontDatabase>

#include <string>
#include <thread>
#include <vector>

#include "core/base/guard.h"
#include "platform/os/process.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/termination_quit.h"
#include "viewer/app/options_warm_up.h"
#include "viewer/app/view_app.h"
#include "viewer/ui/viewer_ids.h"

int main(int argc, char** argv) {
  // The options server starts while Qt does: the first thing the start waits for is an option.
  CQemOptionsWarmUp optionsWarmUp;
  QApplication application(argc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  platform::ui::QuitOnTermination();  // SIGTERM ends through the loop: working folders go
  // The font database is filled (fontconfig's configuration and font list) while the start
  // reads its options and builds the frame; its functions are thread-safe, and the first widget
  // that needs a font waits for it. Joined before anything may end the application.
  std::thread fontDatabase([] { static_cast<void>(QFontDatabase::families()); });
  const std::vector<std::string> arguments(argv, argv + argc);
  int code = 0;
  try {
    CQemViewApp app;
    app.SetOptionsWarmUp(&optionsWarmUp);
    const BOOL started = app.InitInstance(arguments);
    optionsWarmUp.Release();  // also when the start ended before it read the options
    fontDatabase.join();
    const int loop = started ? QApplication::exec() : 0;
    code = app.ExitInstance(loop);
  } catch (...) {
    if (fontDatabase.joinable()) fontDatabase.join();
    // A caller reading the code must not take a failed start for a shown document.
    code = static_cast<int>(qem::Caught("qemView", qem::viewer::kExitNotShown));
  }
  ExitProcess(static_cast<UINT>(code));
}
