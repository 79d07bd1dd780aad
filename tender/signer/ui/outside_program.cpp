/*
 * Prefers an executable file in the application's own folder, returned as an absolute path, and
 * otherwise returns the bare name that platform::ProgramFile() gives.
 */
#include "tender/signer/ui/outside_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/os/library.h"

namespace tenmark {

QString outsideProgram(const char* windowsName) {
  const QString name = QString::fromStdString(platform::ProgramFile(windowsName));
  const QFileInfo own(QDir(QCoreApplication::applicationDirPath()).filePath(name));
  if (own.isFile() && own.isExecutable()) return own.absoluteFilePath();
  return name;
}

}  // namespace tenmark
