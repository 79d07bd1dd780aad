// The bidding wizard: the modal dialog that files a completed package page by page (integrity,
// notice, summary, signature type, signing, encryption, upload, finish). Long steps run in its
// workers; it reacts to their events on the GUI thread and does all widget work itself.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWizard>

#include <array>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;
class QTreeWidgetItem;

namespace tenmark::wizard {

class EncryptWorker;
class EntryListWorker;
class IntegrityWorker;
class NoticeWorker;
class SummaryWorker;
class UploadWorker;
class WizardPageBase;
class WizardServices;
class UploadReportEvent;
class UploadErrorEvent;

}  // namespace tenmark::wizard

// Outside the namespace, so that its meta-object name is its translation context.
class BiddingWizard : public QWizard {
  Q_OBJECT

 public:
  enum Page {
    PageIntegrity = 0,
    PageNotice,
    PageSummary,
    PageSigntype,
    PageSign,
    PageEncrypt,
    PageUpload,
    PageFinish,
    PageCount
  };

  explicit BiddingWizard(tenmark::wizard::WizardServices& services, QWidget* parent = nullptr);
  ~BiddingWizard() override;

  int nextId() const override;
  // The number of pages that apply now.
  int stepCount() const;
  bool applies(int page) const { return m_applies[static_cast<std::size_t>(page)]; }
  int uploadFailureCode() const { return m_uploadFailureCode; }
  const QFileInfo& receivedFile() const { return m_receivedFile; }
  tenmark::wizard::UploadWorker& uploadWorker() { return *m_uploadWorker; }
  // The largest package the upload page takes: "uploadSizeLimitMB" (default 50) times 2^20.
  static qint64 uploadSizeLimit(int megabytes);

 public slots:
  void sign();
  void reject() override;
  void help();
  void openUnreadDoc(int row);
  void openTenderDoc(int row);
  void signtypeSelected(int id);
  void encrypt();
  void upload();
  void checkCredentials();
  void openFile();

 protected:
  void initializePage(int id) override;
  void customEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildPages();
  void setupPages();
  void loadSettings();
  void storeGeometry();
  void setTitle();
  void setPageIcon(QLabel* label, const QString& image);
  void setComplete(bool complete);
  bool strip();
  void showFinishPage();
  void showManualInstructions();
  void processThreadStopEvent();
  void onIntegrityMessage(const QEvent& event);
  void onUnopenedDocument(const QEvent& event);
  void onTenderDocument(QTreeWidgetItem* item);
  void onEncryptionResult(int status, const QString& target, const QString& message);
  void onUploadState(int operation);
  void onUploadReport(const tenmark::wizard::UploadReportEvent& event);
  void onUploadTransportError(const tenmark::wizard::UploadErrorEvent& event);
  void onUploadServiceError(const tenmark::wizard::UploadErrorEvent& event);
  void startBusy(QProgressBar* bar);
  void stopBusy();
  QString rowText(QTreeWidgetItem* item) const;
  const void* pageWorker(int page) const;
  void restartUpload(int mode);

  tenmark::wizard::WizardServices& m_services;
  std::array<bool, PageCount> m_applies{};
  std::array<tenmark::wizard::WizardPageBase*, PageCount> m_pages{};
  std::array<QLabel*, PageCount> m_icons{};
  std::array<QString, PageCount> m_titles{};
  std::unique_ptr<tenmark::wizard::IntegrityWorker> m_integrityWorker;
  std::unique_ptr<tenmark::wizard::NoticeWorker> m_noticeWorker;
  std::unique_ptr<tenmark::wizard::SummaryWorker> m_summaryWorker;
  std::unique_ptr<tenmark::wizard::EntryListWorker> m_entryListWorker;
  std::unique_ptr<tenmark::wizard::EncryptWorker> m_encryptWorker;
  std::unique_ptr<tenmark::wizard::UploadWorker> m_uploadWorker;
  QTimer m_busyTimer;
  QPointer<QProgressBar> m_busyBar;
  int m_step = 1;
  int m_stepTotal = 0;
  bool m_integrityOk = true;
  bool m_encrypted = false;  // the envelope was written and opened
  int m_uploadFailureCode = 0;
  qint64 m_uploadSizeLimit = 0;
  QFileInfo m_startingPackage;
  QString m_workFolder;
  QFileInfo m_contractPackage;
  QFileInfo m_receivedFile;
  QList<QTreeWidgetItem*> m_noticeItems;
  QList<QTreeWidgetItem*> m_summaryItems;

 public:
  // The working widgets, named by their object names.
  QProgressBar* integrityBusyIndicator = nullptr;
  QTextEdit* integrityLog = nullptr;
  QListWidget* noticeLog = nullptr;
  QTextEdit* tenderTextBox = nullptr;
  QListWidget* tenderDocumentsList = nullptr;
  QButtonGroup* signtypeGroup = nullptr;
  QListWidget* signersList = nullptr;
  QPushButton* signButton = nullptr;
  QLabel* encryptLabel = nullptr;
  QProgressBar* encryptBusyIndicator = nullptr;
  QPushButton* encryptButton = nullptr;
  QLineEdit* uploadUsername = nullptr;
  QLineEdit* uploadPassword = nullptr;
  QLabel* uploadProgressLabel = nullptr;
  QProgressBar* uploadProgressBar = nullptr;
  QPushButton* uploadButton = nullptr;
  QStackedWidget* finishStack = nullptr;
  QWidget* finishWebservice = nullptr;
  QWidget* finishManual = nullptr;
  QTextBrowser* finishInstructions = nullptr;
  QLabel* reportTenderId = nullptr;
  QLabel* reportFilename = nullptr;
  QLabel* reportFilesize = nullptr;
  QLabel* reportUser = nullptr;
  QLabel* reportTimestamp = nullptr;
  QLabel* reportFingerprintLabel = nullptr;
  QLabel* reportFingerprint = nullptr;
  QPushButton* openButton = nullptr;
};
