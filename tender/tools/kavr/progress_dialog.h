// ProgressDialog: the termination window. It asks "Varentek beenden?", runs the end of the
// signature environment on its TerminationThread while the bar moves, then reports the end (or
// why the environment runs on) and lets its button close the window.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kavr {

class TerminationThread;

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  // `work` is what the thread runs, answering its status (terminateEnvironment() when none is
  // given).
  explicit ProgressDialog(QWidget* parent = nullptr, std::function<int()> work = {});
  ~ProgressDialog() override;

  QLabel* label() const { return m_label; }
  QProgressBar* progressBar() const { return m_progressBar; }
  QPushButton* okButton() const { return m_okButton; }

 signals:
  void started();

 public slots:
  void start();
  void finalize();

 protected slots:
  void languageChange();
  void proceed();

 private:
  QLabel* m_label = nullptr;
  QProgressBar* m_progressBar = nullptr;
  QPushButton* m_okButton = nullptr;
  QTimer* m_timer = nullptr;
  TerminationThread* m_thread = nullptr;
  bool m_ran = false;
};

}  // namespace kavr
