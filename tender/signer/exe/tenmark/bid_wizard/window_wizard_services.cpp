// The wizard's services on the main window and the open package. Workers call in from their own
// threads: what they touch there only reads the package tree (as the integrity check does), and
// the main window's operation record is changed on the GUI thread.
#include "tender/signer/exe/tenmark/bid_wizard/window_wizard_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <deque>
#include <set>

#include <log4cxx/logger.h>

#include "platform/contract/result_codes.h"
#include "platform/ui/qt/registry_settings.h"
#include "tender/libs/card/pkavr_signer.h"
#include "tender/signer/bid/integrity_check.h"
#include "tender/signer/bid/sign_dialog.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/certdlg/recipient_selection.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/recipient_certificates.h"

namespace tenmark::wizard {

namespace {

// Carries out the wizard's requests by passing them to the main window and the open TenMarkFile,
// handing over the wizard's operation record where a call needs one. Two pieces of state are
// shared between threads, each under its own mutex: the operation records, and the openers'
// certificates with their refusals. prepareEncryption fills the certificate lists, and
// preselectedRecipients, encryptFile and refusedRecipients read them afterwards, so it has to run
// first. Results of the integrity check and signature texts travel as events to a receiver object,
// and the small accessors near the end unpack them.
constexpr int kBidDocuments = 1;        // root item kinds of the package tree
constexpr int kAwardDocuments = 0;
constexpr int kBidSignatures = 3;
constexpr int kDocumentSignature = 2;   // the sign dispatcher's method for a card signature
constexpr uint32_t kEncryptionFlag = 1u << 0;
constexpr uint32_t kDigitalSignatureFlag = 1u << 1;
constexpr uint32_t kCoverSheetFlag = 1u << 2;
constexpr char kRecipientListEntry[] = "signature/recipient.dat";

log4cxx::LoggerPtr wizardLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("wizard");
  return logger;
}

bool onGuiThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// The records live as long as the last queued change that names them: a record still queued for
// the main window may be applied after the wizard is gone. The state is read when the change is
// applied, so a late change applies what holds then.
struct OperationState {
  std::mutex mutex;
  // A deque, because push_back leaves existing elements where they are: wizard, worker and the
  // main window hold pointers into it. Entries are never removed for the same reason.
  std::deque<ALock> records;
  ALock* wizard = nullptr;
  // One slot for the workers together: the latest setOperation from a worker thread replaces what
  // an earlier one put there.
  ALock* worker = nullptr;

  // The caller must hold the mutex; it is not recursive, so this method can't lock it itself. A
  // name used again gets its earlier record back, so repeated "encrypt" steps don't lengthen the
  // deque.
  ALock* record(const char* name, MainWindow& window) {
    for (ALock& record : records)
      if (record.name == name) return &record;
    records.push_back(ALock{name, &window});
    return &records.back();
  }
  // Must run on the GUI thread, since it changes the window. A worker's step hides the wizard's
  // record, which shows again once the worker slot is null.
  void apply(MainWindow& window) {
    ALock* current = nullptr;
    {
      // The lock covers only the choice. The window is called without it, so a call that came back
      // into record() would not deadlock.
      std::lock_guard<std::mutex> lock(mutex);
      current = worker ? worker : wizard;
    }
    window.setOperation(current, true);
  }
};

// Hands out the wizard's record even when a worker calls, never the worker's own. Before
// setOperation has named one, it creates "BiddingWizard" without making it the current operation.
// The reference stays valid after the lock is released because the records don't move.
ALock& WindowWizardServices::record() {
  std::lock_guard<std::mutex> lock(m_operations->mutex);
  return m_operations->wizard ? *m_operations->wizard : *m_operations->record("BiddingWizard", m_window);
}

// The starting package is taken here, before the wizard opens its working copies; later the
// window's own file info would name the copy. It stays empty when the window has no package open.
WindowWizardServices::WindowWizardServices(MainWindow& window, const QString& applicationFolder)
    : m_window(window),
      m_operations(std::make_shared<OperationState>()),
      m_applicationFolder(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : applicationFolder),
      m_startingPackage(window.packageFileInfo().filePath().isEmpty()
                            ? QString()
                            : window.packageFileInfo().absoluteFilePath()),
      m_machineSettings(platform::ui::OpenRegistrySettings(
          QSettings::SystemScope, kSettingsOrganisation, kSettingsProduct)) {}

// Ends the substitution made by openFile, so the window no longer shows the starting package's
// name for another file.
WindowWizardServices::~WindowWizardServices() { m_window.setShownPackage(QString()); }

PackageFacts WindowWizardServices::packageFacts() {
  const TenMarkFile& file = TenMarkFile::instance();
  PackageFacts facts;
  // The flags are independent bits: a value of 5 (binary 101) means encryption and cover sheet
  // without a digital signature.
  facts.digitalSignature = (file.flags & kDigitalSignatureFlag) != 0;
  facts.coverSheet = (file.flags & kCoverSheetFlag) != 0;
  facts.encrypt = (file.flags & kEncryptionFlag) != 0;
  facts.httpHost = file.httpHost;
  facts.uploadEndpoint = file.uploadEndpoint;
  facts.tenderId = file.lvId;
  facts.versionNr = file.versionNr;
  facts.awardNumber = tenderInfo().lv_nr;
  facts.serviceType = tenderInfo().lv_bezeichnung;
  return facts;
}

QString WindowWizardServices::workFolder() { return TenMarkFile::instance().tempFolder(); }

QFileInfo WindowWizardServices::packageFileInfo() { return m_window.packageFileInfo(); }

// The calling thread decides which slot is changed, and a null name clears only that slot, except
// that the GUI thread's null clears both. Example: the wizard sets "BiddingWizard", a worker sets
// "encrypt" and the window shows "encrypt"; the worker's null brings "BiddingWizard" back.
void WindowWizardServices::setOperation(const char* name) {
  OperationState& state = *m_operations;
  const bool gui = onGuiThread();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    ALock* const named = name ? state.record(name, m_window) : nullptr;
    (gui ? state.wizard : state.worker) = named;
    // The wizard ends after its workers: nothing of theirs stays recorded.
    if (gui && !name) state.worker = nullptr;
  }
  // Outside the block above on purpose: apply takes the same mutex.
  if (gui) {
    state.apply(m_window);
    return;
  }
  // Queued on the window: a change still queued when the window is gone is dropped with it.
  MainWindow* const window = &m_window;
  // The closure holds the window and a shared pointer to the records, not this object, which may
  // be destroyed before the change is applied.
  QMetaObject::invokeMethod(
      window, [window, operations = m_operations] { operations->apply(*window); },
      Qt::QueuedConnection);
}

bool WindowWizardServices::openFile(const QString& path) {
  LOG4CXX_DEBUG(wizardLogger(), "openFile() " << path.toStdString());
  // The contract package and the envelope are working copies: the bidder sees the package opened.
  const bool workingCopy = QFileInfo(path).absoluteDir() == QDir(workFolder());
  // Set before opening, so the name is already in place when the window loads the file. Only files
  // directly in the work folder count as copies: with the folder /tmp/w, /tmp/w/P.tenmark does and
  // /tmp/w/sub/P.tenmark does not. Any other path clears the substitution and the file shows its
  // own name.
  m_window.setShownPackage(workingCopy ? m_startingPackage : QString());
  return m_window.openFile(record(), path, false);
}

void WindowWizardServices::closeFile() { m_window.closeFile(record()); }

void WindowWizardServices::closeFileDontSave() { m_window.closeFileDontSave(record(), true); }

bool WindowWizardServices::saveContract(QWidget* parent, QFileInfo& target) {
  return m_window.saveContract(record(), parent, target);
}

void WindowWizardServices::updatePdfForms() { m_window.updatePdfForms(record()); }

bool WindowWizardServices::moveFile(QWidget* parent, const QString& from, QString& to) {
  return m_window.moveFile(parent, from, to);
}

void WindowWizardServices::sign(QWidget* parent) {
  m_window.signFlag(record(), parent, m_window.rootItems(), SignDialog::kBid, kDocumentSignature, false);
}

void WindowWizardServices::openDocument(QTreeWidgetItem* item) {
  if (DokuListViewItem* document = DokuListViewItem::fromItem(item)) document->open(record());
}

QString WindowWizardServices::documentPath(QTreeWidgetItem* item) {
  const DokuListViewItem* document = DokuListViewItem::fromItem(item);
  return document ? document->path() : QString();
}

// Gives 0 both for an item that is no document and for a document without an entry, so callers
// need no null check.
int WindowWizardServices::dataTypeCode(QTreeWidgetItem* item) {
  const DokuListViewItem* document = DokuListViewItem::fromItem(item);
  const ContentEntry* entry = document ? document->entry() : nullptr;
  return entry ? entry->dattyp : 0;
}

UploadTimeouts WindowWizardServices::uploadTimeouts() { return UploadTimeouts::fromSettings(*m_machineSettings); }

QString WindowWizardServices::applicationFolder() { return m_applicationFolder; }

QString WindowWizardServices::pdfApp() { return m_window.pdfApp(); }

// The user's value wins over the machine's, and the fallback counts only when neither has the key.
QVariant WindowWizardServices::setting(const QString& key, const QVariant& fallback) {
  return m_window.userSettings().value(key, m_machineSettings->value(key, fallback));
}

// Writes to the user's settings only; setting() then finds this value ahead of the machine's.
void WindowWizardServices::storeSetting(const QString& key, const QVariant& value) {
  m_window.userSettings().setValue(key, value);
}

// The order matters: pending modifications are applied before the package is stripped, and the
// openers are collected from the result.
void WindowWizardServices::prepareEncryption() {
  TenMarkFile& file = TenMarkFile::instance();
  file.applyModifications(&record());
  file.strip(&record(), nullptr);
  // The certificate checks and the recipient list read the package on this thread.
  collectRecipients();
}

// Runs to its end on the calling thread. The check keeps only a pointer to cancelled, so the flag
// must outlive the call; another thread can set it meanwhile.
bool WindowWizardServices::runIntegrityCheck(QObject* receiver, std::atomic<bool>& cancelled) {
  IntegrityCheckStruct check(&record(), receiver);
  check.cancelledBy = &cancelled;
  return check.run();
}

void WindowWizardServices::listUnopenedDocuments(QObject* receiver, std::atomic<bool>& cancelled) {
  IntegrityCheckStruct check(&record(), receiver);
  check.cancelledBy = &cancelled;
  for (const int kind : {kBidDocuments, kAwardDocuments}) check.listUnopenedDocuments(m_window.rootItems().item(kind));
}

bool WindowWizardServices::createBidSummary(QString& text, QString& error) {
  return TenMarkFile::instance().createBidSummary(&record(), text, error);
}

QList<QTreeWidgetItem*> WindowWizardServices::signableItems() {
  QList<QTreeWidgetItem*> items;
  for (DokuListViewItem* item : collectSignableItems(m_window.rootItems().item(kBidDocuments), false).items)
    items.append(item);
  return items;
}

// The list is empty when the package has no signatures branch.
QStringList WindowWizardServices::signatureEntries() {
  QStringList texts;
  if (QTreeWidgetItem* signatures = m_window.rootItems().item(kBidSignatures))
    for (int i = 0; i < signatures->childCount(); ++i) texts << signatures->child(i)->text(0);
  return texts;
}

int WindowWizardServices::preselectedRecipients() {
  std::lock_guard<std::mutex> lock(m_recipientsMutex);
  return static_cast<int>(m_recipients.size());
}

// Builds both lists in locals and swaps them in under the lock at the end, so a worker never sees
// new recipients with old refusals and doesn't wait for the package to be read. With three openers
// of whom one is refused, preselectedRecipients gives 2 and encryptFile still declines.
void WindowWizardServices::collectRecipients() {
  std::vector<std::string> recipients;
  QStringList refused;
  // Every opener lands in exactly one list: as base64 of its certificate, or as a "name: reason"
  // line.
  const auto take = [&](const std::string& der, const QString& refusal, const QString& name) {
    if (!refusal.isEmpty())
      refused << QString("%1: %2").arg(name, refusal);
    else
      recipients.push_back(QByteArray::fromStdString(der).toBase64().toStdString());
  };
  for (const OpenerCertificate& opener : collectCertificates(record(), m_window.rootItems(), true, true))
    take(opener.der, opener.refusal, opener.subject.isEmpty() ? opener.path : opener.subject);
  // The contract package carries the openers as its recipient list, not as entries of its tree.
  QByteArray stored;
  RecipientSelection list;
  // The stored list is read only if the tree gave neither a recipient nor a refusal. A refused
  // opener in the tree therefore can't be passed over by falling back to the list.
  if (recipients.empty() && refused.isEmpty() &&
      TenMarkFile::instance().readFile(&record(), kRecipientListEntry, stored, false) &&
      list.load(pelmo::ByteString(stored.constData(), static_cast<std::size_t>(stored.size())))) {
    for (const auto& [certificate, selected] : list.entries()) {
      // Unselected entries are left out entirely; they neither count as recipients nor block
      // encryption as refusals.
      if (!selected) continue;
      const pelmo::ByteString bytes = certificate.der();
      // Built with its length, because DER is binary and may contain zero bytes.
      const std::string der(bytes.c_str(), bytes.size());
      QString subject;
      const QString refusal = checkRecipientCertificate(der, &subject);
      take(der, refusal, subject);
    }
  }
  LOG4CXX_DEBUG(wizardLogger(), "encrypt(): " << recipients.size() << " openers, " << refused.size() << " refused");
  std::lock_guard<std::mutex> lock(m_recipientsMutex);
  m_recipients = std::move(recipients);
  m_refused = std::move(refused);
}

std::uint32_t WindowWizardServices::encryptFile(const QString& source, const QString& target, int& count) {
  // A set, so an opener listed twice is passed on once. The copy lets the lock go before the
  // encryption starts.
  std::set<std::string> recipients;
  {
    std::lock_guard<std::mutex> lock(m_recipientsMutex);
    // An opener the card library would leave out could not open the offer: nothing is encrypted.
    if (!m_refused.isEmpty()) {
      LOG4CXX_WARN(wizardLogger(), "encrypt(): openers refused: " << m_refused.join("; ").toStdString());
      count = 0;
      return QEM_E_FAILURE;
    }
    recipients.insert(m_recipients.begin(), m_recipients.end());
  }
  // Kept in named variables because the library call receives pointers into them.
  const QByteArray input = QFile::encodeName(source);
  const QByteArray output = QFile::encodeName(target);
  int32_t written = 0;
  const auto result = static_cast<std::uint32_t>(
      // Without a window: no certificate choice, the openers alone.
      pelmo::card::PKAVR_encryptFile(0, input.constData(), output.constData(), std::move(recipients), &written));
  LOG4CXX_INFO(wizardLogger(), "encrypt(): result " << std::hex << result << std::dec << ", count " << written);
  count = written;
  return result;
}

QStringList WindowWizardServices::refusedRecipients() {
  std::lock_guard<std::mutex> lock(m_recipientsMutex);
  return m_refused;
}

// The cast is unchecked: the caller must have established from the event's type that it is an
// IntegrityMessageEvent. The accessors below make the same demand for their own event classes.
int WindowWizardServices::integritySeverity(const QEvent& event) {
  return static_cast<const IntegrityMessageEvent&>(event).severity;
}

QString WindowWizardServices::integrityText(const QEvent& event) {
  return static_cast<const IntegrityMessageEvent&>(event).text;
}

QTreeWidgetItem* WindowWizardServices::unopenedDocument(const QEvent& event) {
  return static_cast<const UnopenedDocumentEvent&>(event).item;
}

QString WindowWizardServices::signatureText(const QEvent& event) {
  return static_cast<const EntryTextEvent&>(event).text;
}

void WindowWizardServices::postSignatureText(QObject* receiver, const QString& text) {
  // The event must come from new, since Qt's queue takes ownership and deletes it after delivery.
  // postEvent may be called from any thread; the receiver handles the text in its own.
  QCoreApplication::postEvent(receiver, new EntryTextEvent(text));
}

}  // namespace tenmark::wizard
