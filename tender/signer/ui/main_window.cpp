// The main window: construction, the operation mechanism, tabs, captions and the small slots.
#include "tender/signer/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/bold_tab_bar.h"
#include "tender/signer/ui/doku_actions.h"
#include "tender/signer/ui/encrypted_file.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/service/lerf_soap_interface.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/leb_checker.h"
#include "tender/signer/ui/when_shown.h"
#include "tender/signer/ui/package_entry_tree.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/print_job.h"
#include "tender/signer/ui/main_window_event.h"
#include "tender/signer/ui/status_progress_bar.h"
#include "tender/signer/ui/translation_contexts.h"
#include "tender/signer/ui/update_check.h"
#include "tender/signer/ui/update_settings.h"
#include "platform/ui/qt/window_handle.h"

namespace {

constexpr int kOperationInterval = 500;
constexpr int kLockFileInterval = 5000;

// Its tr() translates in the context the texts are filed under.
class UpdateTexts {
  Q_DECLARE_TR_FUNCTIONS(UpdateChecker)
};

QString updateTitle() { return tenmark::applicationName() + " - " + UpdateTexts::tr("Update"); }

}  // namespace

MainWindow* MainWindow::of(const QWidget* widget) {
  return widget ? qobject_cast<MainWindow*>(widget->window()) : nullptr;
}

MainWindow* MainWindow::of(const ALock* operation) {
  return operation ? dynamic_cast<MainWindow*>(operation->window) : nullptr;
}

void MainWindow::setOperation(ALock* operation, bool timerFlag) {
  if (operation) operation->window = this;
  m_operation = operation;
  if (!timerFlag) return;
  if (operation)
    stopOperationTimer();
  else
    startOperationTimer();
}

bool MainWindow::isOperationRunning(const char*) const { return m_operation != nullptr; }

void MainWindow::endOperation() { setOperation(nullptr, true); }

void MainWindow::startOperationTimer() { m_operationTimer.start(kOperationInterval); }

void MainWindow::stopOperationTimer() { m_operationTimer.stop(); }

void MainWindow::postToMainWindow(QEvent* event) { QApplication::postEvent(this, event); }

template <class Body>
void MainWindow::guarded(const char* name, const char* call, Body&& body) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), call << "  [SLOT]");
  GuardedOperation operation(this, name);
  if (!operation.running()) return;
  body(operation.lock());
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  setObjectName("MainWindow");
  // Given once the window is on the screen: reading the file loads every image format plug-in,
  // which the first window does not need.
  tenmark::whenShown(this, [this] {
    const QPixmap icon(QDir(QApplication::applicationDirPath()).filePath("ZYL.png"));
    if (!icon.isNull()) setWindowIcon(icon);
  });

  tenmark::setWindowServices(this);
  m_userSettings = platform::ui::OpenRegistrySettings(
      QSettings::UserScope, tenmark::kSettingsOrganisation, tenmark::kSettingsProduct);
  m_machineSettings = platform::ui::OpenRegistrySettings(
      QSettings::SystemScope, tenmark::kSettingsOrganisation, tenmark::kSettingsProduct);

  gui_util::setStatusBar(statusBar());
  m_progressBar = new StatusProgressBar(statusBar());
  m_progressBar->setMaximumWidth(160);
  statusBar()->addPermanentWidget(m_progressBar, 0);
  m_readOnlyMarker = new QLabel("<b>" + tr("readonly") + "</b>", statusBar());
  m_readOnlyMarker->setObjectName("readOnlyMarker");
  m_readOnlyMarker->setAlignment(Qt::AlignCenter);
  m_readOnlyMarker->setAutoFillBackground(true);
  QPalette colours = m_readOnlyMarker->palette();
  colours.setColor(QPalette::Window, Qt::red);
  colours.setColor(QPalette::WindowText, Qt::yellow);
  m_readOnlyMarker->setPalette(colours);
  statusBar()->addPermanentWidget(m_readOnlyMarker, 0);
  m_readOnlyMarker->hide();

  setWindowTitle(windowCaption());

  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_splitter->setObjectName("mainSplitter");
  setCentralWidget(m_splitter);
  m_tabs = new BoldTabWidget(m_splitter);
  m_tabs->setObjectName("tabWidget");
  m_tabs->setMinimumWidth(200);
  m_splitter->setStretchFactor(0, 1);
  m_splitter->setSizes({350});
  connect(m_tabs, &QTabWidget::currentChanged, this,
          [this](int index) { tabChanged(m_tabs->widget(index)); });

  m_infoPanel = new InfoWidget(m_splitter);

  setAcceptDrops(true);
  m_lockFileTimer.setObjectName("lockFileTimer");
  m_operationTimer.setObjectName("operationTimer");
  m_lockFileTimer.start(kLockFileInterval);
  connect(&m_operationTimer, &QTimer::timeout, this, &MainWindow::slotTimer);
  connect(&m_lockFileTimer, &QTimer::timeout, this, &MainWindow::slotLockFileTimer);

  const QString releaseInfoUrl =
      m_userSettings->value("releaseInfoUrl", QString::fromLatin1(tenmark::kDefaultReleaseInfoUrl))
          .toString();
  m_updateChecker = std::make_unique<tenmark::UpdateCheck>(releaseInfoUrl, m_version);
  using tenmark::UpdateCheck;
  connect(m_updateChecker.get(), &UpdateCheck::dataTransferProgress, m_progressBar,
          qOverload<int, int>(&StatusProgressBar::setProgress));
  connect(m_updateChecker.get(), &UpdateCheck::dataTransferProgress, this,
          &MainWindow::updateStatusBarMessage);
  connect(m_updateChecker.get(), &UpdateCheck::finished, m_progressBar, &QProgressBar::reset);
  connect(m_updateChecker.get(), &UpdateCheck::finished, this,
          &MainWindow::clearUpdateStatusMessage);
  connect(m_updateChecker.get(), &UpdateCheck::newVersionAvailable, this,
          &MainWindow::installNewVersion);
  connect(m_updateChecker.get(), &UpdateCheck::upToDate, this, &MainWindow::notifyUpToDate);
  m_actions = new DokuActions(this);
  updateMenu();
  // Begins once the window is on the screen: its TLS set-up is no part of the first window.
  tenmark::whenShown(this, [checker = m_updateChecker.get()] { checker->check(false); });
}

MainWindow::~MainWindow() {
  if (tenmark::windowServices() == this) tenmark::setWindowServices(nullptr);
  gui_util::setStatusBar(nullptr);
  m_rootItems.clear();
  resetTabs();
}

void MainWindow::changeEvent(QEvent* event) {
  // Qt tells every widget when translators come or go.
  if (event->type() == QEvent::LanguageChange) languageChange();
  QMainWindow::changeEvent(event);
}

void MainWindow::customEvent(QEvent* event) {
  if (event->type() == MainWindowEvent::kType) static_cast<MainWindowEvent*>(event)->run();
}


void MainWindow::showItemInfo(ALock& operation, DokuItemProxy* proxy, bool refresh) {
  if (!m_infoPanel) return;
  ProxyRef item = proxy ? proxy->shared_from_this() : ProxyRef();
  if (refresh)
    m_infoPanel->refresh(operation, item);
  else
    m_infoPanel->showItem(operation, item);
}

void MainWindow::setInfoPanelFlag() {
  if (m_infoPanel) m_infoPanel->setRefreshWanted(true);
}

bool MainWindow::checkSignatureOf(ALock& operation, DokuItemProxy* proxy) {
  if (!proxy) return false;
  // An item standing for several package files is held when any of them is signed.
  for (const QString& path : proxy->packagePaths())
    if (checkDocumentSignature(operation, path)) return true;
  return false;
}

// Tabs.

TabRef MainWindow::createTab(const QString& title, bool split) {
  auto tab = std::make_shared<TabItem>(title);
  QWidget* page = tab->createPage(m_tabs, split);
  m_tabs->addTab(page, TabItem::label(title));
  page->setEnabled(true);
  showTab(tab);
  return tab;
}

TabRef MainWindow::awardDocumentsTab(bool create) {
  if (create && !m_awardTab)
    m_awardTab = createTab(QT_TRANSLATE_NOOP("tmrk", "Award documents"), true);
  return m_awardTab;
}

TabRef MainWindow::contractDocumentsTab(bool create) {
  if (create && !m_contractTab)
    m_contractTab = createTab(QT_TRANSLATE_NOOP("tmrk", "Contract documents"), true);
  return m_contractTab;
}

TabRef MainWindow::encryptedTab() {
  if (!m_encryptedTab) m_encryptedTab = createTab(QT_TRANSLATE_NOOP("tmrk", "Encrypted"), false);
  return m_encryptedTab;
}

TabRef MainWindow::receiptTab() {
  if (!m_receiptTab) m_receiptTab = createTab(QT_TRANSLATE_NOOP("tmrk", "Receipt"), true);
  return m_receiptTab;
}

TabRef MainWindow::currentTab() const {
  QWidget* page = m_tabs ? m_tabs->currentWidget() : nullptr;
  if (!page) return nullptr;
  for (const TabRef& tab : {m_awardTab, m_contractTab, m_encryptedTab, m_receiptTab})
    if (tab && tab->page() == page) return tab;
  return nullptr;
}

void MainWindow::showTab(const TabRef& tab) {
  if (!tab || !m_tabs) return;
  for (int index = m_tabs->count() - 1; index >= 0; --index)
    if (m_tabs->widget(index) == tab->page()) {
      m_tabs->setCurrentIndex(index);
      return;
    }
}

void MainWindow::resetTabs() {
  m_rootItems.clear();
  m_awardTab.reset();
  m_contractTab.reset();
  m_encryptedTab.reset();
  m_receiptTab.reset();
}

void MainWindow::retranslateTabs() {
  if (!m_tabs) return;
  for (const TabRef& tab : {m_awardTab, m_contractTab, m_encryptedTab, m_receiptTab})
    if (tab) tab->retranslate(m_tabs);
}

QString MainWindow::tabNames(const QString& entryPath) {
  // The package folder itself ("heftung1") is named as the paths below it are.
  const qsizetype slash = entryPath.indexOf('/');
  const qsizetype end = slash < 0 ? entryPath.size() : slash;
  const QString head = entryPath.left(end);
  if (head == "heftung1") return tmrk::tr("Award documents") + entryPath.mid(end);
  if (head == "heftung2") return tmrk::tr("Contract documents") + entryPath.mid(end);
  return entryPath;
}

// Captions and paths.

QString MainWindow::windowCaption() const {
  QString caption = tenmark::applicationName();
  const auto shown = [this](const QString& path) {
    return m_shownPackage.isEmpty() ? path : m_shownPackage;
  };
  if (!m_packagePath.isEmpty())
    caption += QString(" [%1]").arg(shown(m_packagePath));
  else if (!m_encryptedPath.isEmpty())
    caption += QString(" [%1] - ").arg(shown(m_encryptedPath)) + tr("Encrypted");
  else if (!m_receiptPath.isEmpty())
    caption += QString(" [%1] - ").arg(shown(m_receiptPath)) + tr("Receipt");
  return caption;
}

void MainWindow::setShownPackage(const QString& path) {
  m_shownPackage = path;
  setWindowTitle(windowCaption());
}

QString MainWindow::shownPackagePath() const {
  return m_shownPackage.isEmpty() ? currentFileInfo().filePath() : m_shownPackage;
}

QFileInfo MainWindow::currentFileInfo() const {
  if (!m_receiptPath.isEmpty()) return QFileInfo(m_receiptPath);
  if (!m_encryptedPath.isEmpty()) return QFileInfo(m_encryptedPath);
  return QFileInfo(m_packagePath);
}

QString MainWindow::appDirFromArgv() {
  const QStringList arguments = QApplication::arguments();
  if (arguments.isEmpty()) return QString();
  const QString program = arguments.first();
  const qsizetype cut = std::max(program.lastIndexOf('\\'), program.lastIndexOf('/'));
  return cut < 0 ? QString() : program.left(cut);
}

QString MainWindow::toUnicode(const char* bytes) {
  // Qt 6 has no application-wide codec: the local 8-bit encoding is UTF-8 here.
  return QString::fromLocal8Bit(bytes);
}

QProgressBar* MainWindow::progressBar() { return m_progressBar; }

void MainWindow::setReadOnlyMarkerVisible(bool visible) { m_readOnlyMarker->setVisible(visible); }

// The update check's slots.

void MainWindow::installNewVersion(QFileInfo* setup, const tenmark::VersionNumber) {
  if (!setup) return;
  QMessageBox box(
      QMessageBox::Information, updateTitle(),
      UpdateTexts::tr("A new version of %1 has been downloaded.").arg(tenmark::applicationName()) +
          "\n\n" +
          UpdateTexts::tr("Do you want to quit this instance\nand install the new version now?"),
      QMessageBox::NoButton, this);
  box.setObjectName("installNewVersion");
  QPushButton* now = box.addButton(UpdateTexts::tr("Update &now"), QMessageBox::AcceptRole);
  now->setObjectName("updateNow");
  QPushButton* later = box.addButton(UpdateTexts::tr("Update &later"), QMessageBox::RejectRole);
  later->setObjectName("updateLater");
  box.setDefaultButton(now);
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() != now) return;
  // An argument vector, no shell.
  if (!QProcess::startDetached(setup->absoluteFilePath(), {}))
    LOG4CXX_WARN(tenmark::mainLogger(),
                 "installNewVersion: cannot start " << setup->absoluteFilePath().toStdString());
  quit();
}

void MainWindow::notifyUpToDate() {
  QMessageBox box(
      QMessageBox::Information, updateTitle(),
      UpdateTexts::tr("Your version of %1 is up to date.").arg(tenmark::applicationName()),
      QMessageBox::Ok, this);
  box.setObjectName("notifyUpToDate");
  box.exec();
}

void MainWindow::updateStatusBarMessage() {
  gui_util::showStatusMessage(UpdateTexts::tr("Downloading setup file..."), 0);
}

void MainWindow::clearUpdateStatusMessage() {
  if (statusBar()->currentMessage() == UpdateTexts::tr("Downloading setup file..."))
    statusBar()->clearMessage();
}

// Guarded commands. Their work comes with the package life cycle, the commands and the trees.

void MainWindow::open() {
  guarded("open", "open()", [this](ALock& operation) { openSlot(operation); });
}
void MainWindow::open(const QFileInfo* file) {
  guarded("open", "open(file)", [this, file](ALock& operation) {
    if (file && checkFilesClosed(operation, false))
      openFile(operation, file->absoluteFilePath(), false);
  });
}
void MainWindow::close() {
  guarded("close", "close()", [this](ALock& operation) { closeFile(operation); });
}
void MainWindow::save() {
  guarded("save", "save()", [this](ALock& operation) { saveSlot(operation); });
}
void MainWindow::saveAs() {
  guarded("saveAs", "saveAs()", [this](ALock& operation) { saveAsSlot(operation, nullptr); });
}
void MainWindow::saveAs(QString* path) {
  guarded("saveAs", "saveAs(path)", [this, path](ALock& operation) { saveAsSlot(operation, path); });
}
void MainWindow::quit() {
  guarded("quit", "quit()", [this](ALock& operation) {
    if (!checkFilesClosed(operation, true)) return;
    // The window goes at once; the event loop ends when control returns to it.
    hide();
    QApplication::quit();
  });
}
void MainWindow::closeEvent(QCloseEvent* event) {
  bool accept = false;
  guarded("closeEvent", "closeEvent()",
          [this, &accept](ALock& operation) { accept = checkFilesClosed(operation, true); });
  if (accept) {
    tenmark::askReselectDefaultPrinter(this);
    QMainWindow::closeEvent(event);
  } else {
    event->ignore();
  }
}
void MainWindow::dropEvent(QDropEvent* event) {
  guarded("dropEvent", "dropEvent()",
          [this, event](ALock& operation) { dropFiles(operation, event->mimeData()); });
}
void MainWindow::createNA() { LOG4CXX_DEBUG(tenmark::mainLogger(), "createNA()  [SLOT]"); }
void MainWindow::completeWizard() {
  guarded("completeWizard", "completeWizard()", [this](ALock& operation) { completeWizardOf(operation); });
}
void MainWindow::integrityCheck() {
  guarded("integrityCheck", "integrityCheck()", [this](ALock& operation) { checkIntegrity(operation, this); });
}
void MainWindow::fillForm() {
  guarded("fillForm", "fillForm()", [this](ALock& operation) {
    const int changed = fillFormOf(operation);
    if (changed < 0) return;
    QMessageBox box(QMessageBox::Information, tr("Form change"),
                    changed ? tr("The desired changes have been made!") : tr("No changes are necessary!"),
                    QMessageBox::NoButton, this);
    box.addButton(tr("OK"), QMessageBox::AcceptRole);
    box.exec();
  });
}
void MainWindow::fillFormSilently(ALock& operation) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "fillFormSilently()  [SLOT]");
  const QString name = tenmark::formDefinition().destination;
  const int changed = fillFormOf(operation);
  if (changed >= 0)
    LOG4CXX_DEBUG(tenmark::mainLogger(), "PDF form " << name.toStdString()
                                                     << (changed ? " - updated successfully" : " - no update necessary"));
}
void MainWindow::setPdfShellExec(bool on) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "setPdfShellExec()  [SLOT]");
  m_userSettings->setValue("pdf_shellExec", on);
}

bool MainWindow::pdfShellExec() const { return m_userSettings->value("pdf_shellExec", true).toBool(); }

QString MainWindow::pdfApp() const {
  return m_userSettings->value("pdf_app", QStringLiteral("Foxit Reader.exe")).toString();
}

void MainWindow::slotTimer() {
  if (isOperationRunning("slotTimer")) return;
  ALock operation{"Timer", this};
  setOperation(&operation, false);
  refreshItems(operation);
  setOperation(nullptr, false);
}

void MainWindow::slotLockFileTimer() {
  ++m_lockFileTicks;
  // Keeps the open package's lock fresh for other instances; nothing while none is open.
  tenmark::TenMarkFile::instance().writeLockFile();
}

void MainWindow::printList() {
  guarded("printList", "printList()", [this](ALock& operation) { printListOf(operation); });
}
void MainWindow::openVerifyLog() {
  guarded("openVerifyLog", "openVerifyLog()", [this](ALock& operation) { openVerifyLogOf(operation); });
}
void MainWindow::verifySign() {
  guarded("verifySign", "verifySign()", [this](ALock& operation) { verifySignOf(operation); });
}
void MainWindow::encryptDecrypt() {
  guarded("\"encryptDecrypt\"", "encryptDecrypt()", [this](ALock& operation) {
    if (m_encryptedFile) {
      decryptPackage(operation);
      return;
    }
    tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
    if (!file.isOpen()) return;
    const QString package = file.archivePath();
    QString target;
    if (encryptPackage(operation, this, true, target, static_cast<int>(reinterpret_cast<std::uintptr_t>(platform::ui::WindowHandleFor(this)))))
      openFile(operation, target, false);
    else if (!file.isOpen())
      openFile(operation, package, false);
  });
}
void MainWindow::slotSignH1() {
  guarded("slotSignH1", "slotSignH1()", [this](ALock& operation) { signFlag(operation, this, m_rootItems, 0, 2, true); });
}
void MainWindow::slotSignH2_D() {
  guarded("slotSignH2_D", "slotSignH2_D()", [this](ALock& operation) { signFlag(operation, this, m_rootItems, 2, 2, true); });
}
void MainWindow::slotSignH2_M() {
  guarded("slotSignH2_M", "slotSignH2_M()", [this](ALock& operation) { signFlag(operation, this, m_rootItems, 2, 4, true); });
}
void MainWindow::slotSignRec() {
  guarded("slotSignRec", "slotSignRec()", [this](ALock& operation) { signFlag(operation, this, m_rootItems, 1, 2, true); });
}
void MainWindow::updateMenu() {
  if (m_actions) m_actions->updateMenu();
}
void MainWindow::slotUpdateInfo(QTreeWidgetItem* item) {
  guarded("slotUpdateInfo", "slotUpdateInfo()",
          [this, item](ALock& operation) { showItemInfo(operation, proxyOf(item), false); });
}
void MainWindow::tabChanged(QWidget*) { updateMenu(); }

void MainWindow::infoAbout() {
  const QString name = tenmark::applicationName();
  QMessageBox::about(
      this, name,
      "<p><nobr><big><b>" + name + "&nbsp;" +
          tr("%1.%2.%3").arg(m_version.major).arg(m_version.minor).arg(m_version.release) +
          "</b></big></nobr><br><nobr>" + tr("Build %1").arg(m_version.build) + "</nobr></p><p>" +
          tr("pelmoware GmbH") + "<br>" + tr("www.pelmoware.de") + "</p>");
}

void MainWindow::showStatusBar() {
  statusBar()->setVisible(statusBar()->isHidden());
  updateMenu();
}

void MainWindow::showStdTools() {
  if (m_actions) m_actions->toolBar()->setVisible(m_actions->toolBar()->isHidden());
  updateMenu();
}

void MainWindow::slotShowButtonText() {
  setToolButtonStyle(toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                         ? Qt::ToolButtonIconOnly
                         : Qt::ToolButtonTextUnderIcon);
}

void MainWindow::undo() {
  guarded("undo", "undo()", [this](ALock& operation) {
    tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
    if (!file.isOpen() || !file.archive().undo(&operation)) return;
    reopen(operation);
    updateMenu();
  });
}
void MainWindow::redo() {
  guarded("redo", "redo()", [this](ALock& operation) {
    tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
    if (!file.isOpen() || !file.archive().redo(&operation)) return;
    reopen(operation);
    updateMenu();
  });
}
void MainWindow::languageChange() {
  setWindowTitle(windowCaption());
  if (m_actions) m_actions->translate();
  retranslateTabs();
  // The information panel's rows are texts of the item shown: made again in the new language.
  guarded("languageChange", "languageChange()", [this](ALock& operation) {
    if (m_infoPanel && m_infoPanel->currentItem())
      m_infoPanel->refresh(operation, m_infoPanel->currentItem());
  });
}

