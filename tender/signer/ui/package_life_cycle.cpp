// The package life cycle of the main window: open, close, save, save as, copy, move, reopen,
// the check for documents still open elsewhere, quitting and dropped files.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/lib/util/internal_log.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/message_boxes.h"
#include "tender/signer/ui/encrypted_file.h"
#include "tender/signer/ui/recipient_certificates.h"
#include "tender/signer/lib/certdlg/recipient_selection.h"
#include "tender/signer/ui/network_path.h"
#include "tender/signer/ui/package_loading.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {

// These are the numeric values of Qt::WaitCursor and Qt::BusyCursor, in the form BusyScope is
// given them.
constexpr int kWaitCursor = 3;
constexpr int kBusyCursor = 16;
constexpr qint64 kCopyBlock = 4096;

// The first refusal of a close while documents are open elsewhere only informs.
bool& firstRefusal() {
  // The flag lives as long as the process, so it is the first refusal of the whole run that
  // informs, not the first for each package.
  static bool first = true;
  return first;
}

// Its tr() translates in the context the texts are filed under.
class LifeCycleTexts {
  Q_DECLARE_TR_FUNCTIONS(MainWindow::DokuActions)
};

// Copies in blocks; false on any read or write error (the partial target is removed).
bool copyFile(const QString& from, const QString& to) {
  QFile source(from);
  QFile target(to);
  // The source is opened first because opening the target truncates it. An unreadable source
  // therefore leaves an existing target untouched.
  if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
  QByteArray block(kCopyBlock, Qt::Uninitialized);
  for (;;) {
    const qint64 got = source.read(block.data(), kCopyBlock);
    if (got < 0) break;
    if (got == 0) return target.flush();
    // A short write, for example on a full disk, counts as a failure just as an error result of -1
    // does.
    if (target.write(block.constData(), got) != got) break;
  }
  target.close();
  target.remove();
  return false;
}

}  // namespace

// Names and filters.

QString MainWindow::filterTenMarkFiles() { return tmrk::tr("ten-mark files (*.tenmark)"); }

QString MainWindow::filterEncryptedFiles() { return tmrk::tr("ten-mark files (*.psp7)"); }

QString MainWindow::filterOpenFiles() {
  return tmrk::tr(
      "all ten-mark files (*.tenmark;*.psp7;*.tsv);;ten-mark files (*.tenmark);;encrypted files "
      "(*.psp7);; time stamp files  (*.tsv)");
}

// The last suffix, whatever it is, gives way to the stamp and ".tenmark": bid.v2.psp7 becomes
// bid.v2_STAMP.tenmark. The folder part of the path is kept. A name without a suffix just gets
// both appended.
QString MainWindow::saveAsName(const QString& path, const QDateTime& when) {
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  return base + "_" + when.toString("yyyyMMdd-hhmm") + ".tenmark";
}

// Puts the stamp in front of the last ".tenmark" and keeps what follows it: bid.tenmark becomes
// bid_STAMP.tenmark. Without ".tenmark" the stamp goes at the very end, so bid.psp7 becomes
// bid.psp7_STAMP.
QString MainWindow::copyProposal(const QString& path, const QDateTime& when) {
  const QString stamp = "_" + when.toString("yyyyMMddhhmm");
  const qsizetype at = path.lastIndexOf(".tenmark");
  if (at < 0) return path + stamp;
  return path.left(at) + stamp + path.mid(at);
}

// Unlike saveAsName(), this cuts at the first dot of the file name and keeps everything after it:
// bid.v2.tenmark becomes bid_STAMP.v2.tenmark. The stamp includes seconds, so a retry in
// moveFile() a little later proposes a different name.
QString MainWindow::saveAsProposal(const QString& path, const QDateTime& when) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qsizetype dot = name.indexOf('.');
  const QString base = dot < 0 ? name : name.left(dot);
  const QString rest = dot < 0 ? QString() : name.mid(dot + 1);
  return QDir(info.path()).filePath(base + "_" + when.toString("yyyyMMddhhmmss") + "." + rest);
}

// Returns a bare file name without its folder. The cut is at the last dot, so bid.v2.tenmark gives
// bid.v2_sign.tenmark.
QString MainWindow::contractFileName(const QString& path) {
  const QFileInfo info(path);
  return info.completeBaseName() + "_sign." + info.suffix();
}

// A relative setting is taken below the documents folder, while an absolute one is used as it
// stands, because QDir::filePath() returns absolute paths unchanged.
QString MainWindow::samplesFolder() const {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString samples = m_machineSettings->value("samples folder").toString();
  return samples.isEmpty() ? documents : QDir(documents).filePath(samples);
}

// An empty result stands for a cancelled dialog, for the source itself being chosen and for a
// failed copy alike, so the caller cannot tell them apart.
QString MainWindow::saveCopy(const QString& path) {
  const QString chosen = gui_util::getSaveFileName(copyProposal(path), filterTenMarkFiles(), this,
                                                   "<name>", "<caption>");
  if (chosen.isEmpty()) return QString();
  // Copying a file onto itself would truncate it before its first block is read, so the same
  // absolute path is refused.
  if (QFileInfo(chosen).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) return QString();
  if (!copyFile(path, chosen)) return QString();
  return chosen;
}

// Open.

bool MainWindow::openFile(ALock& operation, const QString& path, bool viaGui) {
  // The log is cleared for opens that the user starts by menu or drop. saveAsSlot() passes false,
  // so the entries from its save stay in the log.
  if (viaGui && tenmark::internalLog()) tenmark::internalLog()->clear();
  // INFO: the program's log names every package opened.
  LOG4CXX_INFO(tenmark::mainLogger(), "openFile(" << path.toStdString()
                                                   << ", viaGui=" << (viaGui ? "true" : "false")
                                                   << ")");
  const gui_util::BusyScope busy(tr("Open file"), kWaitCursor);
  updateMenu();
  QApplication::processEvents();
  QString opened = QFileInfo(path).absoluteFilePath();
  QString message;
  // open_msg() may change the path: when the user saves a copy of a read-only package, opened
  // names that copy afterwards.
  const bool ok = open_msg(operation, opened, message);
  // A working copy of the wizard's is named by the package it stands for.
  const QString named = m_shownPackage.isEmpty() ? opened : m_shownPackage;
  // The message is shown whether or not the open succeeded. A question the user cancels returns
  // false with an empty message, so no second box follows it.
  if (!message.isEmpty())
    tellBox(this, QMessageBox::Information, tr("Opening: %1").arg(named), message, "openMessage");
  if (ok) {
    setWindowTitle(windowCaption());
    refreshItems(operation);
    QString absent;
    if (!DokuListView::checkEntries(absent))
      tellBox(this, QMessageBox::Critical, tr("Opening: %1").arg(named), absent, "missingEntries");
    // The signal carries a pointer to this local object. A receiver may use it during the call but
    // must not keep it.
    const QFileInfo info(opened);
    emit this->opened(&info);
  }
  // closeFileImp(), reached through open_msg(), stops the timer. It is started again here on
  // failure too, because a refused open may leave the earlier package open.
  startOperationTimer();
  checkIntegritySilently(operation);
  return ok;
}

// The order matters. Everything that can refuse the new file up front (network drive, unreadable
// file, read-only file) is settled while the current package is still open. Then closeFileImp()
// asks about unsaved changes, and after that m_writable is set and the new file is read. The path
// is both input and output: it can come back as the saved copy or as the package's archive path.
bool MainWindow::open_msg(ALock& operation, QString& path, QString& message) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "open_msg(" << path.toStdString() << ")");
  message.clear();
  // Continue is button 0. Cancel gives 1 and a box closed without a button gives -1, and both
  // refuse the open.
  if (isNetworkPath(path) &&
      askBox(this, QMessageBox::Information, tmrk::tr("ten-mark"),
             tr("You are about to open the tender documents\nfrom a network drive!") + "\n\n" +
                 tr("We recommend to always save and edit\ntender documents on your local "
                    "computer."),
             "networkDrive", {{tr("Continue"), "IDOK"}, {tr("Cancel"), "IDCANCEL"}}, 0, 1) != 0)
    return false;

  // The flag of the new file is set once the open one is closed: that one's save question
  // depends on its own flag.
  bool writable = true;
  // An unreadable file is refused before anything is asked or closed; a missing file is no
  // read-only package: the package model names what is wrong with it.
  if (message = tenmark::TenMarkFile::readError(path); !message.isEmpty()) {
    LOG4CXX_WARN(tenmark::mainLogger(), message.toStdString());
    return false;
  }
  const QFileInfo info(path);
  if (info.exists() && !info.isWritable()) {
    LOG4CXX_INFO(tenmark::mainLogger(), "trying to open a readonly package");
    const gui_util::BusyScope busy(tr("opening readonly package file"), kBusyCursor);
    // One translated label serves twice: with its "&" as the button's shortcut mark, and without
    // it in the sentence that tells the user which button to select.
    const QString saveAsText = LifeCycleTexts::tr("Save &As...");
    const int answer = askBox(this, QMessageBox::Warning, tr("Readonly Warning"),
                              tr("This package file is readonly!") + "\n" +
                                  tr("You may neither edit nor commit this package.") + "\n\n" +
                                  tr("In order to create a writable copy\nselect [%1].")
                                      .arg(QString(saveAsText).remove('&')),
                              "readonlyWarning",
                              {{LifeCycleTexts::tr("Open readonly"), "openReadonly"},
                               {saveAsText, "saveCopy"},
                               {LifeCycleTexts::tr("Cancel"), "IDCANCEL"}},
                              1, 2);
    // Answers follow the button order: 0 opens read-only, 1 saves a copy, and anything else,
    // including -1 for no button, cancels.
    if (answer == 0) {
      LOG4CXX_DEBUG(tenmark::mainLogger(), "do open readonly");
      writable = false;
    } else if (answer == 1) {
      LOG4CXX_DEBUG(tenmark::mainLogger(), "save a copy");
      // From here on the copy is opened instead of the original, so writable stays true. The
      // failure box below also appears when the user cancelled the file dialog, since saveCopy()
      // returns an empty path for that as well.
      path = saveCopy(path);
      if (path.isEmpty()) {
        LOG4CXX_WARN(tenmark::mainLogger(), "save a copy failed");
        tellBox(this, QMessageBox::Warning, saveAsText, tr("Failed to save a copy!"),
                "saveCopyFailed");
        return false;
      }
    } else {
      LOG4CXX_DEBUG(tenmark::mainLogger(), "cancel open");
      return false;
    }
  }

  // Cancel in the save question keeps the open package: nothing else is opened.
  LOG4CXX_DEBUG(tenmark::mainLogger(), "closeFile()");
  if (!closeFileImp(operation, true, tr("Close"), tr("Do you want to save the changes in %1?"),
                    false))
    return false;
  m_writable = writable;
  // Receipts are recognised here once their reader exists.
  if (std::shared_ptr<tenmark::EncryptedFile> encrypted = tenmark::EncryptedFile::read(path)) {
    // Both are set after closeFileImp(), which clears them. An encrypted file is not opened
    // through TenMarkFile here and m_packagePath stays empty, which is why openSlot() also looks
    // at m_encryptedPath for its start folder.
    m_encryptedFile = encrypted;
    m_encryptedPath = path;
    setReadOnlyMarkerVisible(false);
    encrypted->recipients(encryptedTab()->view(), m_shownPackage);
    return true;
  }

  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  try {
    if (!file.open(&operation, QFile::encodeName(path).constData(), message)) return false;
    setReadOnlyMarkerVisible(!m_writable);
    if (!loadPackage(operation, message)) {
      // A package the views refused was never shown: nothing of it is saved.
      closeFileImp(operation, false, QString(), QString(), true);
      return false;
    }
    path = file.archivePath();
    m_packagePath = path;
  } catch (const std::exception& fault) {
    // The exception's own text goes to the log, while the user gets a general message naming the
    // path.
    LOG4CXX_ERROR(tenmark::mainLogger(), "open_msg: " << fault.what());
    message = tr("Problems reading file: %1").arg(path);
    // The half-opened package is taken down step by step instead of through closeFileImp(), which
    // would first call refreshItems() and so work on items and modifications of a package that
    // failed to load.
    file.close(&operation);
    m_rootItems.clear();
    resetTabs();
    m_packagePath.clear();
    return false;
  }
  return true;
}

bool MainWindow::checkIntegritySilently(ALock&) {
  // The silent integrity check comes with the bid checks; nothing is refused before it.
  return true;
}

// Close.

void MainWindow::closeFile(ALock& operation) {
  // The result is not passed on. After Cancel in the save question the package is simply still
  // open.
  LOG4CXX_DEBUG(tenmark::mainLogger(), "closeFile()");
  closeFileImp(operation, true, tr("Close"), tr("Do you want to save the changes in %1?"), false);
}

// Asks nothing in either case. With discard false, a modified writable package is saved without a
// question; with discard true, that save step is skipped.
void MainWindow::closeFileDontSave(ALock& operation, bool discard) {
  LOG4CXX_DEBUG(tenmark::mainLogger(),
                "closeFileDontSave(discard=" << (discard ? "true" : "false") << ")");
  closeFileImp(operation, false, QString(), QString(), discard);
}

// Returns false in one case: the user was asked and pressed Cancel, and then the package stays
// open. With query true the user decides about unsaved changes; with query false they are saved
// silently unless discard is set. Callers that go on to open another file must stop on false.
bool MainWindow::closeFileImp(ALock& operation, bool query, const QString& caption,
                              const QString& text, bool discard) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "closeFileImp(query=" << (query ? "true" : "false")
                                                            << ", discard="
                                                            << (discard ? "true" : "false") << ")");
  stopOperationTimer();
  // While a package is open this applies its modifications, so it has to run before isModified()
  // is asked below.
  refreshItems(operation);
  m_receiptPath.clear();
  m_encryptedPath.clear();
  m_encryptedFile.reset();
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // A package opened read-only skips the question and the save, whatever was changed in the views.
  if (file.isOpen() && m_writable && !discard && file.isModified()) {
    if (query) {
      // No escape button is named, and Qt finds none among buttons that all have the action role,
      // so Esc has no effect and the user has to choose one of the three.
      const int answer = askBox(
          this, QMessageBox::Question, caption, QString(text).arg(shownPackagePath()),
          "saveChanges",
          {{tmrk::tr("Yes"), "IDYES"}, {tmrk::tr("No"), "IDNO"}, {tmrk::tr("Cancel"), "IDCANCEL"}},
          0, -1);
      if (answer == 2) return false;
      // Yes is button 0 and saves. No is button 1 and falls through to the close without saving.
      if (answer == 0) {
        file.applyModifications(&operation);
        file.strip(&operation, nullptr);
      }
    } else {
      file.applyModifications(&operation);
      file.strip(&operation, nullptr);
    }
  }
  file.close(&operation);
  setReadOnlyMarkerVisible(false);
  showItemInfo(operation, nullptr, false);
  m_rootItems.clear();
  resetTabs();
  m_packagePath.clear();
  setWindowTitle(windowCaption());
  // The file is closed by now, so this second call brings the menu up to date instead of applying
  // modifications.
  refreshItems(operation);
  return true;
}

// The first time files are found open elsewhere, the call refuses without offering a choice. Later
// calls let the user go on with Yes. With closeAfter the package is closed as well, and Cancel in
// its save question also makes the result false.
bool MainWindow::checkFilesClosed(ALock& operation, bool closeAfter) {
  if (DokuListViewItem::anyFileOpenExternally()) {
    if (firstRefusal()) {
      tellBox(this, QMessageBox::Information, tr("Close"),
              tr("Files are still open in other programs.\nPlease first close all open documents!"),
              "filesStillOpen");
      firstRefusal() = false;
      return false;
    }
    if (askBox(this, QMessageBox::Question, tr("Close"),
               tr("Files are still open in other programs. Do you still want to close TenMark?"),
               "filesStillOpen", {{tmrk::tr("Yes"), "IDYES"}, {tmrk::tr("No"), "IDNO"}}, 0,
               -1) != 0)
      return false;
  }
  if (closeAfter &&
      !closeFileImp(operation, true, tr("Close"), tr("Do you want to save the changes in %1?"),
                    false))
    return false;
  return true;
}

void MainWindow::refreshItems(ALock& operation) {
  ++m_refreshCount;
  DokuListViewItem::repaintMatching(operation);
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  if (file.isOpen())
    file.applyModifications(&operation);
  else
    updateMenu();
}

// Loads the views again from the package that is already open; the file itself is neither closed
// nor read through open_msg(), and no save question is asked. If loading fails, the package is
// closed and the window is left without one.
void MainWindow::reopen(ALock& operation) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "reopen()");
  m_rootItems.clear();
  QString message;
  if (!loadPackage(operation, message)) {
    tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
    // Taken before the file is closed and m_packagePath cleared, because the message shown
    // afterwards still has to name the package.
    const QString package = shownPackagePath();
    resetTabs();
    file.close(&operation);
    m_packagePath.clear();
    setWindowTitle(windowCaption());
    tellBox(this, QMessageBox::Information,
            tr("Errors have occurred while refreshing file: %1").arg(package), message,
            "reopenFailed");
  }
  checkIntegritySilently(operation);
}

// The contract package.

bool MainWindow::saveContract(ALock& operation, QWidget* parent, QFileInfo& target) {
  LOG4CXX_DEBUG(tenmark::mainLogger(),
                "saveContract() to dir " << target.absolutePath().toStdString());
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // The open package is stripped first, so nothing is built or written for the contract when that
  // step fails.
  if (!file.isOpen() || !file.strip(&operation, parent)) return false;
  // Of the caller's target just the folder counts. The file name comes from the archive, so
  // bid.tenmark gives bid_sign.tenmark, and the caller gets the full path back, even when a later
  // step fails.
  target = QFileInfo(QDir(target.absolutePath()).filePath(contractFileName(file.archivePath())));
  // Without the award documents and their signatures.
  RootItems reduced = m_rootItems;
  // The slots are emptied in the local copy; m_rootItems is left as it is for the views and for
  // loadRecipientList() below.
  reduced.item(0) = nullptr;
  reduced.item(2) = nullptr;
  const QString path = target.absoluteFilePath();
  LOG4CXX_DEBUG(tenmark::fileLogger(), "MainWindow::saveContract(" << path.toStdString() << ")");
  LOG4CXX_DEBUG(tenmark::fileLogger(), " - final action before stripped archive is written - ");
  // The content description and the list of entries are both made from the reduced items, so the
  // two leave out the same documents.
  QString content;
  if (!file.readContentXml(&operation, content) ||
      !tenmark::ContentXml::write(content, contentRootsOf(reduced)))
    return false;
  QStringList entries;
  reduced.collectFiles(entries);
  entries << "signature/recipient.dat";
  const QString cover = tenmark::mantelbogenData().file;
  if (!cover.isEmpty()) entries << cover;
  // The openers the package names (checked), or the stored list.
  tenmark::RecipientSelection recipients;
  tenmark::loadRecipientList(operation, m_rootItems, recipients);
  pelmo::ByteString serialized;
  recipients.save(serialized);
  // The explicit size keeps zero bytes within the serialized list, which a plain C string
  // conversion would cut off.
  const QByteArray list(serialized.c_str(), static_cast<qsizetype>(serialized.size()));
  return file.saveContract(&operation, QFile::encodeName(path), entries, content.toUtf8(), &list);
}

// Move.

bool MainWindow::moveFile(QWidget* parent, const QString& from, QString& to) {
  // Tries the move once without asking, then shows a box after each failure until the move
  // succeeds or the user gives up. A new name chosen on the way is written back to the caller's
  // variable, so on success it holds the place where the package really is.
  LOG4CXX_DEBUG(tenmark::mainLogger(),
                "moveFile(" << from.toStdString() << ", " << to.toStdString() << ")");
  QDir current;
  const QString source = QFileInfo(from).absoluteFilePath();
  // Both names are absolute, so the folder of the QDir object does not matter. QDir::rename() does
  // not replace an existing file, so a target that exists leads into the loop.
  if (current.rename(source, QFileInfo(to).absoluteFilePath())) return true;
  for (;;) {
    // errno is read before the logging and the file checks below, since those calls may change it.
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    LOG4CXX_ERROR(tenmark::mainLogger(),
                  "moveFile(..) failed with error \"" << error.toStdString() << "\"");
    const QFileInfo target(to);
    // Overwrite is offered when a writable target is in the way. For other failures, such as a
    // missing folder, removing the target would not help and the box has two buttons.
    const bool overwrite = target.exists() && target.isWritable();
    const QString text =
        tmrk::tr("Could not move package file to\n  %1").arg(to) + "\n(" + error + ")";
    int answer;
    // The values are the button positions that askBox() returns. Overwrite comes last, so Save as
    // and Cancel keep 0 and 1 in the box without it.
    enum { kSaveAs, kCancel, kOverwrite };
    if (overwrite) {
      answer = askBox(parent, QMessageBox::Warning, tmrk::tr("ten-mark"), text, "moveFile",
                      {{tr("Save as..."), "saveAs"}, {tr("Cancel"), "IDCANCEL"},
                       {tr("Overwrite"), "overwrite"}},
                      kOverwrite, kCancel);
    } else {
      answer = askBox(parent, QMessageBox::Warning, tmrk::tr("ten-mark"), text, "moveFile",
                      {{tr("Save as..."), "saveAs"}, {tr("Cancel"), "IDCANCEL"}}, kSaveAs,
                      kCancel);
    }
    if (answer == kCancel) {
      LOG4CXX_DEBUG(tenmark::mainLogger(), "moveFile(..) canceled");
      return false;
    }
    if (answer == kOverwrite) {
      LOG4CXX_DEBUG(tenmark::mainLogger(), "moveFile(..) overwrite");
      // The old target has to go first because rename() will not replace it. If the move fails
      // again afterwards, the next box has no Overwrite, as the target no longer exists.
      if (!current.remove(target.absoluteFilePath())) {
        tellBox(parent, QMessageBox::Warning, tmrk::tr("ten-mark"),
                tmrk::tr("Can't overwrite\n  %1").arg(to), "cantOverwrite");
        return false;
      }
    } else if (answer == kSaveAs) {
      const QString chosen = gui_util::getSaveFileName(saveAsProposal(to), filterTenMarkFiles(),
                                                       parent, "moveFile", tmrk::tr("ten-mark"));
      // A cancelled dialog ends the move: there is no name to try.
      if (chosen.isEmpty()) {
        LOG4CXX_DEBUG(tenmark::mainLogger(), "moveFile(..) canceled");
        return false;
      }
      to = chosen;
      LOG4CXX_DEBUG(tenmark::mainLogger(), "moveFile(..) save as \"" << to.toStdString() << "\"");
    } else {
      LOG4CXX_DEBUG(tenmark::mainLogger(), "moveFile(..) impossible user choice");
      return false;
    }
    if (current.rename(source, QFileInfo(to).absoluteFilePath())) return true;
  }
}

// Slot bodies.

void MainWindow::openSlot(ALock& operation) {
  // With false the current package is not closed yet. openFile() does that once a file has been
  // chosen and accepted, so cancelling the file dialog keeps the package open.
  if (checkFilesClosed(operation, false)) {
    // The dialog starts at the file shown now, whichever kind it is, and at the samples folder
    // when none is shown.
    QString start = m_packagePath;
    if (start.isEmpty()) start = m_receiptPath;
    if (start.isEmpty()) start = m_encryptedPath;
    if (start.isEmpty()) start = samplesFolder();
    const QString chosen =
        QFileDialog::getOpenFileName(this, tmrk::tr("Open ten-mark"), start, filterOpenFiles());
    if (!chosen.isEmpty()) openFile(operation, chosen, true);
  }
  QApplication::setOverrideCursor(Qt::ArrowCursor);
}

void MainWindow::saveSlot(ALock& operation) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  if (!file.isOpen() || !m_writable) return;
  // A window that was already disabled on entry stays disabled, because the guard below undoes
  // just what this slot changed.
  const bool wasEnabled = isEnabled();
  // Re-enabled on every way out, also an exception.
  struct Enable {
    QWidget* window;
    bool enable;
    ~Enable() {
      if (enable) window->setEnabled(true);
    }
  } enable{this, wasEnabled};
  setEnabled(false);
  file.strip(&operation, this);
}

// The result is emptied first, so it stays empty when no package is open or the dialog is
// cancelled. It receives the chosen name before the write, so a name there does not prove that
// saving succeeded.
void MainWindow::saveAsSlot(ALock& operation, QString* result) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  if (result) result->clear();
  if (!file.isOpen()) return;
  const QString chosen = gui_util::getSaveFileName(saveAsName(file.archivePath()),
                                                   filterTenMarkFiles(), this, "saveAs",
                                                   tr("Save as:"));
  if (result) *result = chosen;
  if (chosen.isEmpty()) return;
  // A failed write keeps the package open as it was: nothing is lost.
  if (!file.saveToFile(&operation, QFile::encodeName(chosen).constData())) {
    tellBox(this, QMessageBox::Warning, tr("Save as:"), tr("Failed to save a copy!"),
            "saveAsFailed");
    return;
  }
  // The old package is closed directly, without closeFileImp() and its save question, because its
  // contents have just been written to the chosen file. The openFile() call below then finds no
  // package open and does not ask either.
  file.close(&operation);
  m_rootItems.clear();
  resetTabs();
  m_packagePath.clear();
  openFile(operation, chosen, false);
}

// Drops.

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any URLs are accepted at this point, including remote ones and several at once. dropFiles()
  // sorts them out and tells the user why a drop is refused.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

// URLs that are not local are left out before counting, so a local file dropped together with a
// web link counts as one file and is opened.
void MainWindow::dropFiles(ALock& operation, const QMimeData* data) {
  QStringList files;
  if (data)
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
  // A folder is no package: it is refused as data that is not a local file.
  if (files.isEmpty() || (files.size() == 1 && !QFileInfo(files.first()).isFile())) {
    tellBox(this, QMessageBox::Warning, tmrk::tr("ten-mark"),
            tr("Dropped data doesn't represent a local file."), "dropRefused");
    return;
  }
  if (files.size() > 1) {
    tellBox(this, QMessageBox::Warning, tmrk::tr("ten-mark"),
            tr("Dropped data represents more than one file.") + "\n\n" +
                tr("Only drag single Ten-Mark packages."),
            "dropRefused");
    return;
  }
  // Yes only agrees to the replacement; unsaved changes are asked about separately when openFile()
  // closes the package. A shown encrypted file does not lead to this question, as it is not open
  // in TenMarkFile.
  if (tenmark::TenMarkFile::instance().isOpen() &&
      askBox(this, QMessageBox::Question, tmrk::tr("ten-mark"),
             tmrk::tr("Do you want to close your current ten-mark document and open %1?")
                 .arg(files.first()),
             "askReplacePackage", {{tmrk::tr("Yes"), "IDYES"}, {tmrk::tr("No"), "IDNO"}}, 0,
             1) != 0)
    return;
  openFile(operation, files.first(), true);
}
