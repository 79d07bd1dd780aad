// The bidding wizard's services on the signing application's own objects: the open package, the
// main window's package handling, the integrity check, the signing dialog and the card library's
// encryption.
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tender/signer/exe/tenmark/wizard/wizard_services.h"
#include "tender/signer/model/operation_record.h"

class MainWindow;
class QSettings;

namespace tenmark::wizard {

struct OperationState;

class WindowWizardServices final : public WizardServices {
 public:
  // applicationFolder: where "cacerts.pem" and the wizard's icons are looked for (empty: the
  // program's folder). The package the window has open now is the one the wizard's working
  // copies stand for: while one of the work folder is open the window names that package, and
  // it names each file itself again from the first file opened outside the work folder on, and
  // at the latest when the services go.
  explicit WindowWizardServices(MainWindow& window, const QString& applicationFolder = {});
  ~WindowWizardServices() override;

  PackageFacts packageFacts() override;
  QString workFolder() override;
  QFileInfo packageFileInfo() override;
  // From the GUI thread the wizard's own record; from a worker the worker's, and null there
  // gives the wizard's back, so the main window stays paused for as long as the wizard runs.
  void setOperation(const char* name) override;
  bool openFile(const QString& path) override;
  void closeFile() override;
  void closeFileDontSave() override;
  bool saveContract(QWidget* parent, QFileInfo& target) override;
  void updatePdfForms() override;
  bool moveFile(QWidget* parent, const QString& from, QString& to) override;
  void sign(QWidget* parent) override;
  void openDocument(QTreeWidgetItem* item) override;
  QString documentPath(QTreeWidgetItem* item) override;
  int dataTypeCode(QTreeWidgetItem* item) override;
  UploadTimeouts uploadTimeouts() override;
  QString applicationFolder() override;
  QString pdfApp() override;
  // The user's value first, then the machine's.
  QVariant setting(const QString& key, const QVariant& fallback) override;
  void storeSetting(const QString& key, const QVariant& value) override;
  // Also gathers the openers' certificates, each checked: those of the package tree, else the
  // selected ones of the package's recipient list.
  void prepareEncryption() override;

  bool runIntegrityCheck(QObject* receiver, std::atomic<bool>& cancelled) override;
  void listUnopenedDocuments(QObject* receiver, std::atomic<bool>& cancelled) override;
  bool createBidSummary(QString& text, QString& error) override;
  QList<QTreeWidgetItem*> signableItems() override;
  QStringList signatureEntries() override;
  // The number prepareEncryption gathered.
  int preselectedRecipients() override;
  // Refuses (QEM_E_FAILURE, nothing written) while an opener's certificate fails its check.
  std::uint32_t encryptFile(const QString& source, const QString& target, int& count) override;
  QStringList refusedRecipients() override;

  int integritySeverity(const QEvent& event) override;
  QString integrityText(const QEvent& event) override;
  QTreeWidgetItem* unopenedDocument(const QEvent& event) override;
  QString signatureText(const QEvent& event) override;
  void postSignatureText(QObject* receiver, const QString& text) override;

 private:
  void collectRecipients();
  // The wizard's own record while it runs, else one for the call.
  ALock& record();

  MainWindow& m_window;
  // Shared with the changes queued for the window's thread, which may run after the wizard.
  std::shared_ptr<OperationState> m_operations;
  QString m_applicationFolder;
  QString m_startingPackage;  // the package open when the wizard began
  std::unique_ptr<QSettings> m_machineSettings;
  std::mutex m_recipientsMutex;
  std::vector<std::string> m_recipients;  // Base64 DER, as the card library takes them
  QStringList m_refused;
};

}  // namespace tenmark::wizard
