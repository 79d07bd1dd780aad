// The disk copy of one package entry and the check that takes an outside edit back.
#include "tender/signer/ui/temp_document.h"

#include <filesystem>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

// The GAEB entries whose copy is a request file: editing it outside is not worth a warning.
bool isGaebEntry(const ContentEntry& entry) {
  // A folder is ruled out before its dattyp is looked at, so a folder with dattyp 1 still counts
  // as no GAEB entry.
  if (entry.folder) return false;
  return entry.dattyp == 1 || entry.dattyp == 14 || entry.dattyp == 105 || entry.dattyp == 106;
}

}  // namespace

// Compares the target of each readable descriptor link with the canonical path, byte for byte. The
// links hold resolved paths, so a symlink in the given path must be resolved first; a file that
// does not exist has no canonical path and counts as not open.
bool fileOpenByAnyProcess(const QString& path) {
  const QString wanted = QFileInfo(path).canonicalFilePath();
  if (wanted.isEmpty()) return false;
  const QByteArray target = QFile::encodeName(wanted);
  QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
  while (processes.hasNext()) {
    const QString pid = QFileInfo(processes.next()).fileName();
    bool numeric = false;
    pid.toInt(&numeric);
    // Only directories named by a number belong to processes; others, such as /proc/sys, are
    // passed over.
    if (!numeric) continue;
    // Processes of other users are not readable and cannot hold our private folder's files.
    QDirIterator fds("/proc/" + pid + "/fd", QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
      const QByteArray link = QFile::encodeName(fds.next());
      std::error_code error;
      const std::string points = std::filesystem::read_symlink(link.toStdString(), error).string();
      // A process may close the descriptor or end during the walk. read_symlink then reports
      // through error instead of throwing, and the link is skipped.
      if (!error && !points.empty() && QByteArray::fromStdString(points) == target) return true;
    }
  }
  return false;
}

void TempDocument::init(const QString& packagePath, bool showErrors, FileItemProxy* owner) {
  m_packagePath = packagePath;
  m_showErrors = showErrors;
  m_owner = owner;
  m_folder = TenMarkFile::instance().tempFolder();
  // The parts are joined as they are, so the separator must already be in one of them.
  m_diskPath = m_folder + packagePath;
  remember();
}

void TempDocument::remember() {
  const QFileInfo info(m_diskPath);
  // A missing file is kept as an invalid time and size -1. No file has that size, so even an empty
  // one that appears later differs from it.
  m_savedTime = info.exists() ? info.lastModified() : QDateTime();
  m_savedSize = info.exists() ? info.size() : -1;
}

bool TempDocument::extract(ALock& operation, bool hold) {
  QByteArray bytes;
  if (!TenMarkFile::instance().readFile(&operation, m_packagePath.toUtf8().constData(), bytes,
                                        m_showErrors))
    return false;
  // Reached only after a successful read, so a failed read leaves an existing disk copy as it was.
  return write(bytes, hold);
}

bool TempDocument::write(const QByteArray& data, bool hold) {
  // A held copy from an earlier opening is read-only: it is replaced, not written through.
  if (QFileInfo::exists(m_diskPath)) QFile::remove(m_diskPath);
  if (!pelmo::FileUtil::writeFile(
          pelmo::ByteString(data.constData(), static_cast<std::size_t>(data.size())),
          QFile::encodeName(m_diskPath).constData()))
    return false;
  if (hold) {
    // Other programs may read the copy but not write it.
    QFile::setPermissions(m_diskPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // From here on checkChanged returns false for this copy, whatever happens to the file.
    m_held = true;
  }
  // Must follow the write: otherwise our own new file would look like an outside edit to
  // checkChanged.
  remember();
  return true;
}

bool TempDocument::release() const {
  if (!QFileInfo::exists(m_diskPath)) return true;
  // Asked before removing, because Linux lets an open file be unlinked: the program would go on
  // writing to a file without a name.
  if (fileOpenByAnyProcess(m_diskPath)) return false;
  return QFile::remove(m_diskPath);
}

// Unlike release, this does not ask whether a program has the copy open, and a missing file gives
// false.
bool TempDocument::remove() { return QFile::remove(m_diskPath); }

// Looks at the time alone, while checkChanged also reacts to the size. Without a saved time an
// existing file counts as newer.
bool TempDocument::isNewer() const {
  const QDateTime time = QFileInfo(m_diskPath).lastModified();
  return time.isValid() && (!m_savedTime.isValid() || time > m_savedTime);
}

// Moves only the time; m_savedSize stays, so another size still counts as a change in
// checkChanged.
void TempDocument::touch() { m_savedTime = QFileInfo(m_diskPath).lastModified(); }

bool TempDocument::heldReadOnly() const {
  auto* launcher = m_owner ? m_owner->launcher() : nullptr;
  return launcher && launcher->readOnly();
}

bool TempDocument::checkChanged(ALock& operation, const Validator& validator, QByteArray& out) {
  if (heldReadOnly() || m_held) return false;
  const QFileInfo info(m_diskPath);
  const QDateTime time = info.lastModified();
  if (!time.isValid()) return false;
  // A later time or another size is enough. Saved at 10:00 with 500 bytes, a file of 10:05 with
  // 500 or of 10:00 with 480 goes on; 10:00 with 500 ends here.
  if (!(m_savedTime.isValid() && time > m_savedTime) && info.size() == m_savedSize) return false;
  QFile file(m_diskPath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  out = file.readAll();
  if (!m_owner) return false;
  if (m_owner->editMode()) {
    MainWindow* window = MainWindow::of(operation);
    // A refusal here leaves the saved time and size alone, so the next call examines the same edit
    // again.
    if (!validator(out) || (window && window->checkSignatureOf(operation, m_owner))) return false;
    QByteArray stored;
    // Taken over before the comparison, so that a program saving identical bytes does not cause
    // the same comparison at each call.
    m_savedTime = time;
    if (TenMarkFile::instance().readFile(&operation, m_packagePath.toUtf8().constData(), stored,
                                         false) &&
        stored == out)
      return false;
    m_savedSize = out.size();
    return true;
  }
  // Outside edit mode nothing is taken back; what follows only warns, at most once per object.
  if (!m_warnOnce) return false;
  if (isGaebEntry(m_owner->entry()) && !m_diskPath.endsWith(".d84")) return false;
  // Cleared before exec, whose event loop may lead to another check while the box is still open.
  m_warnOnce = false;
  QMessageBox box(
      QMessageBox::Warning, m_diskPath,
      tmrk::tr("You have edited a write-protected file! All changes will be discarded!"),
      QMessageBox::NoButton, MainWindow::of(operation));
  box.setObjectName("writeProtectedEdit");
  box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole)->setObjectName("IDOK");
  box.exec();
  return false;
}

void TempDocument::storeBack(ALock& operation, const QByteArray& data) {
  const auto* begin = reinterpret_cast<const unsigned char*>(data.constData());
  TenMarkFile::instance().addOrReplaceFile(&operation, m_packagePath.toUtf8().constData(), begin,
                                           begin + data.size());
  // Runs after the replacement, so the check sees the new bytes; without a window it is left out.
  if (MainWindow* window = MainWindow::of(operation)) window->checkIntegritySilently(operation);
}

bool TempDocument::reimport(ALock& operation, const Validator& validator) {
  QByteArray data;
  // The result decides, not the bytes: data may be filled even when checkChanged returns false.
  if (!checkChanged(operation, validator, data)) return false;
  LOG4CXX_DEBUG(mainLogger(), "reimport(" << m_packagePath.toStdString() << ")");
  storeBack(operation, data);
  return true;
}

}  // namespace tenmark
