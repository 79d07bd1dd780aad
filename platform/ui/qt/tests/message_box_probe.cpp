// Probe program: MessageBoxA as a program shows it, answered by the script in QEM_DIALOG_SCRIPT.
//
//   message_box_probe [--qt|--qt-worker] <caption>
//     prints the answer to a yes/no box, the number of script failures and the last error.
//     --qt shows it with a QApplication on the offscreen platform and the message pump
//     installed; --qt-worker asks from a second thread of a QApplication without the pump.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/os/last_error.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/message_pump.h"

int main(int argc, char** argv) {
  const bool pumped = argc == 3 && std::strcmp(argv[1], "--qt") == 0;
  const bool worker = argc == 3 && std::strcmp(argv[1], "--qt-worker") == 0;
  if (argc != (pumped || worker ? 3 : 2)) return 2;
  const char* caption = argv[argc - 1];
  std::unique_ptr<QApplication> app;
  if (pumped || worker) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
    if (pumped && !platform::ui::InstallQtMessagePump()) return 3;
  }
  int answer = 0;
  DWORD error = 0;
  auto ask = [&] {
    answer = MessageBoxA(nullptr, "Go on?", caption, MB_YESNO);
    error = answer ? 0 : GetLastError();
  };
  if (worker)
    std::thread(ask).join();
  else
    ask();
  std::printf("%d %zu %u\n", answer, platform::ui::DialogScript::Failures().size(),
              static_cast<unsigned>(error));
  return 0;
}
