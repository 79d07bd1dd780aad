// A run of a GAEB library operation under a modal progress dialog (no cancel button, 100
// steps), and the progress receiver that forwards the library's progress to it.
#pragma once

#include <functional>

#include <QString>

#include "platform/gaeb/model/progress.h"

class QProgressDialog;

namespace tendrix {

class TX_ProgressSink final : public platform::gaeb::GaebProgress {
 public:
  explicit TX_ProgressSink(QProgressDialog& dialog) : m_dialog(dialog) {}
  int SetRange(int, int) override { return 100; }
  void SetProgress(int value) override;
  bool Cancelled() override { return false; }
  void SetLabel(std::u16string_view label) override;

 private:
  QProgressDialog& m_dialog;
};

// Shows the dialog with the label (through Latin-1, as the library's labels are), runs the
// operation with a sink bound to it and removes the dialog, also when the operation fails.
bool runWithProgress(const QString& label, const std::function<bool(platform::gaeb::GaebProgress&)>& operation,
                     bool fixedLabel = false);

// A progress dialog of the file operations: modal, no parent, object name "Progress", left to
// run by dialog scripts.
QProgressDialog* makeProgressDialog(const QString& label);
void processPendingEvents();

}  // namespace tendrix
