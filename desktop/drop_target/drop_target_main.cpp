// qemDropTarget: a window and a notification icon that hand one dropped file to the shell
// handler's commands.
#include <QApplication>

#include "desktop/drop_target/drop_target_dlg.h"
#include "desktop/drop_target/drop_target_language.h"
#include "desktop/drop_target/drop_target_texts.h"
#include "desktop/drop_target/shell_handler_binding.h"
#include "platform/os/library.h"
#include "platform/ui/qt/message_pump.h"

namespace {

std::string OwnFolder() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
  std::string text(path, length);
  return text.substr(0, text.find_last_of('/') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (!platform::ui::InstallQtMessagePump()) return 1;
  qem::drop_target::ChooseDropTargetLanguage();
  CqemShellHandlerBinding handler;
  if (!handler.Load(OwnFolder())) DropTargetMessage(qem::drop_target::DropTargetText(qem::drop_target::kTextNoHandler).c_str());
  // The handler's menu and messages in the drop target's own language.
  handler.SetLanguage(qem::drop_target::DropTargetLanguageCode());
  CqemDropTargetDlg dialog(handler);
  dialog.showMinimized();
  dialog.exec();
  return 0;
}
