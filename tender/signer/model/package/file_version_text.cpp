// The running program's file version from its version record.
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <vector>

#include "platform/os/version_record.h"
#include "tender/signer/model/package/tenmark_file.h"

namespace tenmark {

// Reads the first translation listed in the version record and asks for FileVersion in that
// language. Any step that fails gives an empty string.
QString fileVersionText() {
  const QStringList arguments = QCoreApplication::arguments();
  const QByteArray program =
      (arguments.isEmpty() ? QCoreApplication::applicationFilePath() : arguments.first()).toLocal8Bit();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(program.constData(), &handle);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoA(program.constData(), handle, size, block.data())) return {};
  void* value = nullptr;
  UINT length = 0;
  // A translation is two 16-bit words, hence at least 4 bytes.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return {};
  const auto* pair = static_cast<const unsigned short*>(value);
  char path[64];
  // The words 0x0407 and 0x04b0 give "\StringFileInfo\040704b0\FileVersion".
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion", pair[0], pair[1]);
  if (!VerQueryValueA(block.data(), path, &value, &length) || length == 0) return {};
  // Copies the text, as value points into block, which ends with this function.
  QString text = QString::fromLocal8Bit(static_cast<const char*>(value));
  text.remove(QLatin1Char(' '));
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  return text;
}

}  // namespace tenmark
