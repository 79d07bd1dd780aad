// The service-entry-sheet client as the main window and the sheet list see it.
#pragma once

#include <QObject>
#include <QString>

class QIODevice;

namespace tenmark {

class LerfSoapInterface : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Asks whether a newer package exists; answers through checkUpdateResponsed with aux.
  virtual void checkUpdate(QString importId, void* aux) = 0;
  // Downloads the package into target; answers through getFileResponsed.
  virtual void getFile(QString importId, QIODevice* target) = 0;
  // Queues the whole contents of source (opened for reading when it is not open). Throws
  // LerfDeviceError, queueing nothing, when it cannot be opened.
  virtual void putLeb(QString importId, QIODevice* source, void* aux) = 0;
  // Queued sheets not yet sent (the one being sent does not count).
  virtual int pendingLebUploads() = 0;

 public slots:
  virtual void login() = 0;
  virtual void logout() = 0;
  virtual void setEntryPoint(QString url) = 0;

 signals:
  void progress(int count);
  void stateChanged(QString sessionID);
  void errorTextChanged(const QString& text);
  void getFileResponsed(QString& errorCode, QString& result);
  void putLebResponsed(QString& errorCode, QString& result, void*& aux);
  void checkUpdateResponsed(QString& errorCode, QString& result, void*& aux);
};

}  // namespace tenmark
