// The service-entry-sheet client: one worker per operation, a 250 ms poll of their states on the
// user-interface thread, the login on demand and the proxy login.
#pragma once

#include <deque>
#include <memory>
#include <stdexcept>

#include <QTimer>

#include "tender/signer/service/lerf_soap_interface.h"

namespace tenmark {

class CheckUpdateThread;
class GetFileDlgImpl;
class GetFileThread;
class LoginDlgImpl;
class LoginThread;
class PutLebThread;
struct LebUploadRequest;

// putLeb's source could not be opened for reading.
class LerfDeviceError final : public std::runtime_error {
 public:
  LerfDeviceError() : std::runtime_error("Fehler beim Öffnen des QIODevice") {}
};

class LerfSoap final : public LerfSoapInterface {
  Q_OBJECT

 public:
  static constexpr int kPollMilliseconds = 250;

  // Reads the proxy settings and clears the session.
  explicit LerfSoap(QObject* parent = nullptr);
  // Waits for running requests to end.
  ~LerfSoap() override;

  void checkUpdate(QString importId, void* aux) override;
  void getFile(QString importId, QIODevice* target) override;
  void putLeb(QString importId, QIODevice* source, void* aux) override;
  int pendingLebUploads() override;

  LoginDlgImpl* loginDialog() const { return m_loginDlg.get(); }
  GetFileDlgImpl* getFileDialog() const { return m_getFileDlg.get(); }
  bool isPolling() const { return m_timer->isActive(); }

 public slots:
  void login() override;
  void logout() override;
  void setEntryPoint(QString url) override;

 private slots:
  void handleProcess();

 private:
  void startPolling();
  void startNextLebUpload();
  // True when the user gave proxy credentials.
  bool askProxyLogin();
  void startWorker(class LerfThread& worker);
  bool loginUnderWay() const;

  std::unique_ptr<LoginDlgImpl> m_loginDlg;
  std::unique_ptr<LoginThread> m_loginThread;
  std::unique_ptr<CheckUpdateThread> m_checkUpdateThread;
  std::unique_ptr<GetFileThread> m_getFileThread;
  std::unique_ptr<PutLebThread> m_putLebThread;
  std::unique_ptr<GetFileDlgImpl> m_getFileDlg;
  std::deque<std::unique_ptr<LebUploadRequest>> m_lebQueue;
  QTimer* m_timer;
  int m_progress = 0;
};

}  // namespace tenmark
