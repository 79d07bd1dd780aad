// One package entry copied to the working folder for an outside program: where it lies, the
// time and size it had when written, and taking an outside edit back into the package.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

#include "tender/signer/model/operation_record.h"

class FileItemProxy;

namespace tenmark {

class TempDocument {
 public:
  // Decides whether edited bytes may go back into the package.
  using Validator = std::function<bool(const QByteArray&)>;
  static bool acceptAll(const QByteArray&) { return true; }

  TempDocument() = default;
  TempDocument(const TempDocument&) = delete;
  TempDocument& operator=(const TempDocument&) = delete;

  // folder := the package's working folder, the disk path below it, and the time and size the
  // disk file has now (it may not exist yet).
  void init(const QString& packagePath, bool showErrors, FileItemProxy* owner);
  // Reads the entry and writes it to the disk path; a held copy is made read-only (0444).
  bool extract(ALock& operation, bool hold);
  bool write(const QByteArray& data, bool hold);
  // Deletes the disk copy unless a process still has it open; true when it is gone.
  bool release() const;
  bool remove();
  bool isNewer() const;
  void touch();
  // True when the disk file changed in a way the package should take back; out holds its bytes.
  bool checkChanged(ALock& operation, const Validator& validator, QByteArray& out);
  void storeBack(ALock& operation, const QByteArray& data);
  bool reimport(ALock& operation, const Validator& validator);
  bool heldReadOnly() const;

  const QString& diskPath() const { return m_diskPath; }
  const QString& packagePath() const { return m_packagePath; }
  FileItemProxy* owner() const { return m_owner; }

 private:
  void remember();

  QString m_folder;
  QString m_diskPath;
  bool m_showErrors = false;
  bool m_held = false;
  QDateTime m_savedTime;
  qint64 m_savedSize = -1;
  QString m_packagePath;
  FileItemProxy* m_owner = nullptr;
  bool m_warnOnce = true;
};

// True while some process of this machine has the file open (its /proc/<pid>/fd entries).
bool fileOpenByAnyProcess(const QString& path);

}  // namespace tenmark
