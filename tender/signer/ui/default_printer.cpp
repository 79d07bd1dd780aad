// The default printer on CUPS: the "Default" line of the user's lpoptions, else the server's
// default destination.
#include "tender/signer/ui/default_printer.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstring>

#include "tender/signer/ui/loggers.h"

namespace tenmark {

namespace {

// CUPS queue names are at most 127 bytes of printable characters other than blank, "/" and "#".
constexpr qsizetype kMaximumQueueName = 127;

QString userOptionsFile() { return QDir::homePath() + QStringLiteral("/.cups/lpoptions"); }

bool validQueueName(const QByteArray& name) {
  if (name.isEmpty() || name.size() > kMaximumQueueName) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 127 || c == '/' || c == '#' || c == '\\' || c == '\'' || c == '"')
      return false;
  }
  return true;
}

QStringList optionLines() {
  QFile file(userOptionsFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The destination of a "Default" or "Dest" line: its second word.
QString lineDestination(const QString& line) { return line.section(' ', 1, 1, QString::SectionSkipEmpty); }

}  // namespace

QString defaultPrinter() {
  for (const QString& line : optionLines())
    if (line.startsWith(QLatin1String("Default ")))
      return lineDestination(line).section('/', 0, 0);
  cupsSetServer(nullptr);  // CUPS_SERVER as it is now
  const char* server = cupsGetDefault2(CUPS_HTTP_DEFAULT);
  return server ? QString::fromUtf8(server) : QString();
}

bool defaultPrinterName(char* buffer, uint32_t& length) {
  const QByteArray name = defaultPrinter().toUtf8();
  if (name.isEmpty()) return false;
  const auto needed = static_cast<uint32_t>(name.size()) + 1;
  const bool fits = buffer && needed <= length;
  if (fits) std::memcpy(buffer, name.constData(), needed);
  length = needed;
  return fits;
}

bool setDefaultPrinter(const char* name) {
  if (!name || !validQueueName(QByteArray(name))) return false;
  cupsSetServer(nullptr);
  cups_dest_t* known = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
  if (!known) {
    LOG4CXX_INFO(mainLogger(), "setDefaultPrinter: no printer " << name);
    return false;
  }
  cupsFreeDests(1, known);

  // The old default's options stay as its "Dest" line; the new one's become the default's.
  const QString wanted = QString::fromUtf8(name);
  QStringList lines;
  QString options;
  for (const QString& line : optionLines()) {
    const bool isDefault = line.startsWith(QLatin1String("Default "));
    const bool isDest = line.startsWith(QLatin1String("Dest "));
    if ((isDefault || isDest) && lineDestination(line) == wanted) {
      options = line.section(' ', 2, -1, QString::SectionSkipEmpty);
      continue;
    }
    if (isDefault) {
      const QString rest = line.section(' ', 2, -1, QString::SectionSkipEmpty);
      if (!rest.isEmpty()) lines << QStringLiteral("Dest ") + lineDestination(line) + ' ' + rest;
      continue;
    }
    lines << line;
  }
  lines.prepend(QStringLiteral("Default ") + wanted + (options.isEmpty() ? QString() : ' ' + options));

  if (!QDir().mkpath(QFileInfo(userOptionsFile()).absolutePath())) return false;
  QSaveFile file(userOptionsFile());
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write((lines.join('\n') + '\n').toUtf8());
  return file.commit();
}

}  // namespace tenmark
