// The application event filter that answers shown dialogs from the active dialog script.
#pragma once

class QApplication;

namespace platform::ui {

// Installs the filter on app (once per application; further calls do nothing). Called on the
// application's thread.
void InstallDialogAnswerer(QApplication& app);

}  // namespace platform::ui
