// Gathering, checking and copying the openers' certificates of a package.
#include "tender/signer/ui/recipient_certificates.h"

#include <QByteArray>
#include <QMap>

#include "platform/os/folders.h"
#include "tender/libs/util/date_time.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/lib/certdlg/cert_texts.h"
#include "tender/signer/lib/certdlg/recipient_selection.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/translation_contexts.h"

// Finds the openers' certificates among a package's items, checks each for use in encryption, and
// hands the accepted ones to the recipient selection or copies them to another tree. The item
// trees are first flattened into a map by path, which the collecting and copying functions then
// walk in path order, reading the bytes from the shared TenMarkFile. Certificates are parsed by
// the C functions declared here, and each parsed handle needs an addRef before use and a release
// after it.
extern "C" CertHandle pelmoParseCert(PelmoBuffer_C buffer);
extern "C" CertManagerHandle pelmoGetCertManager();
extern "C" void pelmoAddCertStore(const char* path, const char* name, int flags);

namespace tenmark {

// Holds UTF-8 bytes because of the "ö", so it has to be turned into a QString with fromUtf8 before
// it is compared with item paths.
const char kOpenersFolder[] = "heftung1/Eröffnungsberechtigte";

namespace {

// The dattyp an entry must have for collectCertificates to take it.
constexpr int kRecipientType = 102;
constexpr int kWaitCursor = 3;
// Chooses the subject in encodedString(); fillInfo uses 1 for the issuer.
constexpr int kSubjectText = 2;
constexpr int kKeyEncipherment = 0x20;  // the first key-usage octet, most significant bit first

using ItemsByPath = QMap<QString, DokuListViewItem*>;

// Visits the whole subtree. Items that are no DokuListViewItem or have no path are left out, but
// their children are still visited. When a path occurs twice, the item met later replaces the
// earlier one.
void mapItems(QTreeWidgetItem* item, ItemsByPath& map) {
  if (!item) return;
  if (DokuListViewItem* entry = DokuListViewItem::fromItem(item))
    if (!entry->path().isEmpty()) map.insert(entry->path(), entry);
  for (int i = 0; i < item->childCount(); ++i) mapItems(item->child(i), map);
}

bool belowOpeners(const QString& path) {
  // The added slash keeps out the folder itself and any neighbour whose name merely begins the
  // same way.
  return path.startsWith(QString::fromUtf8(kOpenersFolder) + '/');
}

// Every link of the chain: valid at the check time, not revoked, the top one trusted.
struct ChainVerdict {
  // The flags gather over all links and are never reset, so one bad link marks the whole chain.
  bool expired = false, revoked = false, untrusted = false;
  int links = 0;
  static void onLink(void* context, void*, const CertFunctions*, const CertCheckResult* result,
                     void*, const CertFunctions*, void*, const CertFunctions*) {
    // The callback is static to fit the C function table; the verdict comes back through the
    // context pointer given to checkChain.
    auto* self = static_cast<ChainVerdict*>(context);
    ++self->links;
    if (!result) return;
    if (result->notValidAtTime) self->expired = true;
    if (result->rootNotTrusted) self->untrusted = true;
    // Any revocation date counts, without comparing it to the check time.
    if (!pelmo::isNoTime(result->revocationDate)) self->revoked = true;
    // certStatus 1: revoked by the responder.
    if (result->ocsp.decoded && result->ocsp.certStatus == 1) self->revoked = true;
  }
};

}  // namespace

void addInstallationCertStore() {
  constexpr int kZipStore = 0;
  // The file name is appended without a separator, so InstallDir() has to end with one.
  const std::string path = platform::InstallDir() + "Data/pelmo_trust.zip";
  pelmoAddCertStore(path.c_str(), "installation", kZipStore);
}

// Returns the reason for refusing the certificate, or an empty string when it is accepted. The
// subject is filled in before the checks, so a refused certificate can be named too; bytes that do
// not parse leave it untouched.
QString checkRecipientCertificate(const std::string& der, QString* subject) {
  CertHandle cert = pelmoParseCert(
      {reinterpret_cast<const unsigned char*>(der.data()), static_cast<uint32_t>(der.size())});
  if (!cert.object || !cert.functions) return tmrk::tr("The file is no certificate.");
  cert.functions->addRef(cert.object);  // a parsed certificate starts without a reference
  if (subject && cert.functions->encodedString)
    *subject = asnStringText(cert.functions->encodedString(cert.object, kSubjectText));
  QString refusal;
  const int usage = cert.functions->getUsageBits ? cert.functions->getUsageBits(cert.object) : -1;
  // The value -1 means that no usage is stated, and the check goes on. Usage bits 0xA0 contain
  // 0x20 and pass; 0x80 alone is refused without looking at the chain.
  if (usage != -1 && !(usage & kKeyEncipherment)) {
    refusal = tmrk::tr("The certificate may not be used for encryption.");
  } else {
    CertManagerHandle manager = pelmoGetCertManager();
    // Lives on the stack and is read right after the call, so the links must be reported before
    // checkChain returns.
    ChainVerdict verdict;
    if (manager.object && manager.functions && manager.functions->checkChain)
      manager.functions->checkChain(manager.object, &verdict, &ChainVerdict::onLink, cert.object,
                                    cert.functions, pelmo::DateTimeOps::now());
    // No reported link means that no check took place, for instance without a manager, and is
    // refused like an unknown issuer. Only one reason is given: a chain that is both untrusted and
    // expired is called untrusted.
    if (verdict.links == 0 || verdict.untrusted)
      refusal = tmrk::tr("The certificate's issuer is not trusted.");
    else if (verdict.expired)
      refusal = tmrk::tr("The certificate is not valid now.");
    else if (verdict.revoked)
      refusal = tmrk::tr("The certificate has been revoked.");
  }
  // Matches the addRef above. The checks set the refusal instead of returning early, so that this
  // line is reached.
  if (cert.functions->release) cert.functions->release(cert.object);
  return refusal;
}

// Returns refused certificates as well, each with its reason; callers have to test the refusal
// themselves.
std::vector<OpenerCertificate> collectCertificates(ALock& operation, ::RootItems& roots, bool award,
                                                   bool contract) {
  LOG4CXX_DEBUG(fileLogger(), "collectCertificates()");
  ItemsByPath map;
  if (award) mapItems(roots.item(0), map);
  // Both trees share one map, so for a path found in both the contract's item replaces the
  // award's.
  if (contract) mapItems(roots.item(1), map);
  std::vector<OpenerCertificate> found;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const ContentEntry* entry = it.value()->entry();
    // What the bidder inserted or placed in a placeholder never names an opener.
    if (!entry || entry->folder || entry->dattyp != kRecipientType || !belowOpeners(it.key()) ||
        entry->editable || entry->insidePlaceholder)
      continue;
    QByteArray bytes;
    TenMarkFile::instance().readFile(&operation, it.key().toUtf8().constData(), bytes, false);
    // The result of readFile is not used; empty bytes stand for an entry that could not be read or
    // has no content.
    if (bytes.isEmpty()) continue;
    OpenerCertificate opener{it.key(), bytes.toStdString(), {}, {}};
    opener.refusal = checkRecipientCertificate(opener.der, &opener.subject);
    LOG4CXX_INFO(fileLogger(), "opener "
                                   << it.key().toStdString() << " (" << opener.subject.toStdString()
                                   << "): "
                                   << (opener.refusal.isEmpty() ? std::string("accepted")
                                                                : opener.refusal.toStdString()));
    found.push_back(std::move(opener));
  }
  return found;
}

void dupRecipients(ALock& operation, DokuListViewItem* sourceRoot, QTreeWidgetItem* target) {
  // Held to the end of the function, so reading the sources and writing the copies form one step
  // under the package's lock.
  QMutexLocker lock(&TenMarkFile::packageMutex());
  LOG4CXX_DEBUG(fileLogger(), "dupRecipients()");
  if (!sourceRoot || !target) return;
  ItemsByPath map;
  // Built before the first copy is appended, so the walk below never meets its own copies.
  mapItems(sourceRoot, map);
  DokuListViewItem* folder = map.value(QString::fromUtf8(kOpenersFolder));
  if (!folder || !folder->entry()) return;
  ItemProxyFactory factory(false);
  // A copy of the entry, so that hiding it leaves the source item visible as it was.
  ContentEntry folderEntry = *folder->entry();
  folderEntry.hidden = true;
  DokuListViewItem* copy = factory.appendItem(target, folderEntry);
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // Goes by the ending ".crt", with case, and not by the dattyp; the certificates are copied
    // without being checked.
    if (!belowOpeners(it.key()) || !it.key().endsWith(".crt")) continue;
    QByteArray bytes;
    TenMarkFile::instance().readFile(&operation, it.key().toUtf8().constData(), bytes, false);
    if (bytes.isEmpty() || !it.value()->entry()) continue;
    ContentEntry entry = *it.value()->entry();
    entry.hidden = true;
    DokuListViewItem* item = factory.appendItem(copy, entry);
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Stored under the new item's own path, not the source's path. The end pointer lies one past
    // the last byte.
    TenMarkFile::instance().addOrReplaceFile(&operation, item->path().toUtf8().constData(), begin,
                                             begin + bytes.size());
  }
}

// Returns false when the package's stored selection could be loaded, and true when the list was
// filled from the openers' certificates instead.
bool loadRecipientList(ALock& operation, ::RootItems& roots, RecipientSelection& list) {
  const gui_util::BusyScope busy(tmrk::tr("Loading recipient list"), kWaitCursor);
  QByteArray stored;
  // A stored list that is missing or does not load leads on to the certificates below.
  if (TenMarkFile::instance().readFile(&operation, "signature/recipient.dat", stored, false) &&
      list.load(pelmo::ByteString(stored.constData(), static_cast<std::size_t>(stored.size()))))
    return false;
  // Looks only at the award tree, and leaves out refused certificates.
  for (const OpenerCertificate& opener : collectCertificates(operation, roots, true, false)) {
    if (!opener.refusal.isEmpty()) continue;
    CertHandle cert = pelmoParseCert({reinterpret_cast<const unsigned char*>(opener.der.data()),
                                      static_cast<uint32_t>(opener.der.size())});
    if (!cert.object) continue;
    cert.functions->addRef(cert.object);
    // The reference taken above keeps the certificate alive during this call and is given back
    // right after it.
    list.setSelected(cert, true);
    if (cert.functions->release) cert.functions->release(cert.object);
  }
  return true;
}

}  // namespace tenmark

void RecipientProxy::fillInfo(ALock& operation, ItemInfo& info) {
  constexpr int kIssuerText = 1;
  QByteArray bytes;
  readData(operation, bytes);
  if (!bytes.isEmpty()) {
    // Bytes that are no certificate still give the row, with empty names and dates.
    CertHandle cert = pelmoParseCert({reinterpret_cast<const unsigned char*>(bytes.constData()),
                                      static_cast<uint32_t>(bytes.size())});
    if (cert.object) cert.functions->addRef(cert.object);
    QString subject, issuer;
    // Zeroed so that the row below has defined dates even when nothing could be parsed.
    DateTime from{}, until{};
    if (cert.object) {
      if (cert.functions->encodedString) {
        subject = tenmark::asnStringText(
            cert.functions->encodedString(cert.object, tenmark::kSubjectText));
        issuer = tenmark::asnStringText(cert.functions->encodedString(cert.object, kIssuerText));
      }
      if (cert.functions->getValidity) cert.functions->getValidity(cert.object, &from, &until);
      cert.functions->release(cert.object);
    }
    // One arg() call with four texts fills all places at once, so a "%2" inside a certificate's
    // name is not taken for a place.
    info.addRow(tmrk::tr("Information on recipient"),
                tmrk::tr("Issued to: %1\n\nIssued from: %2\n\nValid from: %3\n\nValid until: %4")
                    .arg(subject, issuer, tenmark::dateTimeText(from, true),
                         tenmark::dateTimeText(until, true)));
  }
  // Set also when no data could be read and no row was added.
  info.help = tmrk_help::tr("The ten-mark document is encrypted for this recipient.");
}
