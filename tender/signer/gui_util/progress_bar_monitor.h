// A progress monitor that drives a progress bar during long container writes.
#pragma once

#include "tender/libs/util/progress.h"

class QProgressBar;

namespace gui_util {

// With a known total (not 0) the bar runs once from 0 to it across all parts: each setTotal
// folds the part just finished into the base. Without one, each part runs the bar from 0 to its
// own size. A null bar ignores every call and is never cancelled. The destructor enables and
// focuses the bar's window, and resets and hides the bar.
class ProgressBarMonitor final : public pelmo::ProgressMonitor {
 public:
  ProgressBarMonitor(QProgressBar* bar, int totalSteps);
  ~ProgressBarMonitor() override;
  ProgressBarMonitor(const ProgressBarMonitor&) = delete;
  ProgressBarMonitor& operator=(const ProgressBarMonitor&) = delete;

  // True when the bar was hidden (the user closed what shows it).
  bool isCancelled() override;
  void setTotal(int total) override;
  void setProgress(int done) override;
  void finish() override {}

 private:
  bool m_totalKnown = false;
  int m_base = 0;
  int m_partProgress = 0;
  QProgressBar* m_bar;
};

}  // namespace gui_util
