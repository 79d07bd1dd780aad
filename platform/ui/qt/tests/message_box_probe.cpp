// Probe program: MessageBoxA as a program shows it, answered by the script in QEM_DIALOG_SCRIPT.
//
//   message_box_probe [--qt] <caption>   prints the answer to a yes/no box, then the number of
//                                        script failures; --qt shows it with a QApplication on
//                                        the offscreen platform and the message pump installed.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/message_pump.h"

int main(int argc, char** argv) {
  const bool qt = argc >= 2 && std::strcmp(argv[1], "--qt") == 0;
  if (argc != (qt ? 3 : 2)) return 2;
  std::unique_ptr<QApplication> app;
  if (qt) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
    if (!platform::ui::InstallQtMessagePump()) return 3;
  }
  const int answer = MessageBoxA(nullptr, "Go on?", argv[qt ? 2 : 1], MB_YESNO);
  std::printf("%d %zu\n", answer, platform::ui::DialogScript::Failures().size());
  return 0;
}
