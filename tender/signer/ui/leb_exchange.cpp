// Service-entry sheets handed to Ledgerly: the control file, the start of the tool and the
// sheet's status and contents taken back when it ends.
#include "tender/signer/ui/leb_exchange.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <log4cxx/logger.h>

#include "platform/os/library.h"
#include "platform/ui/qt/box_owner.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/shell_file_type_icon.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {
namespace {

constexpr int kServiceEntrySheet = 32;
constexpr int kStatusColumn = 1;
constexpr int kAlreadyStartedMilliseconds = 2000;
constexpr int kControlIndent = 2;

QString workFolder() { return TenMarkFile::instance().tempFolder(); }

// The working folder's path of an entry, or empty when it would leave the folder.
QString diskPathOf(const QString& packagePath) { return pathInsideFolder(workFolder(), packagePath); }

}  // namespace

// Returned by reference so that the LebItemProxy constructor can raise the one shared value.
unsigned& highestLebNumber() {
  static unsigned highest = 0;
  return highest;
}

// Set by launch() and cleared by procReturned() or by the handler of a failed start. It also
// records that a wait cursor is set, so the flag and the cursor have to change together.
bool& ledgerlyRunning() {
  static bool running = false;
  return running;
}

unsigned lebNumberOfName(const QString& name) {
  bool ok = false;
  // "12.a.leb" gives 12. "sheet.leb", "-3" and a number too large for unsigned fail to convert and
  // give 0.
  const unsigned number = name.section(QLatin1Char('.'), 0, 0).toUInt(&ok);
  return ok ? number : 0;
}

QString lerfControlPath(const QString& sheetFolderPath) {
  // The folder path is expected to end with a slash: "a/b/" becomes "a/b/../lerf.xml" and then
  // "a/lerf.xml". An empty path leaves "../lerf.xml", which the next test replaces by "lerf.xml".
  const QString above = QDir::cleanPath(sheetFolderPath + QStringLiteral("../lerf.xml"));
  // A sheet at the top of the package would put it above the working folder.
  if (above.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(above)) return QStringLiteral("lerf.xml");
  return above;
}

// On false the document may already hold some catalog elements, so callers must drop it. The
// element and node parameters are handles, so passing them by value still changes the caller's
// document.
bool appendCatalogues(ALock& operation, QDomDocument& document, QDomElement parent, QDomNode before) {
  for (const ProxyRef& catalogue : catalogueProxies()) {
    auto* file = dynamic_cast<FileItemProxy*>(catalogue.get());
    if (!file || !file->extractToTemp(operation)) return false;
    QDomElement element = document.createElement(QStringLiteral("catalog"));
    element.setAttribute(QStringLiteral("dattyp"), QString::number(file->entry().dattyp));
    element.setAttribute(QStringLiteral("path"), workFolder() + QLatin1Char('/') + file->path());
    // Inserting each element before the same node keeps the catalogues in their list order.
    if (before.isNull()) parent.appendChild(element);
    else parent.insertBefore(element, before);
  }
  return true;
}

// The state element is created first because it is the anchor for the rest: leb is inserted before
// it, then the catalogues between the two. The children of the root end up as leb, the catalogues,
// state.
bool buildLerfControlDocument(ALock& operation, LebItemProxy& sheet, QDomDocument& document) {
  document = QDomDocument();
  document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                            QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  QDomElement root = document.createElement(QStringLiteral("lerf"));
  document.appendChild(root);
  QDomElement state = document.createElement(QStringLiteral("state"));
  state.setAttribute(QStringLiteral("ready"), QStringLiteral("false"));
  root.appendChild(state);
  QDomElement leb = document.createElement(QStringLiteral("leb"));
  leb.setAttribute(QStringLiteral("checkonly"), QStringLiteral("false"));
  // A committed sheet is opened for viewing only; procReturned likewise takes nothing back for it.
  leb.setAttribute(QStringLiteral("readonly"),
                   sheet.status() == QLatin1String(kSheetStatusCommitted) ? QStringLiteral("true")
                                                                          : QStringLiteral("false"));
  leb.setAttribute(QStringLiteral("path"), workFolder() + QLatin1Char('/') + sheet.path());
  root.insertBefore(leb, state);
  return appendCatalogues(operation, document, root, state);
}

bool WrittenFile::write(const QByteArray& bytes) {
  QFile file(diskPath);
  QDir().mkpath(QFileInfo(diskPath).absolutePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
  // Close before asking for time and size: bytes still in the buffer would be missing from them,
  // and changed() would later take the tool's untouched input for a change.
  file.close();
  const QFileInfo info(diskPath);
  time = info.lastModified();
  size = info.size();
  return true;
}

bool WrittenFile::changed() const {
  const QFileInfo info(diskPath);
  // A file that is gone counts as unchanged, so nothing is read back from it. A different size is
  // enough even when the time is not newer.
  return info.exists() && (info.lastModified() > time || info.size() != size);
}

QString javaProgram() { return QString::fromStdString(platform::ProgramFile("java.exe")); }

void ProcessLauncher::ProcReturned() { m_owner.procReturned(); }

LebLauncher::LebLauncher(LebItemProxy* owner) : m_owner(owner), m_process(*this) {
  // A tool that cannot be started must not leave the flag and the wait cursor behind.
  QObject::connect(&m_process.process(), &QProcess::errorOccurred, &m_process, [this](QProcess::ProcessError error) {
    // No finished signal follows a failed start, so procReturned will not run and its clean-up has
    // to happen here. This connection is made once and stays, because launch() disconnects only
    // the finished signal.
    if (error != QProcess::FailedToStart || !ledgerlyRunning()) return;
    LOG4CXX_ERROR(mainLogger(), "Ledgerly could not be started: " << m_process.process().errorString().toStdString());
    ledgerlyRunning() = false;
    QApplication::restoreOverrideCursor();
    QFile::remove(m_control.diskPath);
    TenMarkFile::instance().statusMessage(tmrk::tr("Ledgerly could not be started"), kAlreadyStartedMilliseconds);
  });
}

// Must succeed before launch(), which passes on the control file's path stored here. Both writes
// also record the time and size against which procReturned and takeBack later detect changes.
bool LebLauncher::prepare(const QDomDocument& document, ALock& operation) {
  m_control.diskPath = diskPathOf(lerfControlPath(m_owner->folderPath()));
  if (m_control.diskPath.isEmpty()) return false;
  QByteArray text = document.toByteArray(kControlIndent);
  // Cuts the text at its first zero byte, if it has one, before it goes to disk.
  if (const auto zero = text.indexOf('\0'); zero >= 0) text.truncate(zero);
  if (!m_control.write(text)) return false;
  m_sheet.diskPath = diskPathOf(m_owner->path());
  QByteArray sheet;
  if (m_sheet.diskPath.isEmpty() ||
      !TenMarkFile::instance().readFile(&operation, m_owner->path().toUtf8().constData(), sheet, true))
    return false;
  return m_sheet.write(sheet);
}

bool LebLauncher::launch() {
  if (ledgerlyRunning()) {
    TenMarkFile::instance().statusMessage(tmrk::tr("LerfExe already started"), kAlreadyStartedMilliseconds);
    return false;
  }
  QProcess& process = m_process.process();
  process.setWorkingDirectory(QCoreApplication::applicationDirPath());
  // The launcher is reused for later openings of the sheet; without the disconnect, procReturned
  // would run once per earlier launch when the tool ends.
  QObject::disconnect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &m_process, nullptr);
  QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &m_process,
                   &ProcessLauncher::ProcReturned);
  // The flag is set before start() so that the handler of a failed start, which ignores errors
  // while the flag is false, can undo both it and the cursor.
  ledgerlyRunning() = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  process.start(javaProgram(), {QStringLiteral("-jar"), QStringLiteral("Ledgerly.jar"), m_control.diskPath});
  // Means that the start was requested; a failure is reported through errorOccurred, not by this
  // result.
  return true;
}

// Reads the answer first, then the sheet, and applies the package changes last. Failures are
// thrown as exceptions, which procReturned turns into a log entry and a message box.
void LebLauncher::takeBack(ALock& operation) {
  QFile file(m_control.diskPath);
  QDomDocument control;
  if (!file.open(QIODevice::ReadOnly) || !control.setContent(&file))
    throw std::runtime_error("the control file cannot be read");
  const QDomElement state = control.elementsByTagName(QStringLiteral("state")).item(0).toElement();
  // A missing state element or attribute reads as empty and makes the sheet "inconsistent".
  const bool ready = state.attribute(QStringLiteral("ready")).toLower() == QLatin1String("true");
  const char* status = ready ? kSheetStatusInProcess : kSheetStatusInconsistent;
  m_owner->entry().status = QString::fromLatin1(status);
  if (DokuListViewItem* item = m_owner->treeItem())
    item->setText(kStatusColumn, QCoreApplication::translate("Status", status));
  // An untouched sheet is not written to the package again; the new status is still applied below.
  if (m_sheet.changed()) {
    QFile sheet(m_sheet.diskPath);
    if (!sheet.open(QIODevice::ReadOnly)) throw std::runtime_error("the sheet cannot be read back");
    const QByteArray bytes = sheet.readAll();
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    // The file is passed as a begin and end pointer into bytes, which therefore has to outlive the
    // call.
    TenMarkFile::instance().addOrReplaceFile(&operation, m_owner->path().toUtf8().constData(), begin,
                                            begin + bytes.size());
  }
  TenMarkFile::instance().applyModifications(&operation);
  if (DokuListViewItem* item = m_owner->treeItem()) item->refresh();
}

// Runs when the process has finished, whatever its exit code. If the tool left the control file
// untouched, status and sheet stay as they were, even if the sheet file on disk was altered.
void LebLauncher::procReturned() {
  if (ledgerlyRunning()) {
    ledgerlyRunning() = false;
    // Qt stacks override cursors, so the one set in launch() needs exactly one restore. It happens
    // before takeBack so that an error box does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
  }
  ALock operation{"LebLauncher::procReturned"};
  // A committed sheet is only shown; the tool tells a change by rewriting the control file.
  if (m_owner->status() != QLatin1String(kSheetStatusCommitted) && m_owner->editMode() && m_control.changed()) {
    try {
      takeBack(operation);
    } catch (const std::exception& fault) {
      LOG4CXX_ERROR(mainLogger(), "procReturned: " << fault.what());
      QMessageBox::critical(platform::ui::BoxOwner(), QStringLiteral("ERROR"), tmrk::tr("Technical error"));
    }
  }
  // Removed after failures and for committed sheets too, so no old answer is left for the next
  // run.
  QFile::remove(m_control.diskPath);
}

}  // namespace tenmark

using tenmark::highestLebNumber;

LebItemProxy::LebItemProxy(const tenmark::ContentEntry& entry) : FileItemProxy(entry) {
  // The number only rises: after "7.leb", a "3.leb" leaves it at 7, and a name without a number
  // counts 0 and changes nothing.
  highestLebNumber() = std::max(highestLebNumber(), tenmark::lebNumberOfName(entry.name));
}

QDomDocument LebItemProxy::createLerfDocument() {
  QDomDocument document;
  document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                            QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  document.appendChild(document.createElement(QStringLiteral("leb")));
  return document;
}

void LebItemProxy::open(ALock& operation) {
  if (entry().dattyp != tenmark::kServiceEntrySheet) return;
  // The launcher is created at the first opening and kept; any launcher of another type is
  // replaced, which makes the static_cast below valid.
  if (!dynamic_cast<tenmark::LebLauncher*>(launcher())) setLauncher(std::make_unique<tenmark::LebLauncher>(this));
  auto* sheetLauncher = static_cast<tenmark::LebLauncher*>(launcher());
  // While the tool runs, the shared control file is its input: refuse before writing it.
  if (tenmark::ledgerlyRunning()) {
    // With the flag set, launch() only shows its status message and returns false.
    sheetLauncher->launch();
    return;
  }
  QDomDocument control;
  if (!tenmark::buildLerfControlDocument(operation, *this, control)) return;
  // Starts the tool only when both the control file and the sheet are on disk.
  if (sheetLauncher->prepare(control, operation)) sheetLauncher->launch();
}
