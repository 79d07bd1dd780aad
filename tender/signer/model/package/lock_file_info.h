// The lock file beside an open package (X.tenmark.lock): the file server's time of the last
// refresh, the user and the computer, one a line, separated by single line feeds.
#pragma once

#include <QDateTime>
#include <QString>

namespace tenmark {

struct LockFileInfo {
  QDateTime time;  // invalid when the first line is no date-time
  QString user;
  QString computer;

  // Missing lines read empty; a file that cannot be read gives three empty lines.
  static LockFileInfo read(const QString& lockPath);
  // "2009-12-01T14:05:09\nuser\nCOMPUTER"; an invalid time gives an empty first line.
  static QByteArray text(const QDateTime& time, const QByteArray& user, const QByteArray& computer);
};

}  // namespace tenmark
