// The main window's encryption and decryption: the checks and names before encrypting, the
// openers' certificates, the card library's envelope calls and how each result is answered.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "tender/libs/card/pkavr.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/encrypted_file.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/message_boxes.h"
#include "tender/signer/ui/recipient_certificates.h"
#include "tender/signer/ui/translation_contexts.h"
#include "platform/ui/qt/window_handle.h"

// Declared by hand and not through a header, so the parameter types must be kept equal to the
// definition's: with C linkage the linker matches the name alone and would accept a differing
// signature.
extern "C" void cipherFuncInitRandom(const void* data, int length);

namespace {

constexpr int kWaitCursor = 3;
// The two entry types holdsSignature() accepts as a signature.
constexpr int kSignatureType = 101;
constexpr int kCoverSignatureType = 200;
// The package flags that mark a bid meant for the bidding wizard.
constexpr uint32_t kWizardFlags = 2 | 4;

// Searches the item and everything below it, depth first, and stops at the first signature. A
// folder entry never counts itself, but its children are still searched; a null item holds none.
bool holdsSignature(QTreeWidgetItem* item) {
  if (!item) return false;
  if (DokuListViewItem* entry = DokuListViewItem::fromItem(item))
    if (entry->entry() && !entry->entry()->folder &&
        (entry->entry()->dattyp == kSignatureType || entry->entry()->dattyp == kCoverSignatureType))
      return true;
  for (int i = 0; i < item->childCount(); ++i)
    if (holdsSignature(item->child(i))) return true;
  return false;
}

// The desktop's pixels mixed into the cipher component's random pool.
void seedRandomFromScreen() {
  // Without a screen or a picture the pool gets nothing from here and the encryption goes on, so
  // this is an addition to the pool and no precondition.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QImage image = screen->grabWindow(0).toImage();
  if (image.isNull()) return;
  cipherFuncInitRandom(image.constBits(), static_cast<int>(image.sizeInBytes()));
}

QString boxTitle(const QString& text) { return QApplication::applicationName() + " - " + text; }

// Moves from onto to, across volumes through a temporary copy beside to; false leaves to as it was.
bool moveAcross(const QString& from, const QString& to) {
  // The direct move is tried first; the copy below is only the way out when it fails.
  if (pelmo::FileUtil::moveFile(QFile::encodeName(from).constData(),
                                QFile::encodeName(to).constData()))
    return true;
  // The temporary copy lies in the target's own folder, so the last step is a move within one
  // folder and the target's name never stands for a half-written file.
  const QString part = to + ".part";
  // QFile::copy() does not overwrite, so a part file left by an earlier run would make the copy
  // fail.
  QFile::remove(part);
  if (!QFile::copy(from, part)) return false;
  if (!pelmo::FileUtil::moveFile(QFile::encodeName(part).constData(),
                                 QFile::encodeName(to).constData())) {
    QFile::remove(part);
    return false;
  }
  // The source goes last, once the target is complete. Whether its removal works does not change
  // the result, as the data has already arrived.
  QFile::remove(from);
  return true;
}

}  // namespace

// Hands out a reference to one table shared by all callers. encryptPackage() and decryptPackage()
// look their library function up here at each call, so an entry assigned through the reference
// takes effect from the next call on.
MainWindow::EnvelopeCalls& MainWindow::envelopeCalls() {
  static EnvelopeCalls calls{&PKAVR_encryptFile, &PKAVR_decryptFile};
  return calls;
}

// Asks its questions in order and stops at the first one that forbids encrypting: files open
// elsewhere, an unsigned bid, unsaved changes. True only means the user agrees to go on; nothing
// is saved here, which is why encryptPackage() calls strip() straight afterwards.
bool MainWindow::mayEncrypt(QWidget* parent, const QString& packageName) {
  if (DokuListViewItem::anyFileOpenExternally()) {
    tellBox(parent, QMessageBox::Warning, tr("Encrypt"),
            tr("Please close all open files before encrypting!"), "filesOpen");
    return false;
  }
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  // Either flag is enough: flags of 4 give 4 & 6 = 4 and lead to the question. Only the first
  // button, answer 0, goes on.
  if (!holdsSignature(m_rootItems.item(3)) && (file.flags & kWizardFlags) &&
      askBox(parent, QMessageBox::Warning, tr("Encryption"),
             tr("You are trying to encrypt your document. For submission use the Bidding wizard "
                "please.\nPress Yes if you want to encrypt your unsigned document."),
             "unsignedBid", {{tr("Yes"), "IDYES"}, {tr("No"), "IDNO"}}, 0, 1) != 0)
    return false;
  if (file.isModified())
    return askBox(parent, QMessageBox::Question, tr("Encrypt"),
                  tr("You must save your document before encrypting!\n\n Do you want to save your "
                     "changes to %1 now?")
                      .arg(packageName),
                  "saveBeforeEncrypt", {{tmrk::tr("Yes"), "IDYES"}, {tmrk::tr("No"), "IDNO"}}, 0,
                  1) == 0;
  return true;
}

// Proposes the package's path with its last extension replaced and lets the user change it. An
// empty result means that no name was chosen, and encryptPackage() then stops.
QString MainWindow::encryptTargetName(QWidget* parent, const QString& packagePath) {
  QString proposal = packagePath;
  const qsizetype dot = proposal.lastIndexOf('.');
  // The dot must belong to the file name and not to a folder. "/a/bid.tenmark" becomes
  // "/a/bid.psp7", while in "/a.b/bid" a slash follows the dot, so nothing is cut and the result
  // is "/a.b/bid.psp7".
  if (dot > 0 && proposal.indexOf('/', dot) < 0) proposal.truncate(dot);
  proposal += ".psp7";
  return gui_util::getSaveFileName(proposal, filterEncryptedFiles(), parent, "", tr("Encrypt"));
}

// Makes the file's path free, by deleting the file or by renaming it. True means that nothing
// stands at the path any more; false means that the user gave up and the file is still there.
bool MainWindow::resolveExistingTarget(QWidget* parent, const QFileInfo& file) {
  const QString name = file.fileName();
  const int answer = askBox(
      parent, QMessageBox::Question, boxTitle(tr("Decrypt")),
      tr("I need to write the file \"%1\",\nbut it already exists.\n\nWhat do you want me to do?")
          .arg(name),
      "targetExists",
      {{tr("Overwrite"), "overwrite"}, {tr("Rename..."), "rename"}, {tr("Abort"), "IDABORT"}}, 0,
      2);
  if (answer == 0) {
    // Another program may hold the file, so deletion is repeated until it succeeds or the user
    // aborts.
    for (;;) {
      if (QFile::remove(file.absoluteFilePath())) return true;
      if (askBox(parent, QMessageBox::Warning, boxTitle(tr("Decrypt")),
                 tr("Cannot overwrite file \"%1\".\nClose other applications that may lock this "
                    "file.")
                     .arg(name),
                 "cannotOverwrite", {{tr("Retry"), "IDRETRY"}, {tr("Abort"), "IDABORT"}}, 0,
                 1) != 0)
        return false;
    }
  }
  // Answer 1 is the renaming; everything else apart from the overwriting handled above counts as
  // an abort.
  if (answer != 1) return false;
  for (;;) {
    QFileDialog dialog(parent, boxTitle(tr("Rename existing file")), QString(),
                       tr("Decrypted intermediate file (*.psp7.dat)"));
    dialog.setObjectName("rename existing file dialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The suggestion adds to the full name, so "bid.psp7.dat" is offered as "bid.psp7.dat.bak".
    dialog.selectFile(file.absoluteFilePath() + ".bak");
    const QString chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                               ? dialog.selectedFiles().first()
                               : QString();
    // Choosing the same file would leave the path occupied, so it is caught before the rename.
    // Absolute paths are compared, so a different spelling relative to the current folder does not
    // hide the match.
    if (!chosen.isEmpty() && QFileInfo(chosen).absoluteFilePath() == file.absoluteFilePath()) {
      if (askBox(parent, QMessageBox::Warning, boxTitle(tr("Decrypt")),
                 tr("You didn't select a different filename."), "sameName",
                 {{tr("Retry"), "IDRETRY"}, {tr("Abort"), "IDABORT"}}, 0, 1) != 0)
        return false;
      continue;
    }
    // QFile::rename() does not replace an existing file, so a chosen name already in use ends in
    // the retry question. A dialog closed without a choice gets there too.
    if (!chosen.isEmpty() && QFile::rename(file.absoluteFilePath(), chosen)) return true;
    if (askBox(parent, QMessageBox::Warning, boxTitle(tr("Decrypt")),
               tr("Cannot write file \"%1\".\nClose other applications that may lock this file.")
                   .arg(name),
               "cannotRename", {{tr("Retry"), "IDRETRY"}, {tr("Abort"), "IDABORT"}}, 0, 1) != 0)
      return false;
  }
}

// Encrypts the package file on disk into target and returns true only if the envelope covers at
// least as many recipients as were preselected. With prepare the checks, the saving and the choice
// of name happen here and target is filled in; without it the caller must have done all that and
// pass a usable target.
bool MainWindow::encryptPackage(ALock& operation, QWidget* parent, bool prepare, QString& target,
                                int window) {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  const QString package = file.archivePath();
  if (prepare) {
    if (!mayEncrypt(parent, QFileInfo(package).fileName())) return false;
    // What is encrypted is the file on disk: a save that failed or was given up ends here.
    if (!file.strip(&operation, this)) return false;
    target = encryptTargetName(parent, package);
    if (target.isEmpty()) return false;
  }
  const gui_util::BusyScope busy(tr("Preparing encryption"), kWaitCursor);
  seedRandomFromScreen();

  // Every opener's certificate is checked before the card library sees any of them.
  const std::vector<tenmark::OpenerCertificate> openers =
      tenmark::collectCertificates(operation, m_rootItems, true, true);
  QStringList refused;
  std::vector<std::string> recipients;
  for (const tenmark::OpenerCertificate& opener : openers) {
    // Refusals are gathered and not answered one by one, so that a single message names all the
    // openers concerned. An opener without a subject is listed by its path.
    if (!opener.refusal.isEmpty()) {
      refused << QString("%1: %2").arg(opener.subject.isEmpty() ? opener.path : opener.subject,
                                       opener.refusal);
      continue;
    }
    // The card library gets each certificate as the Base64 text of its DER bytes.
    recipients.push_back(QByteArray::fromStdString(opener.der).toBase64().toStdString());
  }
  const QString title = boxTitle(tr("Encrypt"));
  // One refused opener is enough to stop; the envelope is not made for the remaining ones.
  if (!refused.isEmpty()) {
    tellBox(parent, QMessageBox::Warning, title,
            tr("The package names authorised openers whose certificates cannot be used:\n\n%1")
                .arg(refused.join('\n')),
            "openersRefused");
    return false;
  }
  const int32_t preselected = static_cast<int32_t>(recipients.size());
  // Noted once, before the library can write anything: after a failure it tells a file the attempt
  // created from one that was there before.
  const bool existed = QFileInfo::exists(target);
  // The encoded paths are kept in variables because the library gets pointers into them, which
  // must stay valid through all the attempts.
  const QByteArray input = QFile::encodeName(package);
  const QByteArray output = QFile::encodeName(target);
  for (;;) {
    // The list is passed by a pointer that allows changes, so each attempt starts from a fresh
    // copy and a retry offers the unchanged openers again.
    std::vector<std::string> attempt = recipients;
    int32_t count = 0;
    const DWORD result = static_cast<DWORD>(
        envelopeCalls().encrypt(window, input.constData(), output.constData(), &attempt, &count));
    LOG4CXX_INFO(tenmark::mainLogger(), "encryptPackage: result " << std::hex << result << std::dec
                                                                  << ", count " << count);
    // In this answer count is shown to the user as the highest permitted number of certificates,
    // not as the number encrypted for.
    if (result == QEM_E_NOT_INITIALIZED) {
      if (askBox(parent, QMessageBox::Warning, title,
                 tr("Please select no more than %1 certificates\nto allow for preselected "
                    "recipients.")
                     .arg(count),
                 "tooManyRecipients", {{tr("Retry"), "IDRETRY"}, {tr("Abort"), "IDABORT"}}, 0,
                 1) == 0)
        continue;
      return false;
    }
    // A cancelled selection is the user's own decision and gets no message.
    if (result == QEM_E_CANCELLED) return false;
    if (CqemSucceeded(result)) {
      // With 3 preselected openers a count of 3 or 4 is accepted, and a count of 2 is rejected
      // although the library reported success.
      if (count >= preselected) return true;
      // An envelope that leaves out a preselected opener could not be opened by the authority.
      if (!existed || QFileInfo::exists(target)) QFile::remove(target);
      tellBox(parent, QMessageBox::Warning, title,
              tr("Due to technical reasons, only %1 of %2\npreselected recipients has been "
                 "encrypted for.")
                  .arg(count)
                  .arg(preselected),
              "fewerRecipients");
      return false;
    }
    // After a failed call only a file that was not there beforehand is removed; one that already
    // existed is left alone.
    if (!existed) QFile::remove(target);
    tellBox(parent, QMessageBox::Warning, title, tr("Encryption failed."), "encryptionFailed");
    return false;
  }
}

// Decrypts a copy of the open envelope in the working folder, moves the clear package to a place
// the user chooses and opens it there. False covers both failures and a cancelled choice of name.
bool MainWindow::decryptPackage(ALock& operation) {
  if (!m_encryptedFile) return false;
  const gui_util::BusyScope busy(tr("Decrypt"), kWaitCursor);
  const QFileInfo encrypted(m_encryptedFile->path());
  // The comparison is case-sensitive and looks at the last extension only.
  if (!encrypted.isFile() || encrypted.suffix() != "psp7") return false;
  // The clear package is made in the private working folder, never beside the envelope.
  const QString folder = tenmark::TenMarkFile::instance().tempSubDir("decrypt");
  const QString copy = folder + encrypted.fileName();
  // The library is given just the copy's path; the clear package is expected beside it with ".dat"
  // added, so "bid.psp7" yields "bid.psp7.dat".
  const QString clear = copy + ".dat";
  // A clear file left by an earlier run would pass the existence test below as this run's result,
  // and a leftover copy would make QFile::copy() fail.
  QFile::remove(clear);
  QFile::remove(copy);
  if (!QFile::copy(encrypted.absoluteFilePath(), copy)) {
    tellBox(this, QMessageBox::Warning, tr("Decrypt"),
            tr("Error decrypting file: \n%1").arg(encrypted.absoluteFilePath()), "decryptFailed");
    return false;
  }
  const DWORD result = static_cast<DWORD>(
      envelopeCalls().decrypt(static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(platform::ui::WindowHandleFor(this))), QFile::encodeName(copy).constData()));
  // The copy has served its purpose whatever the result, so it goes before the result is looked
  // at.
  QFile::remove(copy);
  LOG4CXX_INFO(tenmark::mainLogger(), "decryptPackage: result " << std::hex << result << std::dec);
  // A success code alone is not enough: the clear file must exist as well.
  if (CqemFailed(result) || !QFileInfo::exists(clear)) {
    QFile::remove(clear);
    tellBox(this, QMessageBox::Warning, tr("Decrypt"),
            tr("Error decrypting file: \n%1").arg("<specify KAVR error here>"), "decryptFailed");
    return false;
  }
  QString proposal = encrypted.absoluteFilePath();
  proposal = QFile::decodeName(
      pelmo::FileUtil::replaceExtension(QFile::encodeName(proposal).constData(), "tenmark")
          .c_str());
  const QString chosen =
      gui_util::getSaveFileName(proposal, filterTenMarkFiles(), this, "", tr("Decrypt to"));
  if (chosen.isEmpty() || !moveAcross(clear, chosen)) {
    // The clear package does not stay in the working folder when the user cancels or the move
    // fails.
    QFile::remove(clear);
    return false;
  }
  // The envelope is let go and the current file closed only once the clear package stands at its
  // chosen place, so every earlier return leaves both as they were.
  m_encryptedFile.reset();
  closeFileDontSave(operation, false);
  return openFile(operation, chosen, false);
}
