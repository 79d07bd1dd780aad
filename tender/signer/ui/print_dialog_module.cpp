// The module "tenmark_print_dialog": Qt's print dialog on Qt Print Support, for the program's
// print commands when a printer is first chosen.
#include <QPrintDialog>
#include <QPrinter>
#include <QString>

#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/print_dialog_module.h"

extern "C" __attribute__((visibility("default"))) int tenmarkChoosePrinter(
    QWidget* parent, QString* printer) noexcept {
  if (!printer) return 0;
  try {
    QPrinter chosen(QPrinter::ScreenResolution);
    QPrintDialog dialog(&chosen, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    *printer = chosen.printerName();
    return 1;
  } catch (...) {
    LOG4CXX_ERROR(tenmark::mainLogger(), "print dialog: no printer could be chosen");
    return 0;
  }
}
