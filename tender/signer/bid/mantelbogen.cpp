/*
 * Signs the documents picked for a mode as one message and keeps the result in the open package.
 * Control runs through sign(): it gathers the items, creates the bid summary, lets the dialog
 * confirm, and feeds text, sender and files to a MimeWriter whose output lands in one byte array.
 * The digest taken from that array links the later steps, as it names the stored entry and goes to
 * the cover sheet. Each step needs the one before, so a return before the entry is appended leaves
 * no new entry behind.
 */
#include "tender/signer/bid/mantelbogen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>

#include <set>

#include "platform/contract/result_codes.h"
#include "tender/signer/bid/certificate_subject.h"
#include "tender/signer/bid/sign_dialog.h"
#include "tender/signer/ui/cover_sheet.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/lib/certdlg/soft_key_settings.h"
#include "tender/signer/lib/mime/mime_writer.h"
#include "tender/signer/lib/pdf/pdf_update.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/smime_reader.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

constexpr int kCoverSheetEntry = 200;
constexpr int kSenderAddress = 6;
constexpr int kSubjectName = 2;

// Its tr() translates in the context the texts are filed under.
class CoverSheetTexts {
  Q_DECLARE_TR_FUNCTIONS(MainWindow)
};

// Returns 1 only for the first button, so "No" and closing the question both count as a refusal.
// With question false there is a single button, and the callers ignore the result.
int box(QWidget* parent, const QString& caption, const QString& text, bool question) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("coverSheetBox"));
  QPushButton* first = box.addButton(tmrk::tr(question ? "Yes" : "OK"), QMessageBox::AcceptRole);
  first->setObjectName(question ? QStringLiteral("IDYES") : QStringLiteral("IDOK"));
  if (question) box.addButton(tmrk::tr("No"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("IDNO"));
  box.setDefaultButton(first);
  box.exec();
  return box.clickedButton() == first;
}

pelmo::ByteString bytesOf(const QByteArray& bytes) {
  return pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Output callback of the writer: context is the QByteArray given to setOutput(), and each call
// adds its piece at the end.
void appendToByteArray(void* context, const char* data, int length) {
  if (length > 0) static_cast<QByteArray*>(context)->append(data, length);
}
const void* const kByteArrayTable[] = {reinterpret_cast<const void*>(&appendToByteArray)};


// Yields an empty string when the certificate or its function table is null, so sign() needs no
// check of its own before naming the sender.
QString encodedText(const CertHandle& certificate, int type) {
  if (!certificate.object || !certificate.functions || !certificate.functions->encodedString) return {};
  return asnStringText(certificate.functions->encodedString(certificate.object, type));
}

// The digest of the message's signed entity, the files filled in from the package.
QByteArray signedEntityDigest(ALock* operation, const QByteArray& message) {
  SMimeReader reader(operation, 0, true, "", "");
  reader.write(message.constData(), static_cast<std::size_t>(message.size()));
  return QByteArray::fromStdString(reader.digest());
}

}  // namespace

QString Mantelbogen::write(ALock* operation, const QByteArray& fingerprint) {
  return writeCoverSheet(operation, fingerprint);
}

void Mantelbogen::show(ALock* operation, QWidget* parent, const QByteArray& fingerprint) {
  showCoverSheet(operation, parent, fingerprint);
}

bool Mantelbogen::sign(ALock* operation, QWidget* parent, ::RootItems& roots, int mode, bool confirm) {
  // Only the certificate of the configured key is used: it names the sender.
  SoftKey key;
  readSoftKeyFromSettings(key, VSettings(QStringLiteral("pelmoware"), QStringLiteral("ten-mark"), 1));
  if (DokuListViewItem::anyFileOpenExternally()) {
    box(parent, CoverSheetTexts::tr("Sign"),
        CoverSheetTexts::tr("Please close all documents before signing! "), false);
    return false;
  }
  if (mode != SignDialog::kAwardDocuments && mode != SignDialog::kRecipientEntries && mode != SignDialog::kBid)
    return false;
  // Sources and results sit two roots apart: a bid is collected from root 1 and its message stored
  // under root 3, the other modes use 0 and 2.
  const SignableItems selection =
      collectSignableItems(roots.item(mode == SignDialog::kBid ? 1 : 0), mode == SignDialog::kRecipientEntries);
  // Incomplete documents do not stop the signing by themselves; anything but Yes ends it here,
  // before the summary is created.
  if (selection.failed > 0 &&
      !box(parent, CoverSheetTexts::tr("Sign"),
           CoverSheetTexts::tr("Some documents are incomplete. Do you still want to sign them?"),
           true))
    return false;
  TenMarkFile& file = TenMarkFile::instance();
  QString summary, error;
  if (!file.createBidSummary(operation, summary, error)) {
    box(MainWindow::of(operation), CoverSheetTexts::tr("Sign"), error, false);
    return false;
  }
  // Built even when confirm is false, because the signed text is read from dialog.text() further
  // down; only exec() is skipped then.
  SignDialog dialog(operation, parent, summary.toLatin1(), selection.items);
  if (confirm && dialog.exec() != QDialog::Accepted) return false;

  // Declared before the writer, which is given its address, so the array is destroyed after the
  // writer.
  QByteArray message;
  MimeWriter writer;
  // The kernel's request names the bid's package, not the writer's data file.
  writer.setShownName(QFile::encodeName(SignDialog::shownPackage(operation)).toStdString());
  writer.setOutput(&message, kByteArrayTable);
  writer.setText(bytesOf(dialog.text().toUtf8()), pelmo::ByteString("utf-8"));
  writer.setFileHook({&readPackageEntry, operation});
  writer.setSender(bytesOf(encodedText(key.certificate(), kSubjectName).toUtf8()),
                   bytesOf(encodedText(key.certificate(), kSenderAddress).toUtf8()));
  // The shown name goes in the local 8-bit encoding but the package path in UTF-8, so the two must
  // not be converted alike. No content is passed here.
  for (DokuListViewItem* item : selection.items)
    writer.addFile(bytesOf(signedDisplayName(item).toLocal8Bit()), bytesOf(item->path().toUtf8()));
  // An empty message counts as a failure even with a success code, since the digest and the entry
  // both need its bytes.
  if (CqemFailed(static_cast<DWORD>(writer.finish())) || message.isEmpty()) {
    box(parent, tmrk_mantel::tr("Cover-sheet signature"),
        tmrk_mantel::tr("The cover-sheet signature could not be made."), false);
    return false;
  }
  const QByteArray fingerprint = signedEntityDigest(operation, message);
  if (MainWindow* window = MainWindow::of(operation)) {
    TabRef tab = mode == SignDialog::kBid ? window->contractDocumentsTab(true) : window->awardDocumentsTab(true);
    if (tab) tab->resetSplitter();
  }
  DokuListViewItem* folder = roots.item(mode == SignDialog::kBid ? 3 : 2);
  if (!folder) return false;
  folder->setOpen(true);
  ContentEntry entry;
  entry.name = folder->uniqueChildName(hexText(fingerprint) + ".");
  entry.printed_string = QStringLiteral("Mantelbogen");
  entry.dattyp = kCoverSheetEntry;
  entry.visited = true;
  ItemProxyFactory factory(true);
  // The item has to exist first, because its path() is the key under which the bytes are stored.
  DokuListViewItem* item = factory.appendItem(folder, entry);
  const QByteArray path = item->path().toUtf8();
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.constData());
  // The bytes are passed as a half-open range, with the end pointer one past the last byte.
  file.addOrReplaceFile(operation, path.constData(), bytes, bytes + message.size());
  if (QTreeWidget* view = item->treeWidget()) view->setCurrentItem(item);
  // Comes last, once the entry is stored; whatever happens while showing the sheet, the result
  // stays true.
  show(operation, parent, fingerprint);
  return true;
}

}  // namespace tenmark
