// Reading an encrypted package's recipients and showing them.
#include "tender/signer/ui/encrypted_file.h"

#include <QFile>
#include <QTreeWidget>

#include "tender/libs/util/input.h"
#include "tender/signer/crypto/pkcs7_trees.h"
#include "tender/signer/crypto/recipient_lookup.h"
#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/translation_contexts.h"

// Scans a file for an EnvelopedData structure, keeps the raw DER of its recipient entries and
// shows them as a small tree. Parser hooks collect the content type and the entries while the
// document is read, and a result exists only if both checks at the end pass. Subjects are not
// looked up until the tree is filled, so reading needs no certificate manager. The proxies then
// supply the names and help texts for the root and its children.
extern "C" CertManagerHandle pelmoGetCertManager();

namespace tenmark {

namespace {

constexpr char kEnvelopedData[] = "1.2.840.113549.1.7.3";
constexpr int kSubjectText = 2;

}  // namespace

std::shared_ptr<EncryptedFile> EncryptedFile::read(const QString& path) {
  try {
    std::vector<std::string> recipients;
    std::string type;
    Schema s;
    TreeHooks hooks;
    hooks.contentType = [&](const ASNItem& item) {
      // The first type reported wins, so a later one, such as that of the content inside the
      // envelope, does not replace it.
      if (type.empty()) type = elementOf(item).toStdString();
    };
    hooks.recipientInfo = [&](const ASNItem& item) {
      recipients.push_back(elementOf(item).toStdString());
    };
    ContentInfoBuilder info(s, hooks);
    info.registerContent(kEnvelopedData, EnvelopedDataBuilder::build(s, hooks));
    pelmo::SeekableInput* raw =
        pelmo::SeekableInput::createFileInput(QFile::encodeName(path).constData());
    if (!raw) return nullptr;
    pelmo::RefPtr<pelmo::SeekableInput> input(raw);
    // Drops the creation reference; the smart pointer holds its own and frees the input on each
    // way out, exceptions included.
    raw->release();
    if (!pelmo::ASNBuild::readDocument(*input, &info.makeContentInfo(), nullptr)) return nullptr;
    // The type's DER: 06 09 2A 86 48 86 F7 0D 01 07 03.
    static const std::string kEnvelopedOid("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x03", 11);
    // The comparison covers the whole element: tag 06, length 09 and nine content bytes, 11 in
    // all.
    if (type != kEnvelopedOid || recipients.empty()) return nullptr;
    auto file = std::make_shared<EncryptedFile>();
    file->m_path = path;
    file->m_recipients = std::move(recipients);
    return file;
  } catch (const std::exception& fault) {
    // Only a thrown fault is logged; the null returns above are silent.
    LOG4CXX_WARN(fileLogger(),
                 "EncryptedFile::read(" << path.toStdString() << "): " << fault.what());
    return nullptr;
  }
}

QString recipientSubject(const std::string& recipientInfo) {
  CertManagerHandle manager = pelmoGetCertManager();
  if (!manager.object || !manager.functions) return {};
  CertHandle found{nullptr, nullptr};
  // Holds the manager for the length of the lookup; the matching -1 follows it whether or not a
  // certificate was found.
  if (manager.functions->changeRef) manager.functions->changeRef(manager.object, 1);
  const bool known = findRecipientCertificate(
      manager, found, reinterpret_cast<const unsigned char*>(recipientInfo.data()),
      static_cast<unsigned>(recipientInfo.size()));
  if (manager.functions->changeRef) manager.functions->changeRef(manager.object, -1);
  if (!known || !found.object) return {};
  QString subject;
  if (found.functions->encodedString)
    subject = asnStringText(found.functions->encodedString(found.object, kSubjectText));
  // The text is already in a QString here, so the certificate can be let go.
  if (found.functions->release) found.functions->release(found.object);
  return subject;
}

void EncryptedFile::recipients(QTreeWidget* view, const QString& name) const {
  auto* root = new DokuListViewItem(view);
  auto rootProxy = std::make_shared<RecipientRootProxy>(name.isEmpty() ? m_path : name);
  root->setProxy(rootProxy);
  root->refresh();
  // Walks backwards because each item is put at index 0: for A, B, C the tree holds C, then B C,
  // then A B C.
  for (auto it = m_recipients.rbegin(); it != m_recipients.rend(); ++it) {
    auto* item = new DokuListViewItem(root, nullptr);
    auto proxy = std::make_shared<EncRecipientProxy>(recipientSubject(*it));
    item->setProxy(proxy);
    item->refresh();
    // Each new item goes first, so the list ends in the envelope's order.
    root->removeChild(item);
    root->insertChild(0, item);
  }
  root->setExpanded(true);
}

void RecipientRootProxy::fillInfo(ALock&, ItemInfo& info) {
  info.help = tmrk_help::tr("This is an encrypted file");
  info.addRow(tmrk::tr("File name"), m_name);
}

QString RecipientRootProxy::fileName() const {
  LOG4CXX_TRACE(mainLogger(), "RecipientRootProxy::fileName");
  return m_name;
}

// The generic name alone would not show that the lookup failed, so m_found records it separately.
EncRecipientProxy::EncRecipientProxy(const QString& subject)
    : m_name(subject.isEmpty() ? tmrk::tr("Recipient") : subject), m_found(!subject.isEmpty()) {}

QPixmap EncRecipientProxy::icon() const { return gui_util::encryptImage(); }

void EncRecipientProxy::fillInfo(ALock&, ItemInfo& info) {
  info.help =
      tmrk_help::tr("If you are the recipient you can decrypt this file with your signature card.");
}

QString EncRecipientProxy::fileName() const {
  LOG4CXX_DEBUG(mainLogger(), "EncRecipientProxy::fileName");
  return m_name;
}

}  // namespace tenmark
