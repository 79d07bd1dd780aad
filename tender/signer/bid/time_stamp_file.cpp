/*
 * Loads a receipt file and shows it in a tree, once as the receipt with its time stamp and once as
 * a list of signatures. load builds three objects in order: the receipt, the time-stamp token
 * taken from it, and the signature over one of its parts. The show methods hang items with proxies
 * under a root item and start verification. Results come back through signals to the proxies,
 * which change their label, icon or state. TimeStampFile owns the signed data, and the proxies are
 * handed plain pointers to it.
 */
#include "tender/signer/bid/time_stamp_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTreeWidget>

#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

void ReceiptTextProxy::fillInfo(ALock&, ItemInfo& info) {
  info.help = tmrk_help::tr("This is a receipt.");
  info.addRow(tmrk::tr("Receipt"), m_detail);
}

// Receives the result of the hash check. Label and icon are stored even when no tree item is
// attached. Where there is one, setText changes only the text, so the view is repainted to show
// the new icon as well.
void StampItemProxy::update(const bool& ok) {
  m_label = ok ? tmrk::tr("File has been verified successfully.") : tmrk::tr("File could not be verified.");
  m_icon = ok ? checkMarkIcon() : crossMarkIcon();
  if (DokuListViewItem* item = treeItem()) {
    item->setText(0, m_label);
    if (QTreeWidget* view = item->treeWidget()) view->viewport()->update();
  }
}

SignedDataProxy::SignedDataProxy(pkcs::SignedData* signedData, QString name)
    : m_name(std::move(name)), m_signedData(signedData) {
  m_entry.dattyp = 101;
  m_subject = signedData->signerSubject(false);
  // State 2 stands until a result arrives, so an unchecked signature is not shown as valid. The
  // signal is connected before verify is called, as a result delivered during that call would
  // otherwise be lost.
  m_state = 2;
  connect(signedData, &pkcs::SignedData::verified, this, &SignedDataProxy::update);
  signedData->verify(0, true);
}

QPixmap SignedDataProxy::icon() const { return signStateIcon(m_state); }

int SignedDataProxy::checkSignature(ALock&, DokuListView*, int mode) {
  m_signedData->verify(0, mode == 1);
  return 0;
}

// Only stores the state; icon() turns it into a picture the next time it is asked.
void SignedDataProxy::update(const certdlg::SignState& state) { m_state = state.state; }

namespace {

// The DigestInfo (DER) of SHA-256 over the bytes, as Base64.
QString sha256DigestInfo(const QByteArray& bytes) {
  // The fixed 19-byte prefix and the 32-byte hash make 51 bytes, which is 68 Base64 characters
  // without padding.
  const QByteArray info = QByteArray::fromHex("3031300d060960864801650304020105000420") +
                          QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return QString::fromLatin1(info.toBase64());
}

// Links item and proxy in both directions: the item needs the proxy for its content, and the proxy
// needs the item to update it later. A null after is passed for the first child.
DokuListViewItem* addItem(QTreeWidgetItem* parent, QTreeWidgetItem* after, const ProxyRef& proxy) {
  auto* item = new DokuListViewItem(parent, after);
  item->setProxy(proxy);
  proxy->setTreeItem(item);
  item->setText(0, proxy->displayName());
  return item;
}

}  // namespace

// Returns null when the receipt is refused with an IOException, so callers have to test the
// result; other exceptions pass through. A returned object has its receipt, stamp and signature
// all set.
std::shared_ptr<TimeStampFile> TimeStampFile::load(const char* path) {
  const QString file = QString::fromLocal8Bit(path);
  QFile device(file);
  auto result = std::make_shared<TimeStampFile>();
  try {
    result->m_receipt = std::make_unique<Receipt>(device, QFileInfo(file).absolutePath());
  } catch (const io::IOException& refused) {
    // The caller tells the user; the reason goes to the log of the main window's operation.
    LOG4CXX_DEBUG(mainLogger(), "TimeStampFile::load(" << file.toStdString() << "): " << refused.what());
    return nullptr;
  }
  result->m_path = file;
  const Receipt& receipt = *result->m_receipt;
  result->m_stamp = std::make_unique<pkcs::TimestampToken>(receipt.token(), receipt.fileInfo().absoluteFilePath());
  // The signature is checked against the digest of part 1 without its surrounding white space.
  // Trimming matters, because a single extra line break would give a different hash.
  result->m_signature =
      std::make_unique<pkcs::SignedData>(receipt.signatureBody(), sha256DigestInfo(receipt.part(1).trimmed().toLatin1()));
  return result;
}

void TimeStampFile::showReceipt(QTreeWidget* view) {
  const QString name = m_receipt->message();
  auto* root = new DokuListViewItem(view);
  auto rootProxy = std::make_shared<ReceiptTextProxy>(tmrk::tr("Receipt"), name);
  root->setProxy(rootProxy);
  rootProxy->setTreeItem(root);
  root->setText(0, rootProxy->displayName());
  auto verification = std::make_shared<StampItemProxy>(tmrk::tr("Receipt"), name);
  const DateTime time = m_stamp->signingTime(false);
  // A date of all zeros means that the token gave no time. The label then ends after the colon,
  // where 0.0.0 would otherwise be formatted as a date.
  const bool noTime = !time.year && !time.month && !time.day;
  const QString labels[] = {tmrk::tr("Date of receipt: %1").arg(noTime ? QString() : dateTimeText(time, true)),
                            tmrk::tr("%1 time stamp:").arg(m_stamp->signerSubject(false)),
                            tmrk::tr("File: %1").arg(m_receipt->fileInfo().absoluteFilePath()),
                            tmrk::tr("Proof of receipt for:")};
  // The verification line comes first and reads "Receipt" until the check replaces its text. Each
  // further item is placed after the one before, which keeps the order of the labels.
  QTreeWidgetItem* last = addItem(root, nullptr, verification);
  for (const QString& label : labels) last = addItem(root, last, std::make_shared<StampItemProxy>(label, name));
  root->setExpanded(true);
  // Connected before verify starts, so the result reaches the line even if it is signalled at
  // once. The proxy is the receiver, so the connection ends with it.
  QObject::connect(m_stamp.get(), &pkcs::SignedData::verifiedHash, verification.get(), &StampItemProxy::update);
  m_stamp->verify(0, true);
  // A view outside a main window has no info panel to fill, and this step is left out.
  if (MainWindow* window = MainWindow::of(view)) {
    ALock operation{"showReceipt", window};
    window->showItemInfo(operation, rootProxy.get(), true);
  }
}

void TimeStampFile::showSignatures(QTreeWidget* view) {
  const QString name = m_receipt->message();
  auto* root = new DokuListViewItem(view);
  auto rootProxy = std::make_shared<ReceiptTextProxy>(tmrk::tr("Signatures"), name);
  root->setProxy(rootProxy);
  rootProxy->setTreeItem(root);
  root->setText(0, rootProxy->displayName());
  DokuListViewItem* stamp = addItem(root, nullptr, std::make_shared<SignedDataProxy>(m_stamp.get(), name));
  DokuListViewItem* service = addItem(root, stamp, std::make_shared<SignedDataProxy>(m_signature.get(), name));
  // The second signature's item is hidden, yet its proxy is still created and so starts the
  // verification of m_signature.
  service->setHidden(true);
  root->setExpanded(true);
}

}  // namespace tenmark
