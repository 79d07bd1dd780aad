// The status bar's progress bar.
#include "tender/signer/ui/status_progress_bar.h"

#include <QApplication>

StatusProgressBar::StatusProgressBar(QWidget* parent) : QProgressBar(parent) {
  setObjectName("StatusProgressBar");
  setAlignment(Qt::AlignCenter);
  setValue(0);
}

void StatusProgressBar::setProgress(int value) {
  QApplication::processEvents();
  setValue(value);
}

void StatusProgressBar::setProgress(int done, int total) {
  // The range goes first because QProgressBar ignores values outside it: step 150 of 200 would be
  // lost while the range still ended at 100.
  if (total > 0) setRange(0, total);
  setProgress(done);
}
