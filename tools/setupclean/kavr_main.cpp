// KAVR: the set-up's step runner and the administrator's clean-up tool.
#include "platform/ui/qt/qt_messages.h"
#include "tools/setupclean/kavr_app.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  setupclean::CKAVRApp app;
  return app.Run(argc, argv);
}
