// Qt's print dialog lives in the module "tenmark_print_dialog" (on Qt Print Support), loaded
// through the platform's loader when a printer is first chosen: the first window maps no Print
// Support. Its one entry point returns 1 with the chosen printer's name, or 0 when cancelled; it
// lets no exception out.
#pragma once

class QString;
class QWidget;

namespace tenmark {

inline constexpr const char* kPrintDialogModule = "tenmark_print_dialog";
inline constexpr const char* kTenmarkChoosePrinter = "tenmarkChoosePrinter";
using TenmarkChoosePrinter = int (*)(QWidget* parent, QString* printer);

}  // namespace tenmark
