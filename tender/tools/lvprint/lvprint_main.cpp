// lvprint: prints a tender (with its bid) as a PDF through the GAEB converter and the outside
// print script; with -nogui at once and without a window, else from the options dialog.
#include <QApplication>

#include "platform/os/fault.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/qt_messages.h"
#include "platform/ui/qt/qt_translations.h"
#include "tender/tools/lvprint/print_dialog.h"
#include "tender/tools/lvprint/print_job.h"

int main(int argc, char** argv) {
  platform::ui::InstallQtMessageLog();  // Qt's messages in the suite's form
  try {
    lvprint::PrintJob job;
    job.clear();
    job.parseArguments(argc, argv);
    if (job.nogui) {
      // Without a window no display is needed.
      QCoreApplication application(argc, argv);
      job.print(nullptr);
      return 0;
    }
    QApplication application(argc, argv);
    // Dialog scripts reach its dialogs as in every program of the suite; the tool itself needs no
    // platform queue, so it runs on without one.
    static_cast<void>(platform::ui::InstallQtMessagePump());
    // The dialog speaks German; Qt's file dialogs and buttons the same.
    static_cast<void>(platform::ui::LoadQtTranslations("de"));
    lvprint::PrintDialog dialog;
    dialog.setJob(job);
    return dialog.exec() == QDialog::Accepted ? 0 : -1;
  } catch (...) {
    platform::NoteCaught("lvprint");
    return 0;
  }
}
