// The wizard's services as a test gives them: a package file in a folder of its own, a work
// folder, the checks' findings from lists, signing and encryption that only copy files.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tender/signer/exe/tenmark/wizard/wizard_events.h"
#include "tender/signer/exe/tenmark/wizard/wizard_services.h"
#include "testing/files.h"

namespace tenmark_test {

// The integrity check's, notice check's and signing dialog's events as the double posts them.
class FakeCheckEvent final : public QEvent {
 public:
  // A receiver tells the three kinds apart by type() alone. All share the same fields, and a kind
  // that does not use one gets 0, an empty text or null there.
  FakeCheckEvent(tenmark::wizard::EventType type, int severity, QString text, QTreeWidgetItem* item)
      : QEvent(tenmark::wizard::eventType(type)), severity(severity), text(std::move(text)), item(item) {}
  const int severity;
  const QString text;
  // Borrowed: the item belongs to the services double that made it, so the event must be handled
  // before that double is destroyed.
  QTreeWidgetItem* const item;
};

// The public fields are set by a test to steer the answers, and calls records in order what the
// wizard asked for. Nothing here takes a lock, so set the fields before a worker thread that reads
// them starts.
class FakeWizardServices final : public tenmark::wizard::WizardServices {
 public:
  // The starting package, packageBytes long, in <root>/start; the work folder <root>/work.
  explicit FakeWizardServices(const std::filesystem::path& root, std::size_t packageBytes = 1000)
      : m_root(root) {
    std::filesystem::create_directories(root / "start");
    std::filesystem::create_directories(root / "work");
    // The two dots are deliberate input: the name without its last suffix is offer.2024, the stem
    // saveContract uses for its own file name.
    startingPackage = QString::fromStdString((root / "start" / "offer.2024.tenmark").string());
    // Every byte is a 'p', so a test can work out the expected hash from the length alone.
    qem::testing::WriteWholeFile(startingPackage.toStdString(), std::string(packageBytes, 'p'));
    openPath = startingPackage;
  }
  // Items are made without a parent, so they are deleted here. A QTreeWidget also deletes the
  // items it holds, so a tree that dies first must give them back before.
  ~FakeWizardServices() override { qDeleteAll(m_items); }

  // An item of the package tree with its path and data-type code.
  QTreeWidgetItem* item(const QString& path, int code = 13) {
    auto* entry = new QTreeWidgetItem(QStringList{path});
    // The code goes into column 0 under Qt::UserRole, where dataTypeCode reads it back; the
    // column's text serves as documentPath.
    entry->setData(0, Qt::UserRole, code);
    m_items.push_back(entry);
    return entry;
  }

  tenmark::wizard::PackageFacts facts;
  QString startingPackage;
  // Follows openFile, while startingPackage keeps the first path. Uploads and contract copies take
  // their bytes from here.
  QString openPath;
  QString appFolder;
  QStringList calls;  // openFile:<name>, closeFile, closeFileDontSave, sign, ...
  // Severity and text of each finding, posted in this order by runIntegrityCheck.
  std::vector<std::pair<int, QString>> integrityMessages;
  QList<QTreeWidgetItem*> unopened;
  QList<QTreeWidgetItem*> summaryItems;
  QStringList signatures;
  QMap<QString, QVariant> settings;
  bool contractSaved = true;
  bool summaryFails = false;
  std::uint32_t encryptResult = QEM_S_OK;

  tenmark::wizard::PackageFacts packageFacts() override { return facts; }
  // The trailing slash lets a file name be appended directly.
  QString workFolder() override { return QString::fromStdString((m_root / "work").string()) + "/"; }
  QFileInfo packageFileInfo() override { return QFileInfo(openPath); }
  void setOperation(const char*) override {}
  bool openFile(const QString& path) override {
    calls << "openFile:" + QFileInfo(path).fileName();
    openPath = path;
    return true;
  }
  void closeFile() override { calls << "closeFile"; }
  void closeFileDontSave() override { calls << "closeFileDontSave"; }
  // The target's folder is read and its file name replaced: /a/x.tenmark comes back as
  // /a/offer.2024_contract.tenmark. With contractSaved false, the target and the disk stay
  // untouched.
  bool saveContract(QWidget*, QFileInfo& target) override {
    if (!contractSaved) return false;
    const QString contract = target.absoluteDir().filePath("offer.2024_contract.tenmark");
    // QFile::copy does not overwrite, so a copy from an earlier call has to go first.
    QFile::remove(contract);
    QFile::copy(openPath, contract);
    target = QFileInfo(contract);
    return true;
  }
  void updatePdfForms() override { calls << "updatePdfForms"; }
  bool moveFile(QWidget*, const QString& from, QString& to) override {
    QFile::remove(to);
    return QFile::rename(from, to);
  }
  // The signer's name is posted, not delivered directly, so the dialog sees it only once events
  // are processed.
  void sign(QWidget* parent) override {
    calls << "sign";
    postSignatureText(parent, "Erika Mustermann");
  }
  void openDocument(QTreeWidgetItem* entry) override { calls << "openDocument:" + entry->text(0); }
  QString documentPath(QTreeWidgetItem* entry) override { return entry->text(0); }
  int dataTypeCode(QTreeWidgetItem* entry) override { return entry->data(0, Qt::UserRole).toInt(); }
  UploadTimeouts uploadTimeouts() override { return {10, 10, 10}; }
  QString applicationFolder() override { return appFolder; }
  QString pdfApp() override { return "/nonexistent/pdf-viewer"; }
  QVariant setting(const QString& key, const QVariant& fallback) override {
    return settings.value(key, fallback);
  }
  void storeSetting(const QString& key, const QVariant& value) override { settings[key] = value; }
  void prepareEncryption() override { calls << "prepareEncryption"; }

  bool runIntegrityCheck(QObject* receiver, std::atomic<bool>&) override {
    bool passed = true;
    for (const auto& [severity, text] : integrityMessages) {
      // Severities 0 and 1 pass, 2 and above fail: {1, 2, 0} gives false, yet all three are still
      // posted. An empty list passes.
      passed = passed && severity < 2;
      QCoreApplication::postEvent(receiver, new FakeCheckEvent(tenmark::wizard::kIntegrityMessage,
                                                               severity, text, nullptr));
    }
    return passed;
  }
  void listUnopenedDocuments(QObject* receiver, std::atomic<bool>&) override {
    for (QTreeWidgetItem* entry : unopened)
      QCoreApplication::postEvent(
          receiver, new FakeCheckEvent(tenmark::wizard::kUnopenedDocument, 0, {}, entry));
  }
  // Only one of the two texts is written: the summary on success, the error on failure.
  bool createBidSummary(QString& text, QString& error) override {
    if (summaryFails) {
      error = "The bid form cannot be read.";
      return false;
    }
    text = "Bid of 1.234,56 EUR";
    return true;
  }
  QList<QTreeWidgetItem*> signableItems() override { return summaryItems; }
  QStringList signatureEntries() override { return signatures; }
  int preselectedRecipients() override { return 2; }
  std::uint32_t encryptFile(const QString& source, const QString& target, int& count) override {
    calls << "encryptFile";
    // Equal to preselectedRecipients, so a successful run counts as complete. The count is set
    // even when encryptResult is a failure; the target file is written only on success.
    count = 2;
    if (encryptResult == QEM_S_OK) {
      QFile::remove(target);
      QFile::copy(source, target);
    }
    return encryptResult;
  }
  int integritySeverity(const QEvent& event) override {
    // The cast is unchecked, so this and the three readers below may be given only events that
    // this double posted.
    return static_cast<const FakeCheckEvent&>(event).severity;
  }
  QString integrityText(const QEvent& event) override {
    return static_cast<const FakeCheckEvent&>(event).text;
  }
  QTreeWidgetItem* unopenedDocument(const QEvent& event) override {
    return static_cast<const FakeCheckEvent&>(event).item;
  }
  QString signatureText(const QEvent& event) override {
    return static_cast<const FakeCheckEvent&>(event).text;
  }
  void postSignatureText(QObject* receiver, const QString& text) override {
    QCoreApplication::postEvent(receiver,
                                new FakeCheckEvent(tenmark::wizard::kSignatureEntry, 0, text, nullptr));
  }

 private:
  std::filesystem::path m_root;
  std::vector<QTreeWidgetItem*> m_items;
};

}  // namespace tenmark_test
