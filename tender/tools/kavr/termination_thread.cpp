#include "tender/tools/kavr/termination_thread.h"

#include <utility>

#include "tender/tools/kavr/terminate_environment.h"

namespace kavr {

TerminationThread::TerminationThread(QObject* parent, std::function<int()> work)
    : QThread(parent), m_work(std::move(work)) {
  if (!m_work) m_work = [] { return terminateEnvironment(); };
}

// The kernel's exit job cannot be interrupted: a window closed during the run waits for it.
TerminationThread::~TerminationThread() { wait(); }

void TerminationThread::run() { m_status = m_work(); }

}  // namespace kavr
