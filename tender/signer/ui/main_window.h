// The signing application's main window: tabs, status bar with busy texts, progress bar and
// read-only marker, the operation record and its timers, and the update check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFileInfo>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include "tender/signer/lib/util/version_number.h"
#include "tender/signer/model/window_services.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/guarded_operation.h"
#include "tender/signer/ui/tab_item.h"

class BoldTabBar;
class LebChecker;
class QFile;
struct PackageEntryTree;
namespace tenmark {
class LerfSoapInterface;
class UpdateCheck;
}
class DokuItemProxy;
class InfoWidget;
class QLabel;
class QMimeData;
class QSettings;
class QSplitter;
class QTabWidget;
class QTreeWidgetItem;
class StatusProgressBar;
namespace tenmark {
class ContentXml;
class EncryptedFile;
}

// The package's main window. Every user command is a guarded slot: it does nothing while another
// command of this window runs (setOperation). Code below the window reaches it through the
// widget it works in or through the operation record the window made (of()).
class MainWindow : public QMainWindow, public tenmark::WindowServices {
  Q_OBJECT

 public:
  // The menus, the standard tool bar and the commands (doku_actions.h).
  class DokuActions;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The main window the widget lies in, or whose command the record is; null when there is none.
  static MainWindow* of(const QWidget* widget);
  static MainWindow* of(const ALock* operation);
  static MainWindow* of(const ALock& operation) { return of(&operation); }

  // The operation mechanism. With the timer flag, a record stops the operation timer and null
  // starts it (500 ms). A record made for this window names it (ALock::window).
  void setOperation(ALock* operation, bool timerFlag);
  bool isOperationRunning(const char* name) const;
  ALock* currentOperation() const { return m_operation; }
  void endOperation();
  void startOperationTimer();
  void stopOperationTimer();
  // Posts the event to the window; a MainWindowEvent (type 1101) runs its action there.
  void postToMainWindow(QEvent* event);

  // Tabs: each made on first use; createTab makes its page current.
  TabRef createTab(const QString& title, bool split);
  TabRef awardDocumentsTab(bool create);
  TabRef contractDocumentsTab(bool create);
  TabRef encryptedTab();
  TabRef receiptTab();
  TabRef currentTab() const;
  void showTab(const TabRef& tab);
  void resetTabs();
  void retranslateTabs();
  static QString tabNames(const QString& entryPath);

  // The services of the package model (registered while the window exists).
  void recordOperation(ALock* operation) override { setOperation(operation, true); }
  bool operationRunning() const override { return currentOperation() != nullptr; }
  void postToWindow(QEvent* event) override { postToMainWindow(event); }
  QWidget* dialogParent() override { return this; }
  QProgressBar* progressBar() override;
  QFileInfo packageFileInfo() const override { return currentFileInfo(); }
  QString entryDisplayName(const QString& entryPath) const override { return tabNames(entryPath); }
  bool rewriteContentXml(ALock* operation, QString& text) override;
  QMap<QString, QString> itemValues(ALock* operation, const QString& entryPath) override;

  // Reads the open package's key table into the views (settings, trees, tabs). False with the
  // error text for a key table that is missing or has no structure; other refusals show their
  // own box.
  bool loadPackage(ALock& operation, QString& error);
  RootItems& rootItems() { return m_rootItems; }
  bool isWritable() const { return m_writable; }
  void setWritable(bool writable) { m_writable = writable; }
  // The panel shows the proxy (refresh: rebuilt in any case).
  void showItemInfo(ALock& operation, DokuItemProxy* proxy, bool refresh);
  // The next showing of the same item rebuilds the panel once.
  void setInfoPanelFlag();
  InfoWidget* infoPanel() const { return m_infoPanel; }
  // True when the signature check holds the proxy's file (signed entries are not changed).
  bool checkSignatureOf(ALock& operation, DokuItemProxy* proxy);
  // True when a signature entry below the signature trees (root items 2 and 3) names the
  // package path as a signed file, whatever its verification gives (main_window_queries.cpp).
  bool checkDocumentSignature(ALock& operation, const QString& path);
  QTabWidget* tabWidget() const { return m_tabs; }
  // Whether PDF entries open with the desktop's handler ("pdf_shellExec", default on), else with
  // the viewer named by "pdf_app".
  bool pdfShellExec() const;
  QString pdfApp() const;
  const QString& lerfWebserviceUrl() const { return m_lerfWebserviceUrl; }

  // The application name, then " [path]" for an open package, or " [path] - Encrypted" /
  // " [path] - Receipt"; the path is the shown package's while one is set.
  QString windowCaption() const;
  QFileInfo currentFileInfo() const;
  // While the bidding wizard has working copies of a package open (in the package's work
  // folder), the window names the package the user opened: its title, the encrypted tab's root,
  // the boxes about the open file and the signature request show this path. Empty: the open
  // file names itself. The title follows at once; a tree made later takes it.
  void setShownPackage(const QString& path);
  // The path the window names the open file by: the shown package, else the open file's own.
  QString shownPackagePath() const;
  static QString appDirFromArgv();
  static QString toUnicode(const char* bytes);

  // The package life cycle (package_life_cycle.cpp). openFile shows the messages of open_msg;
  // open_msg closes what is open first, so a failed open leaves nothing open.
  bool openFile(ALock& operation, const QString& path, bool viaGui);
  bool open_msg(ALock& operation, QString& path, QString& message);
  void closeFile(ALock& operation);
  void closeFileDontSave(ALock& operation, bool discard);
  // False when the user cancelled the save question: the package stays open.
  bool closeFileImp(ALock& operation, bool query, const QString& caption, const QString& text,
                    bool discard);
  // False when documents are still open elsewhere and the user may not or does not go on, or
  // (closeAfter) when the save question was cancelled.
  bool checkFilesClosed(ALock& operation, bool closeAfter);
  bool checkIntegritySilently(ALock& operation);
  void reopen(ALock& operation);
  // Renames from onto to; on failure asks (Overwrite, Save as..., Cancel); to receives the
  // name used.
  bool moveFile(QWidget* parent, const QString& from, QString& to);
  // Saves the package, then writes the contract package (the contract documents and their
  // signatures only) into target's folder; target names the written file afterwards.
  bool saveContract(ALock& operation, QWidget* parent, QFileInfo& target);
  // Encryption and decryption (encryption_commands.cpp). The pre-encryption check: no document
  // open elsewhere, the signing warning for an unsigned bid, and the save question.
  bool mayEncrypt(QWidget* parent, const QString& packageName);
  QString encryptTargetName(QWidget* parent, const QString& packagePath);
  // An intermediate file in the way: overwritten, renamed or kept (false).
  bool resolveExistingTarget(QWidget* parent, const QFileInfo& file);
  // True when the encrypted package was written to target (with prepare: checked, saved and
  // named first).
  bool encryptPackage(ALock& operation, QWidget* parent, bool prepare, QString& target, int window);
  bool decryptPackage(ALock& operation);
  const std::shared_ptr<tenmark::EncryptedFile>& encryptedFile() const { return m_encryptedFile; }
  // The envelope calls of the card library; tests put their own in.
  struct EnvelopeCalls {
    int32_t (*encrypt)(int32_t window, const char* input, const char* output,
                       std::vector<std::string>* certificates, int32_t* count);
    int32_t (*decrypt)(int32_t window, const char* input);
  };
  static EnvelopeCalls& envelopeCalls();

  // Applies the open change package to its source package and opens the new package
  // (amendments.cpp). True when the new package was written.
  bool applyAmendments(ALock& operation, const tenmark::ContentXml& change);

  // The proposed names beside a package (at the given time).
  static QString saveAsProposal(const QString& path, const QDateTime& when = QDateTime::currentDateTime());
  static QString saveAsName(const QString& path, const QDateTime& when = QDateTime::currentDateTime());
  static QString copyProposal(const QString& path, const QDateTime& when = QDateTime::currentDateTime());
  static QString contractFileName(const QString& path);
  // Asks for a name and copies the file there; empty when cancelled or failed.
  QString saveCopy(const QString& path);
  static QString filterTenMarkFiles();
  static QString filterEncryptedFiles();
  static QString filterOpenFiles();
  // The start folder of the open dialog when nothing is open.
  QString samplesFolder() const;

  // What is open; the package life cycle sets these.
  void setPackagePath(const QString& path) { m_packagePath = path; }
  void setEncryptedPath(const QString& path) { m_encryptedPath = path; }
  void setReceiptPath(const QString& path) { m_receiptPath = path; }
  void setReadOnlyMarkerVisible(bool visible);

  const tenmark::VersionNumber& programVersion() const { return m_version; }
  tenmark::UpdateCheck& updateChecker() { return *m_updateChecker; }
  QTimer& operationTimer() { return m_operationTimer; }
  QTimer& lockFileTimer() { return m_lockFileTimer; }
  StatusProgressBar* statusProgressBar() const { return m_progressBar; }
  QSettings& userSettings() { return *m_userSettings; }
  int lockFileTicks() const { return m_lockFileTicks; }
  int refreshCount() const { return m_refreshCount; }
  DokuActions* actions() const { return m_actions; }
  // The service-entry client, made on first use with its answers connected (package_update.cpp).
  tenmark::LerfSoapInterface* lerfService();
  // The sheet checker, made on first use (leb_checker.h).
  LebChecker* lebChecker();
  // The tab view that lists the package's sheets (the contract documents), null without one.
  DokuListView* lebListView();
  // Gives every node below root its path and reads the file nodes' bytes from the open package.
  void loadTree(ALock& operation, PackageEntryTree& root);
  // Writes every file node below root into the open package.
  void storeTree(ALock& operation, const PackageEntryTree& root);
  // True when the contract documents hold a signature entry (kind 101 or 200) (main_window_queries.cpp).
  bool hasKindEntries() const;
  // The commands' bodies, run under their guards (main_window_commands.cpp).
  void printListOf(ALock& operation);
  void openVerifyLogOf(ALock& operation);
  // Fills the bid form; 1 changed, 0 nothing to change, -1 no form entry.
  int fillFormOf(ALock& operation);
  // Signs a document group: kind 4 the cover sheet, any other the documents (bid_workflow_hooks.h).
  bool signFlag(ALock& operation, QWidget* parent, RootItems roots, int group, int kind, bool flag);
  // The integrity check in an output dialog over parent; its result.
  bool checkIntegrity(ALock& operation, QWidget* parent);
  // Reads the package's "rules.xml" into its form rules; a missing entry leaves them.
  void readFormRules(ALock& operation);
  // Writes today's date into the contract documents' PDF forms (kind 13).
  void updatePdfForms(ALock& operation);
  void verifySignOf(ALock& operation);
  void completeWizardOf(ALock& operation);

 signals:
  void opened(const QFileInfo* file);

 public slots:
  void installNewVersion(QFileInfo* setup, const tenmark::VersionNumber version);
  void notifyUpToDate();
  void updateStatusBarMessage();
  // The update check's end takes back its own download line, not another road's message.
  void clearUpdateStatusMessage();
  void open();
  void open(const QFileInfo* file);
  void close();
  void save();
  void saveAs();
  void saveAs(QString* path);
  void quit();
  void createNA();
  void completeWizard();
  void integrityCheck();
  void fillForm();
  void fillFormSilently(ALock& operation);
  void setPdfShellExec(bool on);
  void slotTimer();
  void slotLockFileTimer();
  void printList();
  void openVerifyLog();
  void verifySign();
  void encryptDecrypt();
  void slotSignH1();
  void slotSignH2_D();
  void slotSignH2_M();
  void slotSignRec();
  void updateMenu();
  void slotUpdateInfo(QTreeWidgetItem* item);
  void tabChanged(QWidget* page);
  void infoAbout();
  void showStatusBar();
  void showStdTools();
  void slotShowButtonText();
  void undo();
  void redo();
  void updatePackage();

 protected slots:
  void languageChange();
  void checkUpdateResponsed(QString& state, QString& text, void*& data);
  void getFileResponsed(QString& state, QString& text);

 protected:
  void customEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs a guarded command: nothing while another runs, else the body under its record.
  template <class Body>
  void guarded(const char* name, const char* call, Body&& body);
  void refreshItems(ALock& operation);
  // The bodies of the life-cycle slots, run under their guard.
  void openSlot(ALock& operation);
  void saveSlot(ALock& operation);
  void saveAsSlot(ALock& operation, QString* result);
  void dropFiles(ALock& operation, const QMimeData* data);

  std::unique_ptr<tenmark::UpdateCheck> m_updateChecker;
  tenmark::VersionNumber m_version{4, 8, 3, 2132};
  std::unique_ptr<QSettings> m_userSettings;
  std::unique_ptr<QSettings> m_machineSettings;
  bool m_writable = false;
  QTimer m_operationTimer;
  // The command in progress (null: none); its record names this window.
  ALock* m_operation = nullptr;
  QTimer m_lockFileTimer;
  QString m_packagePath;
  QString m_encryptedPath;
  QString m_receiptPath;
  QString m_shownPackage;
  TabRef m_awardTab;
  TabRef m_contractTab;
  TabRef m_encryptedTab;
  TabRef m_receiptTab;
  QSplitter* m_splitter = nullptr;
  QTabWidget* m_tabs = nullptr;
  InfoWidget* m_infoPanel = nullptr;
  RootItems m_rootItems;
  QString m_lerfWebserviceUrl;
  StatusProgressBar* m_progressBar = nullptr;
  QLabel* m_readOnlyMarker = nullptr;
  int m_lockFileTicks = 0;
  int m_refreshCount = 0;
  DokuActions* m_actions = nullptr;  // child of the window
  std::unique_ptr<tenmark::LerfSoapInterface> m_lerfSoap;
  std::unique_ptr<LebChecker> m_lebChecker;
  std::unique_ptr<QFile> m_downloadFile;
  std::shared_ptr<tenmark::EncryptedFile> m_encryptedFile;
};
