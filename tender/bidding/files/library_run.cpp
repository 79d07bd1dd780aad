/*
 * Runs a library operation synchronously while an application-modal progress dialog is on screen.
 * runWithProgress creates the dialog and binds a sink to it for the length of the call; the sink's
 * callbacks move the bar, and a label change also pumps events for up to 50 ms so that the dialog
 * can repaint although the caller is blocked.
 */
#include "tender/bidding/files/library_run.h"

#include <memory>

#include <QCoreApplication>
#include <QProgressDialog>

#include "platform/ui/qt/dialog_script.h"

namespace tendrix {

void processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

void TX_ProgressSink::SetProgress(int value) { m_dialog.setValue(value); }

void TX_ProgressSink::SetLabel(std::u16string_view label) {
  m_dialog.setLabelText(QString::fromLatin1(QString::fromUtf16(label.data(), label.size()).toLatin1()));
  m_dialog.show();
  processPendingEvents();
}

QProgressDialog* makeProgressDialog(const QString& label) {
  auto* dialog = new QProgressDialog;
  dialog->setObjectName(QStringLiteral("Progress"));
  dialog->setProperty(platform::ui::kTakesNoAnswerProperty, true);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setCancelButton(nullptr);
  dialog->setRange(0, 100);
  dialog->setValue(0);
  dialog->setMinimumDuration(0);
  // With auto-close and auto-reset off, reaching 100 neither hides the dialog nor resets it; it
  // stays until its owner deletes it.
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setLabelText(QString::fromLatin1(label.toLatin1()));
  dialog->show();
  processPendingEvents();
  return dialog;
}

bool runWithProgress(const QString& label, const std::function<bool(platform::gaeb::GaebProgress&)>& operation,
                     bool fixedLabel) {
  std::unique_ptr<QProgressDialog> dialog(makeProgressDialog(label));
  TX_ProgressSink sink(*dialog);
  if (fixedLabel) sink.SetProgress(1);
  return operation(sink);
}

}  // namespace tendrix
