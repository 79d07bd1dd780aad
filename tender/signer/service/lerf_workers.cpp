// The four request workers: what each sends and what it keeps of the answer.
#include "tender/signer/service/lerf_workers.h"

#include <QIODevice>

#include "tender/signer/lib/util/base64_codec.h"
#include "tender/signer/service/lerf_state.h"

namespace tenmark {

// Each worker takes its input through a setter, and its request() runs later as part of
// runRequest. Login stores the session id that the other three read first; without one they return
// -1 and send nothing. Packages and sheets travel as Base64, decoded after a download and encoded
// before an upload.
void LoginThread::setCredentials(const QByteArray& user, const QByteArray& password) {
  std::lock_guard guard(m_lock);
  m_user = user;
  m_password = password;
}

int LoginThread::request(LerfCall& call) {
  QByteArray user, password;
  {
    // The input is copied out so that the lock isn't held during the network call.
    std::lock_guard guard(m_lock);
    user = m_user;
    password = m_password;
  }
  QString sessionId;
  const int result = call.login(user, password, sessionId);
  // A failed login stores null, which also ends an earlier session for the other workers.
  setLerfSessionId(result == 0 ? sessionId : QString());
  setResultText(lerfSessionId());
  return result;
}

void CheckUpdateThread::setRequest(const QString& importId, void* aux) {
  std::lock_guard guard(m_lock);
  m_importId = importId;
  m_aux = aux;
}

int CheckUpdateThread::request(LerfCall& call) {
  // Cleared first, so an early return can't leave the previous answer as the result.
  setResultText(QString());
  const QString session = lerfSessionId();
  if (session.isNull()) return -1;
  QString importId;
  {
    std::lock_guard guard(m_lock);
    importId = m_importId;
  }
  QString answer;
  const int result = call.checkUpdate(session.toLocal8Bit(), importId, answer);
  setResultText(answer);
  return result;
}

void GetFileThread::setRequest(const QString& importId, QIODevice* target) {
  std::lock_guard guard(m_lock);
  m_importId = importId;
  m_target = target;
}

int GetFileThread::request(LerfCall& call) {
  const QString session = lerfSessionId();
  if (session.isNull()) return -1;
  QString importId;
  QIODevice* target = nullptr;
  {
    std::lock_guard guard(m_lock);
    importId = m_importId;
    target = m_target;
  }
  QByteArray text;
  const int result = call.getFile(session.toLocal8Bit(), importId, m_filename, text);
  if (result != 0) return result;
  Base64Codec codec;
  codec.decode(text.constData(), static_cast<std::size_t>(text.size()));
  // Without a target, the successful answer alone counts as success.
  if (!target) return 0;
  if (!target->isOpen() && !target->open(QIODevice::WriteOnly)) return -1;
  const auto length = static_cast<qint64>(codec.dataLength());
  const qint64 written = target->write(reinterpret_cast<const char*>(codec.data()), length);
  target->close();
  // A short write fails too: 9 of 10 decoded bytes written gives -1, as does a write error.
  return written == length ? 0 : -1;
}

// Takes ownership without a lock, so it must be called while the worker isn't running.
void PutLebThread::setCurrent(std::unique_ptr<LebUploadRequest> request) { m_current = std::move(request); }

int PutLebThread::request(LerfCall& call) {
  setResultText(QString());
  const QString session = lerfSessionId();
  if (session.isNull() || !m_current) return -1;
  Base64Codec codec;
  codec.encode(m_current->contents.constData(), static_cast<std::size_t>(m_current->contents.size()));
  QString number;
  // fromRawData doesn't copy: the array points into codec, which must outlive the call.
  const int result = call.putLeb(session.toLocal8Bit(), m_current->importId,
                                 QByteArray::fromRawData(codec.text(), static_cast<qsizetype>(codec.textLength())),
                                 number);
  setResultText(result == 0 ? number : QString());
  return result;
}

}  // namespace tenmark
