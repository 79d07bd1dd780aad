// The default printer on CUPS: the "Default" line of the user's lpoptions, else the server's
// default destination. libcups is opened when a printer is first asked for: the first window
// prints nothing, and libcups brings GnuTLS, Kerberos and Avahi with it.
#include "tender/signer/ui/default_printer.h"

#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstring>

#include "tender/signer/lib/util/dynamic_library.h"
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

// The four calls made on libcups, bound once; all null when it cannot be loaded.
struct Cups {
  static constexpr const char* kLibrary = "libcups.so.2";
  DynamicLibrary library{kLibrary};
  void (*setServer)(const char*) = nullptr;
  const char* (*getDefault2)(http_t*) = nullptr;
  cups_dest_t* (*getNamedDest)(http_t*, const char*, const char*) = nullptr;
  void (*freeDests)(int, cups_dest_t*) = nullptr;

  Cups() {
    setServer = reinterpret_cast<decltype(setServer)>(library.entryPoint("cupsSetServer"));
    getDefault2 = reinterpret_cast<decltype(getDefault2)>(library.entryPoint("cupsGetDefault2"));
    getNamedDest =
        reinterpret_cast<decltype(getNamedDest)>(library.entryPoint("cupsGetNamedDest"));
    freeDests = reinterpret_cast<decltype(freeDests)>(library.entryPoint("cupsFreeDests"));
    if (!loaded())
      LOG4CXX_WARN(mainLogger(), kLibrary << " could not be loaded: no printer can be asked for");
  }
  bool loaded() const { return setServer && getDefault2 && getNamedDest && freeDests; }
};

const Cups& cups() {
  static const Cups bound;
  return bound;
}

}  // namespace

QString defaultPrinter() {
  for (const QString& line : optionLines())
    if (line.startsWith(QLatin1String("Default ")))
      return lineDestination(line).section('/', 0, 0);
  if (!cups().loaded()) return {};
  cups().setServer(nullptr);  // CUPS_SERVER as it is now
  const char* server = cups().getDefault2(CUPS_HTTP_DEFAULT);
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
  if (!cups().loaded()) return false;
  cups().setServer(nullptr);
  cups_dest_t* known = cups().getNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
  if (!known) {
    LOG4CXX_INFO(mainLogger(), "setDefaultPrinter: no printer " << name);
    return false;
  }
  cups().freeDests(1, known);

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
