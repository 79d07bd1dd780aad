// Progress of a container write on a QProgressBar.
#include "tender/signer/gui_util/progress_bar_monitor.h"

#include <QProgressBar>

namespace gui_util {

// Maps the progress of successive parts onto one bar: the value shown is the base of the finished
// parts plus the progress of the current one. setTotal must come before a part's first
// setProgress, because it closes the part before it.
ProgressBarMonitor::ProgressBarMonitor(QProgressBar* bar, int totalSteps) : m_bar(bar) {
  if (!m_bar) return;
  m_bar->show();
  m_bar->setValue(0);
  m_bar->setTextVisible(true);
  if (totalSteps != 0) {
    m_totalKnown = true;
    m_bar->setRange(0, totalSteps);
  }
}

ProgressBarMonitor::~ProgressBarMonitor() {
  if (!m_bar) return;
  if (QWidget* window = m_bar->window()) {
    window->setEnabled(true);
    window->setFocus();
  }
  m_bar->setValue(0);
  m_bar->setTextVisible(false);
  m_bar->hide();
}

bool ProgressBarMonitor::isCancelled() { return m_bar && !m_bar->isVisible(); }

void ProgressBarMonitor::setTotal(int total) {
  if (!m_bar) return;
  // A part counts with the progress it last reported, not its announced size: one of 600 that
  // stopped at 500 adds 500.
  if (m_totalKnown)
    m_base += m_partProgress;
  else
    m_bar->setRange(0, total);
  // Without this reset a second setTotal in a row would add the same part again.
  m_partProgress = 0;
}

void ProgressBarMonitor::setProgress(int done) {
  if (!m_bar) return;
  m_partProgress = done;
  m_bar->setValue(m_base + done);
}

}  // namespace gui_util
