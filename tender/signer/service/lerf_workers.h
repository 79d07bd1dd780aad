// The four request workers of the service-entry-sheet client.
#pragma once

#include <memory>
#include <mutex>

#include <QByteArray>
#include <QString>

#include "tender/signer/service/leb_upload_request.h"
#include "tender/signer/service/lerf_thread.h"

class QIODevice;

namespace tenmark {

// Logs in; a session id on success becomes lerfSessionId, any failure clears it.
class LoginThread final : public LerfThread {
 public:
  void setCredentials(const QByteArray& user, const QByteArray& password);

 protected:
  int request(LerfCall& call) override;

 private:
  std::mutex m_lock;
  QByteArray m_user, m_password;
};

// Asks for a newer package; the result text is its import id.
class CheckUpdateThread final : public LerfThread {
 public:
  void setRequest(const QString& importId, void* aux);
  void* aux() const { return m_aux; }

 protected:
  int request(LerfCall& call) override;

 private:
  std::mutex m_lock;
  QString m_importId;
  void* m_aux = nullptr;
};

// Downloads a package into the target device (may be null: the answer is then only checked).
// A device that is not open is opened for writing and closed after; one that cannot be opened
// gives -1.
class GetFileThread final : public LerfThread {
 public:
  void setRequest(const QString& importId, QIODevice* target);
  QString filename() const { return m_filename; }

 protected:
  int request(LerfCall& call) override;

 private:
  std::mutex m_lock;
  QString m_importId;
  QIODevice* m_target = nullptr;
  QString m_filename;
};

// Uploads its current request; the result text is the sheet's number (null on failure).
class PutLebThread final : public LerfThread {
 public:
  void setCurrent(std::unique_ptr<LebUploadRequest> request);
  const LebUploadRequest* current() const { return m_current.get(); }
  std::unique_ptr<LebUploadRequest> takeCurrent() { return std::move(m_current); }

 protected:
  int request(LerfCall& call) override;

 private:
  std::unique_ptr<LebUploadRequest> m_current;
};

}  // namespace tenmark
