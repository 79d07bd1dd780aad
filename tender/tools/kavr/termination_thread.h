// TerminationThread: runs the end of the signature environment off the GUI thread, so the
// termination window keeps moving while the kernel shuts down.
#pragma once

#include <QThread>

#include <functional>

namespace kavr {

class TerminationThread final : public QThread {
  Q_OBJECT
 public:
  // `work` ends the environment; terminateEnvironment() when none is given.
  explicit TerminationThread(QObject* parent = nullptr, std::function<void()> work = {});
  ~TerminationThread() override;

 protected:
  void run() override;

 private:
  std::function<void()> m_work;
};

}  // namespace kavr
