// The bidding wizard's workers: a thread with a common run frame and a cancel flag, reporting
// only by events posted to the wizard; the integrity, notice, summary, signature-list and
// encryption workers.
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class QObject;

namespace tenmark::wizard {

class WizardServices;

// The run frame: under the worker's mutex, 2000, the wait cursor, work(), the cursor back, 2001.
// The cancel flag stays set until someone clears it.
class WizardWorker : public QThread {
 public:
  WizardWorker(QObject* receiver, WizardServices& services);
  ~WizardWorker() override;

  virtual void setCancelled(bool cancelled) { m_cancelled = cancelled; }
  bool isCancelled() const { return m_cancelled; }

 protected:
  void run() override;
  virtual void work() = 0;
  void post(QEvent* event) const;

  QObject* const m_receiver;
  WizardServices& m_services;
  std::atomic<bool> m_cancelled{false};

 private:
  QMutex m_mutex;
};

class IntegrityWorker final : public WizardWorker {
 public:
  using WizardWorker::WizardWorker;
  bool passed() const { return m_passed; }

 protected:
  void work() override;

 private:
  std::atomic<bool> m_passed{false};
};

class NoticeWorker final : public WizardWorker {
 public:
  using WizardWorker::WizardWorker;

 protected:
  void work() override;
};

class SummaryWorker final : public WizardWorker {
 public:
  using WizardWorker::WizardWorker;

 protected:
  void work() override;
};

class EntryListWorker final : public WizardWorker {
 public:
  using WizardWorker::WizardWorker;

 protected:
  void work() override;
};

class EncryptWorker final : public WizardWorker {
 public:
  using WizardWorker::WizardWorker;

  // Beside the source: its name up to the last "." (all of it without one) and ".psp7".
  static QString targetPath(const QString& source);
  struct Outcome {
    int status;  // 0 done, 1 cancelled, 2 failed
    QString message;
  };
  // The connector's result with the count it gives back against the preselected recipients.
  static Outcome outcome(std::uint32_t result, int count, int preselected);
  // A failure that refused openers names each with its reason instead.
  static Outcome outcome(std::uint32_t result, int count, int preselected, const QStringList& refused);

 protected:
  void work() override;
};

}  // namespace tenmark::wizard
