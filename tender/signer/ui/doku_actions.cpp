// The main window's menus and commands.
#include "tender/signer/ui/doku_actions.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

#include "platform/os/library.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/doku_item_proxy.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/recent_files.h"
#include "tender/signer/ui/update_check.h"

namespace {

constexpr unsigned kRecentFileCount = 4;
constexpr unsigned kRecentFileLength = 60;
// The package's sign flags (TenMarkFile::flags).
constexpr uint32_t kEncryptionFlag = 1u << 0;
constexpr uint32_t kContractSignFlag = 1u << 1;
constexpr uint32_t kCoverSheetSignFlag = 1u << 2;
constexpr int kOnlineSupportDisabled = 1;
constexpr int kOnlineSupportHidden = 2;

// Its tr() translates in the context the texts are filed under.
class ActionTexts {
  Q_DECLARE_TR_FUNCTIONS(MainWindow::DokuActions)
};

// A service-entry package: its module map holds "lerf" and that key is not switched off.
bool isServiceEntryPackage(tenmark::TenMarkFile& file) {
  const auto found = file.modules.constFind(QStringLiteral("lerf"));
  return found != file.modules.constEnd() && !found->disabled;
}

// A warning box with the one button "OK".
void warn(QWidget* parent, const QString& caption, const QString& message) {
  QMessageBox box(QMessageBox::Warning, caption, message, QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("actionWarning"));
  box.addButton(ActionTexts::tr("OK"), QMessageBox::AcceptRole)
      ->setObjectName(QStringLiteral("ok"));
  box.exec();
}

}  // namespace

MainWindow::DokuActions::DokuActions(MainWindow* window) : TranslatorTable("ten-mark"), m_window(window) {
  setObjectName(QStringLiteral("ten-mark"));
  setParent(window);
  modules() << QStringLiteral("tenmark") << QStringLiteral("certdlg") << QStringLiteral("guiutil")
            << QStringLiteral("content") << QStringLiteral("qt");
  init();
  translate();
}

MainWindow::DokuActions::~DokuActions() = default;

QAction* MainWindow::DokuActions::add(const char* slot, QMenu* menu, const QIcon& icon) {
  return createAction(m_window, slot, menu, icon);
}

QAction* MainWindow::DokuActions::addHelpItem(QMenu* menu, const char* objectName, QObject* receiver,
                                              const char* slot) {
  QAction* item = menu->addAction(QString::fromLatin1(objectName));
  item->setObjectName(QString::fromLatin1(objectName));
  connect(item, SIGNAL(triggered()), receiver, slot);
  return item;
}

QMenu* MainWindow::DokuActions::menu(const char* objectName) const {
  return m_window->findChild<QMenu*>(QString::fromLatin1(objectName));
}

QAction* MainWindow::DokuActions::helpItem(const char* objectName) const {
  return m_help ? m_help->findChild<QAction*>(QString::fromLatin1(objectName)) : nullptr;
}

void MainWindow::DokuActions::init() {
  m_window->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  QMenuBar* bar = m_window->menuBar();
  auto makeMenu = [this](QWidget* parent, const char* name) {
    auto* made = new QMenu(parent);
    made->setObjectName(QString::fromLatin1(name));
    return made;
  };

  m_file = makeMenu(m_window, doku_menu::kFile);
  open = add(SLOT(open()), m_file, gui_util::openImage());
  close = add(SLOT(close()), m_file, QIcon());
  m_file->addSeparator();
  updatePackage = add(SLOT(updatePackage()), m_file, QIcon());
  m_file->addSeparator();
  save = add(SLOT(save()), m_file, gui_util::saveImage());
  saveAs = add(SLOT(saveAs()), m_file, QIcon());
  m_file->addSeparator();
  print = add(SLOT(printList()), m_file, QIcon(gui_util::printImage()));
  m_file->addSeparator();
  QAction* recentPlace = m_file->addSeparator();
  m_recentFiles = new RecentFiles(m_file, recentPlace, m_window->userSettings(), kRecentFileCount,
                                  kRecentFileLength);
  m_recentFiles->setParent(this);
  connect(m_window, &MainWindow::opened, m_recentFiles, &RecentFiles::update);
  connect(m_recentFiles, &RecentFiles::selected, m_window,
          qOverload<const QFileInfo*>(&MainWindow::open));
  exit = add(SLOT(quit()), m_file, QIcon());
  bar->addMenu(m_file);

  m_edit = makeMenu(m_window, doku_menu::kEdit);
  undo = add(SLOT(undo()), m_edit, QIcon(gui_util::undoImage()));
  undo->setVisible(false);
  redo = add(SLOT(redo()), m_edit, QIcon(gui_util::redoImage()));
  redo->setVisible(false);
  fillForm = add(SLOT(fillForm()), m_edit, QIcon());
  newSupplementaryOffer = add(SLOT(createNA()), m_edit, QIcon());
  bar->addMenu(m_edit);

  m_extras = makeMenu(m_window, doku_menu::kExtras);
  biddingWizard = add(SLOT(completeWizard()), m_extras, QIcon(gui_util::uploadImage()));
  integrityCheck = add(SLOT(integrityCheck()), m_extras, QIcon());
  inspectionProtocol = add(SLOT(openVerifyLog()), m_extras, QIcon());
  inspectionProtocol->setVisible(false);
  m_extras->addSeparator();
  signContract = add(SLOT(slotSignH2_D()), m_extras, QIcon());
  signContract->setText(QStringLiteral("Sign"));
  signCoverSheet = add(SLOT(slotSignH2_M()), m_extras, QIcon());
  signCoverSheet->setText(QStringLiteral("Mantelbogen"));
  signCoverSheet->setVisible(false);
  signAward = add(SLOT(slotSignH1()), nullptr, QIcon());
  signRecipients = add(SLOT(slotSignRec()), nullptr, QIcon());
  verifySignature = add(SLOT(verifySign()), m_extras, gui_util::verifyImage());
  encryptDecrypt = add(SLOT(encryptDecrypt()), m_extras, QIcon());
  m_extras->addSeparator();
  commitSheets = add(nullptr, m_extras, QIcon(gui_util::lebUploadImage()));
  commitSheets->setEnabled(false);
  m_extras->addSeparator();
  pdfViewerChoice = new QAction(m_window);
  pdfViewerChoice->setCheckable(true);
  pdfViewerChoice->setChecked(false);
  connect(pdfViewerChoice, &QAction::toggled, m_window, &MainWindow::setPdfShellExec);
  m_extras->addAction(pdfViewerChoice);
  bar->addMenu(m_extras);

  m_view = makeMenu(m_window, doku_menu::kView);
  m_toolbarMenu = makeMenu(m_view, doku_menu::kToolbar);
  m_view->addMenu(m_toolbarMenu);
  standardToolBar = add(SLOT(showStdTools()), m_toolbarMenu, QIcon());
  standardToolBar->setCheckable(true);
  standardToolBar->setChecked(true);
  statusBarToggle = add(SLOT(showStatusBar()), m_view, QIcon());
  statusBarToggle->setCheckable(true);
  statusBarToggle->setChecked(true);
  buttonText = add(SLOT(slotShowButtonText()), m_view, QIcon());
  buttonText->setCheckable(true);
  buttonText->setChecked(m_window->toolButtonStyle() == Qt::ToolButtonTextUnderIcon);
  m_view->addSeparator();
  m_languageMenu = makeMenu(m_view, doku_menu::kLanguage);
  m_view->addMenu(m_languageMenu);
  bar->addMenu(m_view);

  m_help = makeMenu(m_window, doku_menu::kHelp);
  addHelpItem(m_help, doku_menu::kTips, this, SLOT(helpTips()));
  addHelpItem(m_help, doku_menu::kHelpTopics, this, SLOT(helpTopics()))->setShortcut(Qt::Key_F1);
  addHelpItem(m_help, doku_menu::kManual, this, SLOT(helpManual()));
  m_help->addSeparator();
  QAction* online = addHelpItem(m_help, doku_menu::kOnlineSupport, this, SLOT(helpOnlinesupport()));
  m_onlineSeparator = m_help->addSeparator();
  addHelpItem(m_help, doku_menu::kUpdateCheck, &m_window->updateChecker(), SLOT(check()));
  m_help->addSeparator();
  addHelpItem(m_help, doku_menu::kAbout, m_window, SLOT(infoAbout()));
  bar->addMenu(m_help);

  m_toolBar = new QToolBar(m_window);
  m_toolBar->setObjectName(QStringLiteral("standardTools"));
  m_window->addToolBar(m_toolBar);
  for (QAction* action : {open, save, print}) m_toolBar->addAction(action);
  m_toolBar->addSeparator();
  for (QAction* action : {undo, redo, biddingWizard, verifySignature, commitSheets})
    m_toolBar->addAction(action);
  connect(m_toolBar, &QToolBar::visibilityChanged, m_window, &MainWindow::updateMenu);

  initLanguage(m_languageMenu);

  const int support = m_window->userSettings().value(doku_menu::kOnlineSupportSetting, 0).toInt();
  if (support == kOnlineSupportDisabled) {
    online->setEnabled(false);
  } else if (support == kOnlineSupportHidden) {
    online->setVisible(false);
    m_onlineSeparator->setVisible(false);
  }
}

void MainWindow::DokuActions::translate() {
  setActionTexts(open, ActionTexts::tr("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")),
                 QString());
  setActionTexts(close, ActionTexts::tr("&Close"), QKeySequence(), QString());
  setActionTexts(updatePackage, ActionTexts::tr("&Update..."), QKeySequence(), QString());
  setActionTexts(save, ActionTexts::tr("&Save"), QKeySequence(QStringLiteral("Ctrl+S")), QString());
  setActionTexts(saveAs, ActionTexts::tr("Save &As..."), QKeySequence(), QString());
  setActionTexts(print, ActionTexts::tr("&Print..."), QKeySequence(QStringLiteral("Ctrl+P")),
                 QString());
  setActionTexts(exit, ActionTexts::tr("E&xit"), QKeySequence(ActionTexts::tr("Ctrl+X", "Exit")),
                 QString());
  setActionTexts(undo, ActionTexts::tr("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")),
                 ActionTexts::tr("With this command you can undo your last change"));
  setActionTexts(redo, ActionTexts::tr("Redo"), QKeySequence(QStringLiteral("Ctrl+Y")), QString());
  setActionTexts(fillForm, ActionTexts::tr("Fill in the form"), QKeySequence(), QString());
  setActionTexts(newSupplementaryOffer, ActionTexts::tr("New supplementary offer"), QKeySequence(),
                 QString());
  setActionTexts(biddingWizard, ActionTexts::tr("Bidding &wizard..."),
                 QKeySequence(ActionTexts::tr("Ctrl+W", "Wizard")), QString());
  setActionTexts(integrityCheck, ActionTexts::tr("&Integrity check..."),
                 QKeySequence(ActionTexts::tr("Alt+I", "Integrity check")), QString());
  setActionTexts(inspectionProtocol, ActionTexts::tr("Show inspection sprotocol"), QKeySequence(),
                 QString());
  setActionTexts(signContract, ActionTexts::tr("&Sign contract documents..."), QKeySequence(),
                 QString());
  setActionTexts(signCoverSheet, ActionTexts::tr("Sign contract documents (&M)"), QKeySequence(),
                 QString());
  setActionTexts(signAward, ActionTexts::tr("Sign award documents"), QKeySequence(), QString());
  setActionTexts(signRecipients, ActionTexts::tr("Sign &recipients"), QKeySequence(), QString());
  setActionTexts(verifySignature, ActionTexts::tr("&Verify signature..."), QKeySequence(),
                 QString());
  setActionTexts(encryptDecrypt, ActionTexts::tr("Encrypt/Decrypt"), QKeySequence(), QString());
  setActionTexts(commitSheets, ActionTexts::tr("LEB commit &marked"), QKeySequence(),
                 ActionTexts::tr("Commits the marked service-entry sheets."));
  pdfViewerChoice->setText(ActionTexts::tr("Use Foxit Reader"));
  setActionTexts(standardToolBar, ActionTexts::tr("Standard"), QKeySequence(), QString());
  setActionTexts(statusBarToggle, ActionTexts::tr("Status bar"), QKeySequence(), QString());
  setActionTexts(buttonText, ActionTexts::tr("&Show text"), QKeySequence(), QString());

  m_file->setTitle(ActionTexts::tr("&File"));
  m_edit->setTitle(ActionTexts::tr("&Edit"));
  m_extras->setTitle(ActionTexts::tr("E&xtras"));
  m_view->setTitle(ActionTexts::tr("&View"));
  m_toolbarMenu->setTitle(ActionTexts::tr("&Toolbar"));
  m_languageMenu->setTitle(ActionTexts::tr("Language"));
  m_help->setTitle(ActionTexts::tr("&Help"));
  const struct {
    const char* name;
    QString title;
  } items[] = {
      {doku_menu::kTips, ActionTexts::tr("&Tips")},
      {doku_menu::kHelpTopics, ActionTexts::tr("&Help Topics")},
      {doku_menu::kManual, ActionTexts::tr("&Manual")},
      {doku_menu::kOnlineSupport, ActionTexts::tr("Launch &online support...")},
      {doku_menu::kUpdateCheck, ActionTexts::tr("Check for &update...")},
      {doku_menu::kAbout, ActionTexts::tr("&About %1...").arg(tenmark::applicationName())}};
  for (const auto& item : items)
    if (QAction* action = helpItem(item.name)) action->setText(item.title);
  m_toolBar->setWindowTitle(ActionTexts::tr("Standard Tools"));
}

void MainWindow::DokuActions::updateMenu() {
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  const bool packageOpen = file.isOpen();
  const bool serviceEntry = packageOpen && isServiceEntryPackage(file);
  const bool receipt = !m_window->m_receiptPath.isEmpty();
  const bool encrypted = !m_window->m_encryptedPath.isEmpty();
  // Commands that only a tender package offers.
  QAction* packageCommands[] = {save,       saveAs,         print,         undo,          redo,
                                fillForm,   newSupplementaryOffer, signAward, signRecipients,
                                signContract, signCoverSheet, biddingWizard, integrityCheck};

  if (receipt || encrypted) {
    open->setEnabled(true);
    close->setEnabled(true);
    for (QAction* action : packageCommands) action->setEnabled(false);
    verifySignature->setEnabled(receipt);
    encryptDecrypt->setEnabled(encrypted);
    setActionTexts(encryptDecrypt,
                   encrypted ? ActionTexts::tr("De&crypt") : ActionTexts::tr("&Encrypt"),
                   QKeySequence(), QString());
  } else {
    open->setEnabled(true);
    close->setEnabled(packageOpen);
    saveAs->setEnabled(packageOpen);
    print->setEnabled(packageOpen);
    updatePackage->setEnabled(packageOpen && serviceEntry && !file.importId.isEmpty());
    save->setEnabled(packageOpen && m_window->isWritable());
    const int undoCount = packageOpen ? file.archive().undoCount() : 0;
    const int redoCount = packageOpen ? file.archive().redoCount() : 0;
    undo->setEnabled(undoCount > 0);
    undo->setText(ActionTexts::tr("Undo[ %1 ]").arg(undoCount));
    redo->setEnabled(redoCount > 0);
    redo->setText(ActionTexts::tr("Redo[ %1 ]").arg(redoCount));
    fillForm->setEnabled(packageOpen && !tenmark::formDefinition().fields.isEmpty());
    newSupplementaryOffer->setEnabled(packageOpen && alternativeOffersFolder() != nullptr);
    biddingWizard->setEnabled(packageOpen && m_window->isWritable() && !serviceEntry);
    integrityCheck->setEnabled(packageOpen && !serviceEntry);

    const TabRef& contract = m_window->m_contractTab;
    const bool contractShown =
        contract && contract->page() && m_window->m_tabs->currentWidget() == contract->page();
    signContract->setEnabled(packageOpen && contractShown && (file.flags & kContractSignFlag));
    signCoverSheet->setEnabled(packageOpen && contractShown && (file.flags & kCoverSheetSignFlag));

    const ProxyRef& shown = m_window->m_infoPanel ? m_window->m_infoPanel->currentItem() : ProxyRef();
    verifySignature->setEnabled(shown && entry_kind::isSignature(shown->entry()));

    encryptDecrypt->setEnabled(packageOpen);
    setActionTexts(encryptDecrypt, ActionTexts::tr("&Encrypt"), QKeySequence(), QString());
    if (!(file.flags & (kContractSignFlag | kCoverSheetSignFlag)))
      for (QAction* action : {signAward, signRecipients, signContract, signCoverSheet})
        action->setEnabled(false);
    if (!(file.flags & kEncryptionFlag)) encryptDecrypt->setEnabled(false);
  }

  standardToolBar->setChecked(!m_toolBar->isHidden());
  statusBarToggle->setChecked(!m_window->statusBar()->isHidden());
  updateLanguageActions();
}

void MainWindow::DokuActions::runHelp(const QString& argument) {
  const QString program = QString::fromStdString(platform::ProgramFile("hh.exe"));
  const QString folder = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("help"));
  if (QProcess::startDetached(program, {argument}, folder)) return;
  LOG4CXX_WARN(tenmark::mainLogger(), "help program " << program.toStdString() << " could not start");
  warn(m_window, tenmark::applicationName(), ActionTexts::tr("Could not launch help."));
}

void MainWindow::DokuActions::helpTips() {
  runHelp(QStringLiteral("tenmark_help_de.chm::/tipps_fuer_angebote.htm"));
}

void MainWindow::DokuActions::helpTopics() { runHelp(QStringLiteral("tenmark_help_de.chm")); }

QString MainWindow::DokuActions::manualFile(const QString& helpFolder, const QString& languageCode) {
  const QDir help(helpFolder);
  for (const QString& code : {languageCode, languageCode.section('_', 0, 0)}) {
    const QString manual = help.filePath("tenmark_help_" + code + ".pdf");
    if (QFileInfo::exists(manual)) return manual;
  }
  return QString();
}

void MainWindow::DokuActions::helpManual() {
  const QString manual = manualFile(
      QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("help")), currentLanguage());
  // A missing manual gives no message.
  if (!manual.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

void MainWindow::DokuActions::helpOnlinesupport() {
  const QString caption = ActionTexts::tr("%1 - Online Support").arg(tenmark::applicationName());
  const QString question = ActionTexts::tr(
                               "Online support requires a program be launched\non your computer "
                               "that allows our staff to view\n"
                               "and - after your approval - access its contents.") +
                           "\n\n" + ActionTexts::tr("Do you want to proceed?");
  QMessageBox box(QMessageBox::Information, caption, question, QMessageBox::NoButton, m_window);
  box.setObjectName(QStringLiteral("onlineSupportQuestion"));
  QPushButton* yes = box.addButton(ActionTexts::tr("&Yes"), QMessageBox::YesRole);
  yes->setObjectName(QStringLiteral("yes"));
  QPushButton* no = box.addButton(ActionTexts::tr("&No"), QMessageBox::NoRole);
  no->setObjectName(QStringLiteral("no"));
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  if (box.clickedButton() != yes) return;
  const QString program = QString::fromStdString(platform::ProgramFile("fvw_Kundenmodul.exe"));
  if (QProcess::startDetached(program, {})) return;
  LOG4CXX_WARN(tenmark::mainLogger(), "online support " << program.toStdString() << " could not start");
  warn(m_window, caption, ActionTexts::tr("Could not start online support."));
}
