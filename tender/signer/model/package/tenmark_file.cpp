/*
 * Opens one package at a time, keeps its lock file and passes entry reads and changes on to the
 * archive wrapper. open runs its checks in order and ends every failure in close, which also drops
 * the form definition, the modules and the noted key table. Additions, replacements and removals
 * each set lastChange; applyModifications then stores a new content.xml if one is needed and
 * flushes the archive. These methods hold the process-wide mutex, which must be recursive because
 * applyModifications calls addOrReplaceFile while holding it.
 */
#include "tender/signer/model/package/tenmark_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMutexLocker>
#include <QStringDecoder>

#include <log4cxx/logger.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/os/descriptor_io.h"

#include "tender/libs/util/date_time.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/form_rules.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/package_temp_folder.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/model/window_services.h"

namespace tenmark {
namespace {

log4cxx::LoggerPtr packageLog() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("package");
  return logger;
}

// Its tr() translates in the context the texts are filed under.
class PackageTexts {
  Q_DECLARE_TR_FUNCTIONS(tmrk)
};

constexpr int kStatusMilliseconds = 2000;
constexpr const char* kContentXml = "content.xml";

void appendTo(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<QByteArray*>(context)->append(data, length);
}
// The casts take the function's type away, so the compiler will not notice when appendTo's
// parameters no longer fit the way the archive calls it.
const void* const kByteArraySink[] = {reinterpret_cast<const void*>(&appendTo), nullptr, nullptr, nullptr};

// Write protection as the user sets it: no write bit, or no right to write.
bool writeProtected(const char* path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A missing file or a failed query is not reported as protected, which leaves open with its
  // general "Cannot open" text.
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return false;
  const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // The bits are tested apart from the access right, so a file of mode 0444 counts as protected
  // whatever MayWrite answers.
  return (status.permissions() & writeBits) == fs::perms::none || !platform::MayWrite(path);
}

// The text by its XML declaration's encoding; UTF-8 when it names none or one Qt does not know.
QString decodeXml(const QByteArray& bytes) {
  // The declaration must start at the very first byte; with anything before it, the text is read
  // as UTF-8.
  const int end = bytes.startsWith("<?xml") ? bytes.indexOf("?>") : -1;
  if (end > 0) {
    const QByteArray declaration = bytes.left(end);
    const int at = declaration.indexOf("encoding");
    if (at >= 0) {
      const int open = declaration.indexOf('"', at) >= 0 ? declaration.indexOf('"', at) : declaration.indexOf('\'', at);
      const char quote = open >= 0 ? declaration[open] : '"';
      const int close = open >= 0 ? declaration.indexOf(quote, open + 1) : -1;
      // For encoding="ISO-8859-1" the name between the quotes is cut out. An empty encoding="" has
      // its closing quote directly after the opening one and falls through to UTF-8.
      if (close > open + 1) {
        QStringDecoder decoder(declaration.mid(open + 1, close - open - 1).constData());
        // The declaration is decoded along with the rest, so the returned text still names the old
        // encoding although it is now a QString.
        if (decoder.isValid()) return decoder.decode(bytes);
      }
    }
  }
  return QString::fromUtf8(bytes);
}

}  // namespace

QRecursiveMutex& TenMarkFile::packageMutex() {
  static QRecursiveMutex mutex;
  return mutex;
}

TenMarkFile& TenMarkFile::instance() {
  static TenMarkFile file;
  return file;
}

// The logger is looked up first, so that it outlives the package object, which closes the
// package at program exit.
TenMarkFile::TenMarkFile() : m_archive((packageLog(), std::make_unique<ZipFileEx>())) {
  // The folder has to exist before the archive is told its path below.
  m_folder = std::make_unique<PackageTempFolder>(pelmo::FileUtil::getTempDir().toStdString());
  m_tempFolder = QString::fromLocal8Bit(m_folder->path().c_str());
  m_archive->setTempPath(m_tempFolder);
}

TenMarkFile::~TenMarkFile() {
  WindowServices* window = windowServices();
  if (!window || !window->operationRunning()) {
    ALock operation{"TenMarkFile--"};
    if (window) window->recordOperation(&operation);
    close(&operation);
    // The record is a local of this block, so the window must let go of it before the block ends.
    if (window) window->recordOperation(nullptr);
  }
  m_folder.reset();
}

bool TenMarkFile::open(ALock* operation, const char* path, QString& error) {
  LOG4CXX_DEBUG(packageLog(), "open(" << (path ? path : "") << ")");
  // Either sign of a held package is enough to close it first, so that its lock file does not stay
  // behind when m_lockPath is overwritten below.
  if (!m_lockPath.isEmpty() || m_archive->isOpen()) close(operation);
  const QString shownPath = QString::fromLocal8Bit(path ? path : "");
  if (!path || !pelmo::FileUtil::fileExists(path)) {
    error = PackageTexts::tr("File %1 does not exist!").arg(shownPath);
    close(operation);
    return false;
  }
  // An unreadable file is no write-protected one: it is said as what it is.
  if (error = readError(shownPath); !error.isEmpty()) {
    close(operation);
    return false;
  }
  m_lockPath = shownPath + ".lock";
  if (!checkLock(error)) {
    close(operation);
    return false;
  }
  if (!m_archive->open(operation, path)) {
    // Protection is looked at only once the archive has refused the file; it chooses the message
    // and is no check of its own.
    error = writeProtected(path)
                ? PackageTexts::tr(
                      "File %1 is write protected. You must first remove the write protection!")
                      .arg(shownPath)
                : PackageTexts::tr("Cannot open file %1!").arg(shownPath);
    close(operation);
    return false;
  }
  // The text is dropped: the read only proves that the entry exists and can be unpacked.
  QString content;
  if (!readContentXml(operation, content)) {
    error = PackageTexts::tr("There is no content.xml within the ten-mark file");
    close(operation);
    return false;
  }
  // Written last, when the file has proved to be a package that can be used.
  writeLockFile();
  return true;
}

QString TenMarkFile::readError(const QString& path) {
  // Actually opening the file gives the system's own answer and reason, which permission bits
  // alone would not.
  const int descriptor = platform::OpenForReading(QFile::encodeName(path).toStdString());
  if (descriptor >= 0) {
    static_cast<void>(platform::CloseDescriptor(descriptor));
    return {};
  }
  // Kept at once, because the calls that build the message may change errno.
  const int reason = errno;
  if (reason == ENOENT) return {};  // a missing file is said by its own text
  return PackageTexts::tr("File %1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(reason)));
}

void TenMarkFile::close(ALock* operation) {
  LOG4CXX_DEBUG(packageLog(), "close()");
  // The archive is closed before the lock file goes, so the lock covers the package for as long as
  // it is open.
  m_archive->close(operation);
  formDefinition().clear();
  modules.clear();
  m_keyTable.clear();
  // An empty path means that there is no lock file to remove, which lets open's early failures
  // come here before a lock is named.
  if (!m_lockPath.isEmpty()) {
    pelmo::FileUtil::removeFile(m_lockPath.toLocal8Bit().constData());
    m_lockPath.clear();
  }
}

QString TenMarkFile::archivePath() { return QString::fromLocal8Bit(m_archive->path().c_str()); }

bool TenMarkFile::isOpen() { return m_archive->isOpen(); }

bool TenMarkFile::readFile(ALock* operation, const char* name, QByteArray& out, bool showErrors) {
  // Emptied, its room kept: a caller reading entry after entry into one buffer reuses it.
  out.resize(0);
  if (m_archive->readFile(operation, name, PelmoOutput_C{&out, kByteArraySink})) return true;
  // Drops whatever part of the entry arrived before the read failed, so a caller never takes it
  // for the whole.
  out.clear();
  WindowServices* window = windowServices();
  if (showErrors && window && !m_archive->exists(name)) {
    QMessageBox::critical(
        window->dialogParent(), PackageTexts::tr("fatal error"),
        PackageTexts::tr("errors reading entry :\n\n%1\n\nthe file does not exist.")
            .arg(QString::fromUtf8(name ? name : "")),
        QMessageBox::Ok);
  }
  return false;
}

bool TenMarkFile::readContentXml(ALock* operation, QString& out) {
  QByteArray bytes;
  out.clear();
  // Goes to the archive directly, so a missing content.xml raises no box here; open reports it
  // with its own text.
  if (!m_archive->readFile(operation, kContentXml, PelmoOutput_C{&bytes, kByteArraySink})) return false;
  out = decodeXml(bytes);
  return true;
}

bool TenMarkFile::contains(const char* name) { return m_archive->exists(name); }

void TenMarkFile::writeEntry(ALock* operation, const char* name, const unsigned char* begin,
                             const unsigned char* end) {
  // Every write stamps the entry anew, even with the same bytes. That is why applyModifications
  // compares before it stores.
  const DateTime time = pelmo::DateTimeOps::now();
  m_archive->addFile(operation, name, PelmoBuffer_C{begin, static_cast<uint32_t>(end - begin)}, time);
  // clock() measures processor time, not the time of day, so the value cannot be turned into a
  // date, and two changes within one tick look alike.
  lastChange = static_cast<uint32_t>(std::clock());
}

void TenMarkFile::addFile(ALock* operation, const char* name, const unsigned char* begin, const unsigned char* end) {
  QMutexLocker lock(&packageMutex());
  LOG4CXX_INFO(packageLog(), "addFile(" << (name ? name : "") << ")");
  // Tested under the mutex, so no other holder can insert the same name between this test and the
  // write. An existing entry stays as it is, without a message.
  if (!name || !begin || end <= begin || contains(name)) return;
  statusMessage(PackageTexts::tr("%1 is being inserted").arg(QString::fromUtf8(name)),
                kStatusMilliseconds);
  writeEntry(operation, name, begin, end);
}

void TenMarkFile::addOrReplaceFile(ALock* operation, const char* name, const unsigned char* begin,
                                   const unsigned char* end) {
  QMutexLocker lock(&packageMutex());
  LOG4CXX_INFO(packageLog(), "addOrReplaceFile(" << (name ? name : "") << ")");
  if (!name || !begin || end <= begin) return;
  const QString shown = QString::fromUtf8(name);
  // Asked before the write, since afterwards the entry exists in both cases.
  statusMessage(contains(name) ? PackageTexts::tr("%1 is being changed").arg(shown)
                               : PackageTexts::tr("%1 is being inserted").arg(shown),
                kStatusMilliseconds);
  writeEntry(operation, name, begin, end);
}

void TenMarkFile::removeFile(ALock* operation, const char* name) {
  QMutexLocker lock(&packageMutex());
  LOG4CXX_INFO(packageLog(), "removeFile(" << (name ? name : "") << ")");
  m_archive->removeFile(operation, name);
  statusMessage(tr("%1 is being deleted").arg(QString::fromUtf8(name ? name : "")), kStatusMilliseconds);
  lastChange = static_cast<uint32_t>(std::clock());
}

void TenMarkFile::beginTransaction() { m_archive->beginTransaction(); }

void TenMarkFile::applyModifications(ALock* operation) {
  QMutexLocker lock(&packageMutex());
  LOG4CXX_DEBUG(packageLog(), "applyModifications()");
  // Without a window nothing is flushed either; changes already made stay pending.
  if (!m_archive->isOpen() || !windowServices()) return;
  QString text;
  // When the window gives no text, the key table is skipped but the flush below still runs.
  if (windowServices()->rewriteContentXml(operation, text)) {
    // The rewrite stamps the program's version and the log each time; a key table that differs
    // only there, with no other change to go with it, is no change of the package.
    const QString keyTable = ContentXml::withoutStamps(text);
    // With an unchanged key table and nothing pending, content.xml is left alone. With an
    // unchanged key table and one replaced entry, it is stored again, so that its stamps go with
    // that change.
    if (keyTable != m_keyTable || m_archive->pendingChanges() > 0) {
      const QByteArray bytes = text.toUtf8();
      QByteArray stored;
      // m_keyTable may be empty or out of date while the entry already holds these very bytes; the
      // comparison then avoids a change that changes nothing.
      if (!readFile(operation, "content.xml", stored, false) || stored != bytes) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
        addOrReplaceFile(operation, "content.xml", data, data + bytes.size());
      }
      // Noted even when the entry was not rewritten, so that the next call finds no difference.
      m_keyTable = keyTable;
    }
  }
  // Taken after content.xml was added, so that it is counted, and before the flush.
  const int changes = m_archive->pendingChanges();
  m_archive->flush(operation);
  // The window's periodic refresh comes here too: with nothing added it says nothing, so the
  // count of an import is not replaced by "0 changes" a moment later.
  if (changes == 0) return;
  LOG4CXX_INFO(packageLog(), "applyModifications(): " << changes << " changes added");
  statusMessage(tr("%1 changes were added").arg(changes), kStatusMilliseconds);
}

void TenMarkFile::takeKeyTableAsLoaded(ALock* operation) {
  QMutexLocker lock(&packageMutex());
  QString text;
  // The text comes from the views rather than from the stored entry, because the views may write
  // the same content differently, and that alone must not count as a change. If they give none,
  // the note is empty and the next applyModifications falls back on comparing bytes.
  m_keyTable = windowServices() && windowServices()->rewriteContentXml(operation, text) ? ContentXml::withoutStamps(text)
                                                                                       : QString();
}

bool TenMarkFile::hasPendingChanges() { return m_archive->pendingChanges() != 0; }

// Follows the undo history, not the count of pending changes, so it can differ from
// hasPendingChanges.
bool TenMarkFile::isModified() { return m_archive->canUndo(); }

QString TenMarkFile::tempSubDir(const QString& name) {
  // m_tempFolder already ends in a separator, so the name is simply appended:
  // "/tmp/tenmarkAb12Cd/" and "ptmp" give "/tmp/tenmarkAb12Cd/ptmp/". absolutePath drops a
  // trailing separator, hence the one added on return.
  const QString folder = m_tempFolder + name;
  QDir().mkpath(folder);
  return QDir(folder).absolutePath() + QLatin1Char('/');
}

QString TenMarkFile::tempDir() {
  const char* configured = std::getenv("TENMARK_PTMP");
  // A variable set to nothing counts as unset. A configured folder is only named here, not
  // created, unlike the "ptmp" fallback.
  if (configured && *configured) return QString::fromLocal8Bit(configured) + QLatin1Char('/');
  return tempSubDir(QStringLiteral("ptmp"));
}

void TenMarkFile::statusMessage(const QString& text, int milliseconds) {
  gui_util::showStatusMessage(text, milliseconds);
}

void EntryReader::read(const char* name, void* context, Consumer consumer) {
  // The bytes live only for this call, so a consumer that needs them longer must copy them. A
  // length of 0 can mean a failed read or an empty entry; the consumer cannot tell which.
  QByteArray bytes;
  m_file.readFile(m_operation, name, bytes, false);
  if (consumer)
    consumer(context, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tenmark
