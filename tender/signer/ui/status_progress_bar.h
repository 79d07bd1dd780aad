// The status bar's progress bar, which lets the window repaint before each step.
#pragma once

#include <QProgressBar>

class StatusProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit StatusProgressBar(QWidget* parent);

 public slots:
  // Processes pending events first, so a long transfer keeps the window alive.
  void setProgress(int value);
  // done of total; a total of 0 or less leaves the range alone.
  void setProgress(int done, int total);
};
