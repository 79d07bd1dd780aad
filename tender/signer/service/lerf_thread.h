// The base of the service-entry-sheet client's workers: one thread and one SOAP context each.
//
// The user-interface thread hands work over through state(): it sets the input while the worker
// is not running and reads the results only once state() is Finished.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <QString>
#include <QThread>

namespace tenmark {

class LerfCall;

class LerfThread : public QThread {
 public:
  enum State : int { Idle = 0, Waiting = 1, Running = 2, Finished = 3, Delivered = 4 };

  ~LerfThread() override;

  int state() const { return m_state.load(); }
  void setState(int state) { m_state.store(state); }
  // The request's result: 0 on success, -1 refused locally, else the SOAP layer's code.
  int resultCode() const { return m_resultCode; }
  // The HTTP status of the last reply (407: the proxy wants credentials); 0 without one.
  int httpStatus() const { return m_httpStatus; }
  // The fault code of the last reply from its fourth character on ("ns:3" gives "3"); empty
  // without a fault.
  QString faultCode() const;
  QString faultString() const;
  // The SOAP context's fault detail when a fault was received.
  QString errorText() const;
  QString resultText() const;

  // Runs the request on the calling thread (what run() does on the worker's own).
  void runRequest();

 protected:
  LerfThread();
  // The request itself; answers the result code and sets the result text through setResultText.
  virtual int request(LerfCall& call) = 0;
  void setResultText(const QString& text);

 private:
  void run() override;

  struct Context;
  std::unique_ptr<Context> m_context;
  std::atomic<int> m_state{Idle};
  int m_resultCode = -1;
  int m_httpStatus = 0;
  QString m_faultCode;
  QString m_faultString;
  QString m_errorText;
  QString m_resultText;
};

// The four operations on a worker's context; each returns 0 or the SOAP layer's error.
class LerfCall {
 public:
  virtual ~LerfCall() = default;
  virtual int login(const QByteArray& user, const QByteArray& password, QString& sessionId) = 0;
  virtual int checkUpdate(const QByteArray& sessionId, const QString& importId, QString& newImportId) = 0;
  // fileText: the Base64 text of the package as the service sent it.
  virtual int getFile(const QByteArray& sessionId, const QString& importId, QString& filename,
                      QByteArray& fileText) = 0;
  // lebText: the sheet's Base64 text.
  virtual int putLeb(const QByteArray& sessionId, const QString& importId, const QByteArray& lebText,
                     QString& lebNumber) = 0;
};

}  // namespace tenmark
