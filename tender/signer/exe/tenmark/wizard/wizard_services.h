// What the bidding wizard and its workers use of the package, the main window and the bid
// services, behind one interface: the application binds it to its objects, tests to doubles.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>

#include "platform/contract/result_codes.h"
#include "tender/signer/exe/tenmark/upload/upload_adapter.h"

class QEvent;
class QObject;
class QTreeWidgetItem;
class QWidget;

namespace tenmark::wizard {

// Values of the open package (content.xml); texts are empty when the package has none.
struct PackageFacts {
  bool digitalSignature = true;  // cleared by no_sign
  bool coverSheet = false;
  bool encrypt = true;  // cleared by no_encrypt
  QString httpHost;
  QString uploadEndpoint;
  QString tenderId;   // lv_id
  QString versionNr;  // version_nr
  QString awardNumber;
  QString serviceType;
  int signatureKinds() const { return (digitalSignature ? 1 : 0) + (coverSheet ? 1 : 0); }
};

// The connector's encryption answers QEM_S_OK, QEM_E_NOT_INITIALIZED (more certificates chosen
// than the preselected recipients leave room for), this cancellation, or another failure.

class WizardServices {
 public:
  virtual ~WizardServices() = default;

  // Package and main window (GUI thread).
  virtual PackageFacts packageFacts() = 0;
  virtual QString workFolder() = 0;           // ends with a separator
  virtual QFileInfo packageFileInfo() = 0;    // the file the main window has open
  virtual void setOperation(const char* name) = 0;  // null clears
  virtual bool openFile(const QString& path) = 0;
  virtual void closeFile() = 0;
  virtual void closeFileDontSave() = 0;
  virtual bool saveContract(QWidget* parent, QFileInfo& target) = 0;
  virtual void updatePdfForms() = 0;
  virtual bool moveFile(QWidget* parent, const QString& from, QString& to) = 0;
  virtual void sign(QWidget* parent) = 0;  // the selected bid documents, no dialog first
  virtual void openDocument(QTreeWidgetItem* item) = 0;
  virtual QString documentPath(QTreeWidgetItem* item) = 0;
  virtual int dataTypeCode(QTreeWidgetItem* item) = 0;  // of the item's package entry
  virtual UploadTimeouts uploadTimeouts() = 0;
  virtual QString applicationFolder() = 0;
  virtual QString pdfApp() = 0;
  // Machine-wide settings read, per-user settings written (organisation "pelmoware", "ten-mark").
  virtual QVariant setting(const QString& key, const QVariant& fallback) = 0;
  virtual void storeSetting(const QString& key, const QVariant& value) = 0;
  // Before encryption: commits the pending changes and rewrites the package without its
  // deleted entries.
  virtual void prepareEncryption() = 0;

  // Worker bodies (worker threads): each posts its events to receiver.
  virtual bool runIntegrityCheck(QObject* receiver, std::atomic<bool>& cancelled) = 0;  // 2100s
  virtual void listUnopenedDocuments(QObject* receiver, std::atomic<bool>& cancelled) = 0;  // 2101s
  virtual bool createBidSummary(QString& text, QString& error) = 0;
  virtual QList<QTreeWidgetItem*> signableItems() = 0;
  virtual QStringList signatureEntries() = 0;
  virtual int preselectedRecipients() = 0;
  virtual std::uint32_t encryptFile(const QString& source, const QString& target, int& count) = 0;
  // The openers whose certificates the last encryption refused, each "name: reason".
  virtual QStringList refusedRecipients() { return {}; }

  // The events of the integrity check and the signing dialog, read by the wizard.
  virtual int integritySeverity(const QEvent& event) = 0;
  virtual QString integrityText(const QEvent& event) = 0;
  virtual QTreeWidgetItem* unopenedDocument(const QEvent& event) = 0;
  virtual QString signatureText(const QEvent& event) = 0;
  virtual void postSignatureText(QObject* receiver, const QString& text) = 0;  // a 2104
};

}  // namespace tenmark::wizard
