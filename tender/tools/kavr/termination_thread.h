// TerminationThread: runs the end of the signature environment off the GUI thread, so the
// termination window keeps moving while the kernel shuts down.
#pragma once

#include <QThread>

#include <atomic>
#include <functional>

namespace kavr {

class TerminationThread final : public QThread {
  Q_OBJECT
 public:
  // `work` ends the environment and answers its status; terminateEnvironment() when none is
  // given.
  explicit TerminationThread(QObject* parent = nullptr, std::function<int()> work = {});
  ~TerminationThread() override;

  // The last run's status; read it once the thread has finished.
  int status() const noexcept { return m_status.load(); }

 protected:
  void run() override;

 private:
  std::function<int()> m_work;
  std::atomic<int> m_status{0};
};

}  // namespace kavr
