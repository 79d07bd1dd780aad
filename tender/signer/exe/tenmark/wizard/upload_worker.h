// The wizard's upload worker: the adapter's calls in the order of its mode, the receipt report
// checked and posted, every piece of a request reported by the send hook.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>

#include "tender/signer/exe/tenmark/upload/upload_adapter.h"
#include "tender/signer/exe/tenmark/wizard/wizard_worker.h"

namespace tenmark::wizard {

class UploadWorker final : public WizardWorker {
 public:
  // 0: authenticate, status, upload, report; 1: withdraw, status, upload, report; any other
  // (the wizard uses 3): upload, report.
  enum Mode { ModeAuthenticate = 0, ModeWithdraw = 1, ModeUploadOnly = 3 };

  UploadWorker(QObject* receiver, WizardServices& services, const QString& endpoint);
  ~UploadWorker() override;

  void setCredentials(const QString& user, const QString& password);
  void setProxyCredentials(const QString& user, const QString& password);
  // Written by the wizard only while the worker is not running.
  int mode = ModeAuthenticate;
  // After 2001: whether the whole sequence, report included, went through.
  bool done() const { return m_done; }

  // The transport's send step: refuses with 10 once cancelled, else sends and posts 2106 (and
  // 2107 while uploading).
  static int sendHook(struct soap* soap, const char* bytes, std::size_t length);

 protected:
  void work() override;

 private:
  void sequence();

  UploadAdapter::SendStep m_savedSend = nullptr;
  std::unique_ptr<UploadAdapter> m_adapter;
  std::atomic<bool> m_done{false};
  QString m_user;
  QString m_password;
  std::atomic<bool> m_uploading{false};
};

}  // namespace tenmark::wizard
