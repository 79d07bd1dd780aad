// The viewer's main frame on Qt widgets.
#include "viewer/ui/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QScrollArea>
#include <QTabWidget>

#include "viewer/ui/report_view.h"
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#include "platform/contract/result_codes.h"
#include "platform/suite/ctl/message_box.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/os/library.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/copy_drop.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/platform_features.h"
#include "platform/ui/qt/resources.h"
#include "platform/ui/qt/system_metrics.h"
#include "platform/ui/timer.h"
#include "viewer/ui/viewer_ids.h"
#include "viewer/ui/bar_state.h"
#include "viewer/ui/frame_host.h"
#include "viewer/ui/toolbars_dialog.h"

namespace {

using namespace qem::viewer;

// The size of one button cell. Program strips and the extension's strip are both cut by it, and
// the bars use it as their icon size.
constexpr int kImageWidth = 32;
constexpr int kImageHeight = 31;
constexpr int kLeftPaneIdeal = 250;
constexpr int kLeftPaneMinimum = 210;
constexpr UINT kExtensionPlaceholderBitmap = 154;
constexpr const char* kTitleDefault = "Varentek Quillbox Viewer";

// Commands of each bar's buttons, in button order.
// (each strip holds the images in this order).
const std::vector<UINT> kMainBarCommands = {kCmdFileNew,  kCmdFileOpen,   kCmdPrintSetup,  kCmdAbout,
                                            kCmdFileSaveAs, kCmdPrint,    kCmdPrintDirect, kCmdPrintPreview,
                                            kCmdSign,     kCmdVerify,     kCmdProperties,  kCmdFileInfo};
const std::vector<UINT> kBar131Commands = {kCmdViewToolbar, kCmdHelp,     kCmdViewFitPage, kCmdViewFitWidth,
                                           kCmdViewActualSize, kCmdViewZoom, kCmdPreviousPage, kCmdNextPage,
                                           kCmdGotoPage};
// kCmdAbout is on the main bar too, so one command id can own several bar actions besides its menu
// entry.
const std::vector<UINT> kBar133Commands = {kCmdAbout,      kCmdExit, kCmdRotateRight, kCmdRotateLeft,
                                           kCmdRotateHalf, kCmdBlackWhite, kCmdGrey,  kCmdUnprocessed};
// The view modes show checked in the menu and on their buttons.
bool IsCheckableCommand(UINT id) {
  return id == kCmdViewFitPage || id == kCmdViewFitWidth || id == kCmdViewActualSize || id == kCmdViewZoom;
}
constexpr int kCommandUpdateMs = 250;
const std::vector<UINT> kConfirmBarCommands = {kCmdConfirm};

// Button images i of a strip resource of the program (32 by 31 each); null past its end.
QPixmap StripImage(const QImage& strip, int i) {
  // The right edge of cell i must lie inside the strip: at a width of 384, index 11 ends at 384
  // and is cut out, while index 12 would end at 416 and gives a null pixmap.
  if (strip.isNull() || (i + 1) * kImageWidth > strip.width()) return {};
  return QPixmap::fromImage(strip.copy(i * kImageWidth, 0, kImageWidth, kImageHeight));
}

// The bitmap handle is owned here and deleted once the image has been made. A resource that cannot
// be loaded gives a null image, which MakeBar treats as an error for the normal strip only.
QImage ProgramBitmap(UINT id) {
  HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(id));
  if (!bitmap) return {};
  QImage image = platform::ui::BitmapImage(bitmap);
  static_cast<void>(DeleteObject(bitmap));
  return image;
}

// The system colour holds red in its lowest byte: 0x00C8D0D4 becomes red 0xD4, green 0xD0 and blue
// 0xC8.
QColor ButtonFace() {
  const DWORD rgb = GetSysColor(COLOR_BTNFACE);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

}  // namespace

// No widgets are made here; OnCreate builds them, and the title stored now is put on the window at
// its end.
CMainFrame::CMainFrame(CqemFrameHost& host) : m_host(host) {
  m_strTitle = QString::fromUtf8(kTitleDefault);
  setObjectName(QStringLiteral("qemViewFrame"));
}

CMainFrame::~CMainFrame() = default;

// Windows message registration gives the same number for the same name, so other programs can find
// it by name. The static keeps it after the first call.
UINT CMainFrame::SignatureCmdMessage() {
  static const UINT id = RegisterWindowMessageA("qemView_Msg_SignatureCmd");
  return id;
}

UINT CMainFrame::CreateSignatureCmdMessage() {
  static const UINT id = RegisterWindowMessageA("qemView_Msg_CreateSignatureCmd");
  return id;
}

// The key depends on m_bExtension, which OnCreate and FillExtensionBar may still clear, so a
// layout should be loaded only after both have settled it.
const char* CMainFrame::BarStateKeyOfMode() const noexcept {
  return BarStateKey(m_bExtension, m_host.IsExitCodeMode());
}

// Builds the frame in a fixed order: menu, bars, status bar, first command update, layout, client
// area. It returns -1 when a bar could not be made and 0 otherwise; a verify-only start ends after
// the menu, so the bar, status bar and pane pointers can be null in the methods below.
int CMainFrame::OnCreate() {
  MakeMenu();
  if (m_host.IsVerifyOnly()) return 0;  // a test of the file: no bars, no views
  static_cast<void>(SignatureCmdMessage());
  static_cast<void>(CreateSignatureCmdMessage());

  const std::string extension = m_host.InstallFolder() + platform::ModuleFile("qemViewX.dll");
  // This only tests that the library's file can be opened. Loading it comes later in
  // FillExtensionBar, which clears the flag again if that fails.
  if (QFile(QString::fromStdString(extension)).open(QIODevice::ReadOnly)) {
    m_strExtensionPath = extension;
    m_bExtension = true;
  }
  // The exit-code mode switches the extension off, although m_strExtensionPath may stay set.
  if (m_host.IsExitCodeMode()) m_bExtension = false;

  if (m_host.IsExitCodeMode())
    m_wndConfirmBar = MakeBar(kConfirmBarId, 182, 183, kConfirmBarCommands);
  m_wndToolBar = MakeBar(kMainBarId, 146, 150, kMainBarCommands);
  m_wndToolBar2 = MakeBar(kBar131, 149, 152, kBar131Commands);
  m_wndToolBar3 = MakeBar(kBar133, 147, 151, kBar133Commands);
  // Without a strip or commands this makes an empty bar, which the library's buttons or the
  // placeholder fill later.
  m_wndExtensionBar = MakeBar(kExtensionBarId, 0, 0, {});
  if (!m_wndToolBar || !m_wndToolBar2 || !m_wndToolBar3 || !m_wndExtensionBar ||
      (m_host.IsExitCodeMode() && !m_wndConfirmBar))
    return -1;
  m_wndStatusBar = new QStatusBar(this);
  m_wndStatusBar->setObjectName(QString::number(kStatusBarId));
  setStatusBar(m_wndStatusBar);
  m_wndStatusBar->showMessage(QString::fromStdString(m_host.LoadText(kTextReady)));

  m_wndToolBar->setWindowTitle(QString::fromStdString(m_host.LoadText(kTextFirstBarTitle)));
  m_wndToolBar2->setWindowTitle(QString::fromStdString(m_host.LoadText(kTextFirstBarTitle + 1)));
  m_wndToolBar3->setWindowTitle(QString::fromStdString(m_host.LoadText(kTextFirstBarTitle + 2)));
  m_wndExtensionBar->setWindowTitle(
      QString::fromStdString(m_host.LoadText(kTextFirstBarTitle + 3)));
  if (m_wndConfirmBar)
    m_wndConfirmBar->setWindowTitle(QString::fromStdString(m_host.LoadText(kTextConfirmBarTitle)));

  // The update rules run as the platform's idle updates do: often, and after every command.
  m_commandUpdate = new QTimer(this);
  connect(m_commandUpdate, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  m_commandUpdate->start(kCommandUpdateMs);
  // The first run happens at once, so that the buttons do not wait for the timer to get their
  // state.
  UpdateCommandUI();

  // The order counts. The bars must be docked before a saved state can move them, and the
  // extension must be read first because a failed load changes both the state's key and whether
  // the bar is hidden.
  DefaultLayout();
  if (m_bExtension) FillExtensionBar();
  if (!m_bExtension) m_wndExtensionBar->hide();
  RestoreLayout();
  CreateClient();

  if (!m_strTitle.isEmpty()) {
    CqemCtlTextEnabler enabler;
    static_cast<void>(SetWindowText(m_strTitle));
  }
  return 0;
}

// "Save\tSaves the file\nSave now" gives "Save". Without a tab the whole first line is the
// caption.
QString CMainFrame::CommandCaption(UINT id) const {
  const QString text = QString::fromStdString(m_host.LoadText(id));
  const qsizetype tab = text.indexOf('\t');
  return tab >= 0 ? text.left(tab) : text.section('\n', 0, 0);
}

QString CMainFrame::CommandToolTip(UINT id) const {
  return ToolTipText(QString::fromStdString(m_host.LoadText(id)));
}

QString CMainFrame::CommandStatusText(UINT id) const {
  // "caption\tstatus text\ntool tip": the status text lies between the tab and the line feed.
  const QString text = QString::fromStdString(m_host.LoadText(id));
  const qsizetype tab = text.indexOf('\t');
  // A text without a tab has no status part, so nothing is shown for it.
  if (tab < 0) return {};
  return text.mid(tab + 1).section('\n', 0, 0);
}

// Actions bound here are entered in m_commandActions, which UpdateCommandUI walks through on every
// timer tick; they must therefore live as long as the frame. Actions that come and go, like the
// recent files, use BindCommand alone.
void CMainFrame::BindFrameCommand(QAction* action, UINT id) {
  BindCommand(action, id);
  action->setStatusTip(CommandStatusText(id));
  if (IsCheckableCommand(id)) action->setCheckable(true);
  // A click toggles a checkable entry; the update rule run after every command sets it right.
  m_commandActions.emplace(id, action);
}

void CMainFrame::UpdateCommandUI() {
  for (auto& [id, action] : m_commandActions) {
    bool checked = false;
    bool enabled = m_host.UpdateCommand(id, checked);
    // A document named at the start overrules the host: File Open stays disabled whatever
    // UpdateCommand answers.
    if (id == kCmdFileOpen && m_host.IsFileGiven()) enabled = false;
    action->setEnabled(enabled);
    // setChecked also undoes the toggle Qt made on the click when the host reports another state.
    if (action->isCheckable()) action->setChecked(checked);
  }
}

// Menu entries and bar buttons of one command are separate actions. The first object an action was
// added to tells them apart: a QToolBar means a button. When two bars carry the id, the first
// entry found is returned, and null when there is none.
QAction* CMainFrame::FindCommand(UINT id, bool onBar) const {
  const auto [first, last] = m_commandActions.equal_range(id);
  for (auto it = first; it != last; ++it) {
    const bool barAction = !it->second->associatedObjects().isEmpty() &&
                           qobject_cast<QToolBar*>(it->second->associatedObjects().first()) != nullptr;
    if (barAction == onBar) return it->second;
  }
  return nullptr;
}

void CMainFrame::MakeMenu() {
  QMenuBar* bar = menuBar();
  auto command = [this](QMenu* menu, UINT id) {
    QAction* action = menu->addAction(CommandCaption(id));
    BindFrameCommand(action, id);
    return action;
  };
  auto addMenu = [this, bar](UINT text, const char* name) {
    QMenu* menu = bar->addMenu(QString::fromStdString(m_host.LoadText(text)));
    menu->setObjectName(QString::fromLatin1(name));
    // Entries show the state of the moment they are opened.
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    return menu;
  };
  QMenu* file = addMenu(kTextMenuFile, "menuFile");
  command(file, kCmdFileNew);
  QAction* open = command(file, kCmdFileOpen);
  open->setEnabled(!m_host.IsFileGiven());
  command(file, kCmdFileSaveAs);
  file->addSeparator();
  command(file, kCmdPrint);
  command(file, kCmdPrintDirect);
  command(file, kCmdPrintPreview);
  command(file, kCmdPrintSetup);
  m_fileMenu = file;
  // This separator marks the end of the recent files: RefreshRecentFiles inserts before it, which
  // puts them between Print Setup and Exit.
  m_recentEnd = file->addSeparator();
  command(file, kCmdExit);
  // A file named on the command line: the menu has no recent-file entries.
  if (m_host.IsFileGiven()) {
    file->removeAction(m_recentEnd);
    // The null pointer is what makes RefreshRecentFiles return at once, now and on later calls.
    m_recentEnd = nullptr;
  }
  RefreshRecentFiles();
  QMenu* document = addMenu(kTextMenuDocument, "menuDocument");
  command(document, kCmdSign);
  command(document, kCmdVerify);
  document->addSeparator();
  command(document, kCmdProperties);
  command(document, kCmdFileInfo);
  QMenu* view = addMenu(kTextMenuView, "menuView");
  command(view, kCmdViewFitPage);
  command(view, kCmdViewFitWidth);
  command(view, kCmdViewActualSize);
  command(view, kCmdViewZoom);
  view->addSeparator();
  command(view, kCmdViewToolbar);
  QMenu* page = addMenu(kTextMenuPage, "menuPage");
  command(page, kCmdPreviousPage);
  command(page, kCmdNextPage);
  command(page, kCmdGotoPage);
  page->addSeparator();
  command(page, kCmdRotateRight);
  command(page, kCmdRotateLeft);
  command(page, kCmdRotateHalf);
  page->addSeparator();
  command(page, kCmdBlackWhite);
  command(page, kCmdGrey);
  command(page, kCmdUnprocessed);
  QMenu* help = addMenu(kTextMenuHelp, "menuHelp");
  command(help, kCmdHelp);
  command(help, kCmdAbout);
}

// Can be called again whenever the list changes: the old entries go first, then the host's list is
// read afresh.
void CMainFrame::RefreshRecentFiles() {
  if (!m_fileMenu || !m_recentEnd) return;
  // The entries were made by this method and are deleted by it. They are not in m_commandActions,
  // so no stale pointer is left for UpdateCommandUI.
  for (QAction* action : m_recentActions) {
    m_fileMenu->removeAction(action);
    delete action;
  }
  m_recentActions.clear();
  const std::vector<std::string> files = m_host.RecentFiles();
  if (files.empty()) {
    // The menu keeps the entry's place: the resource's caption, disabled.
    auto* placeholder = new QAction(CommandCaption(kCmdFirstRecentFile), m_fileMenu);
    placeholder->setObjectName(QString::number(kCmdFirstRecentFile));
    placeholder->setEnabled(false);
    m_fileMenu->insertAction(m_recentEnd, placeholder);
    // The placeholder is kept in the same list, so the next refresh removes it like a real entry.
    m_recentActions.push_back(placeholder);
    return;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Ids count up from the first entry's 57616, so the third file gets 57618.
    const UINT id = kCmdFirstRecentFile + static_cast<UINT>(i);
    // The path is filled in last, so a "%1" inside it is not taken for a mark. The ampersand makes
    // the number's first digit the shortcut key.
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i])),
                               m_fileMenu);
    BindCommand(action, id);
    m_fileMenu->insertAction(m_recentEnd, action);
    m_recentActions.push_back(action);
  }
}

// Bitmap 0 means a bar without images. Null is returned only when a strip was asked for and could
// not be loaded; a missing strip for the disabled state is accepted.
QToolBar* CMainFrame::MakeBar(UINT controlId, UINT bitmap, UINT disabledBitmap,
                              const std::vector<UINT>& commands) {
  auto* bar = new QToolBar(this);
  // saveState and restoreState recognise bars by object name, so the name must be unique and stay
  // the same between runs.
  bar->setObjectName(QString::number(controlId));
  bar->setIconSize(QSize(kImageWidth, kImageHeight));
  bar->setMovable(true);
  const QImage normal = bitmap ? ProgramBitmap(bitmap) : QImage();
  const QImage disabled = disabledBitmap ? ProgramBitmap(disabledBitmap) : QImage();
  if (bitmap && normal.isNull()) return nullptr;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    QIcon icon(StripImage(normal, static_cast<int>(i)));
    const QPixmap grey = StripImage(disabled, static_cast<int>(i));
    // Without an image of its own for the disabled state, the icon leaves the greying to Qt.
    if (!grey.isNull()) icon.addPixmap(grey, QIcon::Disabled);
    QAction* action = bar->addAction(icon, CommandCaption(commands[i]));
    action->setToolTip(CommandToolTip(commands[i]));
    BindFrameCommand(action, commands[i]);
    if (commands[i] == kCmdFileOpen) action->setEnabled(!m_host.IsFileGiven());
  }
  return bar;
}

// Docks the bars as they stand when no saved state exists; RestoreLayout may rearrange them
// afterwards.
void CMainFrame::DefaultLayout() {
  // The table's order in the top dock: the confirm bar first with X, the extension last.
  std::vector<QToolBar*> order;
  if (m_wndConfirmBar) order.push_back(m_wndConfirmBar);
  order.insert(order.end(), {m_wndToolBar, m_wndToolBar2, m_wndToolBar3});
  order.push_back(m_wndExtensionBar);
  for (QToolBar* bar : order) {
    // The page commands start a second row: one row would hide buttons behind its end.
    if (bar == m_wndToolBar3) addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);
  }
}

void CMainFrame::RestoreLayout() {
  const QByteArray state = LoadBarState(BarStateKeyOfMode());
  if (!state.isEmpty()) static_cast<void>(restoreState(state));
  // A saved state can make the bar visible again, so it is hidden once more after restoring.
  if (!m_bExtension && m_wndExtensionBar) m_wndExtensionBar->hide();
}

void CMainFrame::CreateClient() {
  m_wndSplitter = new QSplitter(Qt::Horizontal, this);
  m_wndSplitter->setObjectName(QString::number(kSplitterId));
  // Placeholders until the tab view and the page view fill the panes.
  m_wndTabs = new QTabWidget(m_wndSplitter);
  m_wndTabs->setObjectName(QStringLiteral("tabView"));
  // The tab positions are relied on elsewhere: SetThumbsView replaces tab 0 and RemoveSignatureTab
  // takes out tab 1.
  m_wndTabs->addTab(new QWidget(m_wndTabs), QString::fromStdString(m_host.LoadText(kTextTabDocument)));
  m_wndReport = new CqemTextViewS(m_wndTabs);
  m_wndReport->SetEmptyText(m_host.LoadText(kTextNoReport));
  m_wndReport->SetText(std::string());
  m_wndTabs->addTab(m_wndReport, QString::fromStdString(m_host.LoadText(kTextTabSignatures)));
  m_wndTabs->setMinimumWidth(kLeftPaneMinimum);
  auto* page = new QLabel(m_wndSplitter);
  page->setObjectName(QStringLiteral("pageView"));
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, Qt::darkGray);
  page->setPalette(palette);
  m_wndSplitter->addWidget(m_wndTabs);
  // The page must be the splitter's second widget, since SetPageView replaces index 1.
  m_wndSplitter->addWidget(page);
  m_wndSplitter->setSizes({kLeftPaneIdeal, 100});
  // Only the page pane is given a stretch factor, so extra width goes to the page and the left
  // pane keeps its size.
  m_wndSplitter->setStretchFactor(1, 1);
  setCentralWidget(m_wndSplitter);
  // From here on resizeEvent may restore the layout and RemoveSignatureTab may act.
  m_bClientCreated = true;
}

// Reads the library's answers once and makes one action per button. The number j is at the same
// time the image's place in the strip, the offset of the command id and the index later passed
// back to the library.
void CMainFrame::FillExtensionBar() {
  m_extension = ReadExtensionButtons(m_strExtensionPath, ButtonFace());
  if (!m_extension.loaded) {
    // Clearing the flag makes OnCreate hide the bar after this returns, and OnExtensionButton then
    // does nothing.
    m_bExtension = false;
    // The bar keeps its resource button: the placeholder.
    const QImage placeholder = ProgramBitmap(kExtensionPlaceholderBitmap);
    m_wndExtensionBar->addAction(QIcon(StripImage(placeholder, 0)),
                                 QString::fromStdString(m_host.LoadText(kTextExtensionPlaceholder)))
        ->setEnabled(false);
    return;
  }
  // This copy is the working state: DisableFirstExtensionButtons changes it and leaves the
  // library's answer as it was.
  m_abButtonEnabled = m_extension.enabled;
  for (int j = 0; j < m_extension.count; ++j) {
    const QPixmap image = StripImage(m_extension.strip, j);
    QAction* action = m_wndExtensionBar->addAction(image.isNull() ? QIcon() : QIcon(image),
                                                   QString::number(kCmdFirstExtension + j));
    action->setObjectName(QString::number(kCmdFirstExtension + j));
    // The library may deliver no texts at all, so the list can be shorter than count.
    const QString text = j < static_cast<int>(m_extension.texts.size()) ? m_extension.texts[j] : QString();
    action->setToolTip(ToolTipText(text));
    connect(action, &QAction::triggered, this, [this, j] { OnExtensionButton(j); });
    // Buttons the library does not enable are hidden, not removed.
    action->setVisible(m_abButtonEnabled[static_cast<std::size_t>(j)] != 0);
    // Hidden buttons are stored too, which keeps the position in this list equal to the library's
    // index.
    m_extensionActions.push_back(action);
  }
  // None of the library's targets installed: the placeholder, not a bar of its grip alone.
  if (std::none_of(m_abButtonEnabled.begin(), m_abButtonEnabled.begin() + m_extension.count,
                   [](auto enabled) { return enabled != 0; }))
    m_wndExtensionBar->addAction(QIcon(StripImage(ProgramBitmap(kExtensionPlaceholderBitmap), 0)),
                                 QString::fromStdString(m_host.LoadText(kTextExtensionPlaceholder)))
        ->setEnabled(false);
  UpdateExtensionButtons();
}

void CMainFrame::UpdateExtensionButtons() {
  // A button can be used only with a document open and a stored state of exactly 1. Visibility was
  // decided by any value other than 0, so a state of 2 would show a button that stays disabled.
  const bool document = !m_host.DocumentPath().empty();
  for (std::size_t j = 0; j < m_extensionActions.size(); ++j)
    m_extensionActions[j]->setEnabled(m_abButtonEnabled[j] == 1 && document);
}

void CMainFrame::DisableFirstExtensionButtons() {
  if (m_strExtensionPath.empty()) return;
  // The stored states are changed, not just the actions, so that a later UpdateExtensionButtons
  // does not enable the buttons again. Their visibility stays as it was.
  for (std::size_t j = 0; j < 3; ++j) m_abButtonEnabled[j] = 0;
  UpdateExtensionButtons();
}

void CMainFrame::OnExtensionButton(int index) {
  // The check is repeated here because RunCommand can arrive with an extension id without any
  // button having been clicked.
  if (!m_bExtension || m_host.DocumentPath().empty()) return;
  static_cast<void>(InvokeExtensionCommand(
      m_strExtensionPath, GetSafeHwnd(), ExtensionFileList(m_host.DocumentPath(), m_host.DocumentName()),
      index));
}

QString CMainFrame::GetStatusText() const {
  return m_wndStatusBar ? m_wndStatusBar->currentMessage() : QString();
}

void CMainFrame::SetStatusText(const QString& text) {
  if (m_wndStatusBar) m_wndStatusBar->showMessage(text);
}

void CMainFrame::RedrawBars() {
  update();
  for (QToolBar* bar : {m_wndToolBar2, m_wndToolBar3, m_wndExtensionBar, m_wndConfirmBar})
    if (bar) bar->update();
}

// Puts the view into a scroll area, which becomes its owner, and swaps that for the present first
// tab. Nothing happens before CreateClient or for a null view.
void CMainFrame::SetThumbsView(QWidget* view) {
  if (!m_wndTabs || !view || m_wndTabs->count() < 1) return;
  auto* scroller = new QScrollArea(m_wndTabs);
  scroller->setObjectName(QStringLiteral("thumbsScroller"));
  scroller->setWidget(view);
  // The view keeps its own size and is scrolled instead of being fitted to the pane.
  scroller->setWidgetResizable(false);
  QWidget* old = m_wndTabs->widget(0);
  m_wndTabs->removeTab(0);
  // removeTab only takes the page out of the tab widget, so it has to be deleted here.
  delete old;
  m_wndTabs->insertTab(0, scroller, QString::fromStdString(m_host.LoadText(kTextTabDocument)));
  m_wndTabs->setCurrentIndex(0);
}

void CMainFrame::SetPageView(QWidget* view) {
  if (!m_wndSplitter || !view) return;
  // replaceWidget hands the former page back to the caller, which makes deleting it this method's
  // task.
  QWidget* old = m_wndSplitter->replaceWidget(1, view);

  delete old;
  m_wndSplitter->setSizes({kLeftPaneIdeal, 100});
  m_wndSplitter->setStretchFactor(1, 1);
}

void CMainFrame::RemoveSignatureTab() {
  if (m_bClientCreated && m_wndTabs && m_wndTabs->count() >= 2) {
    QWidget* page = m_wndTabs->widget(1);
    m_wndTabs->removeTab(1);
    // The pointer is cleared before the page is deleted, so that m_wndReport does not point at a
    // destroyed view.
    if (page == m_wndReport) m_wndReport = nullptr;
    delete page;
  }
}

// Widens the left pane at the page's cost, leaving the page at least one pixel, and tells whether
// the full width was reached. Panes of 200 and 300 with 260 wanted become 260 and 240, which is
// true; 200 and 40 become 239 and 1, which is false.
bool CMainFrame::EnsureLeftPaneWidth(int width) {
  if (!m_wndSplitter) return false;
  QList<int> sizes = m_wndSplitter->sizes();
  if (sizes.size() < 2 || sizes[0] >= width) return true;
  const int wanted = width - sizes[0];
  const int taken = std::min(wanted, std::max(0, sizes[1] - 1));
  sizes[0] += taken;
  sizes[1] -= taken;
  m_wndSplitter->setSizes(sizes);
  return taken == wanted;
}

void CMainFrame::OnViewToolbar() {
  // The dialog finds its entries by window title, so the bars' titles must differ from each other.
  CDlgToolbars dialog(this);
  struct Entry {
    QToolBar* bar;
    bool listed;
  };
  const Entry entries[] = {{m_wndToolBar, true},
                           {m_wndToolBar2, true},
                           {m_wndToolBar3, true},
                           {m_wndExtensionBar, m_bExtension},
                           {m_wndConfirmBar, m_host.IsExitCodeMode()}};
  for (const Entry& e : entries)
    if (e.bar && e.listed) dialog.AddItem(e.bar->windowTitle(), e.bar->isVisible());
  // Any answer but 1 leaves the bars as they are.
  if (dialog.DoModal() == 1) {
    for (const Entry& e : entries)
      if (e.bar && e.listed) e.bar->setVisible(dialog.IsChecked(e.bar->windowTitle()));
    if (!m_bExtension && m_wndExtensionBar) m_wndExtensionBar->hide();
  }
  static_cast<void>(m_host.RefreshMainWindow(FALSE));
}

// Loads the help library for this one call and frees it again. The result stays 0 when the library
// or its entry is missing, so these cases end in the same message as a help call that shows
// nothing.
void CMainFrame::OnHelp() {
  using HelpFn = int (*)(HWND, const void*, LPCSTR);
  HMODULE library = LoadLibraryA((m_host.InstallFolder() + platform::ModuleFile("qemHelp.dll")).c_str());
  int shown = 0;
  if (library) {
    if (const auto help = reinterpret_cast<HelpFn>(GetProcAddress(library, "qemHelp"))) {
      // Seven DWORDs of 4 bytes make the 28 in the first field; a change of the array's length
      // must change it too.
      DWORD record[7] = {28, 2, 0, 0, 0, 0, 0};  // size, context type 2, the rest 0
      // The string is held in a local variable so that the pointer passed to the library stays
      // valid during the call.
      const std::string language = m_host.LanguageOption();
      shown = help(GetSafeHwnd(), record, language.c_str());
    }
    static_cast<void>(FreeLibrary(library));
  }
  // Without the help library (or when it shows nothing) the user is told so, not left waiting.
  if (shown <= 0) static_cast<void>(qemMessageBox(m_host.LoadText(kTextNoHelp).c_str(), 0, nullptr));
  static_cast<void>(m_host.RefreshMainWindow(FALSE));
}

// The state is updated after each command, handled or not, so the menu and buttons do not wait for
// the next timer tick.
bool CMainFrame::OnCommand(UINT id) {
  const bool handled = RunCommand(id);
  UpdateCommandUI();
  return handled;
}

// Extension ids are taken as a range before the switch: kCmdFirstExtension + 4 is button 4. What
// the frame does not know goes to the host, whose answer becomes the result.
bool CMainFrame::RunCommand(UINT id) {
  if (id >= kCmdFirstExtension && id <= kCmdLastExtension) {
    OnExtensionButton(static_cast<int>(id - kCmdFirstExtension));
    return true;
  }
  switch (id) {
    case kCmdConfirm:
      // The exit code is set before close(), which already runs closeEvent and its call back into
      // the host.
      m_host.SetExitCode(QEM_S_OK);
      close();
      return true;
    case kCmdViewToolbar:
      OnViewToolbar();
      return true;
    case kCmdHelp:
      OnHelp();
      return true;
    default:
      return m_host.OnAppCommand(id);
  }
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kRefreshTimerId) {
    static_cast<void>(m_host.RefreshMainWindow(TRUE));
    return 0;
  }
  // The page view and the report view are not built yet: without them both messages do nothing.
  if (message == SignatureCmdMessage() || message == CreateSignatureCmdMessage()) return 0;
  return CqemFrameWnd::WindowProc(message, wParam, lParam);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A verify-only start has no bars, and saving its state would overwrite the layout of a normal
  // start.
  if (!m_host.IsVerifyOnly()) {
    int bars = 0;
    for (QToolBar* bar : {m_wndToolBar, m_wndToolBar2, m_wndToolBar3, m_wndExtensionBar, m_wndConfirmBar})
      if (bar) ++bars;
    // The state is saved before the base class handles the closing, while the bars still stand as
    // the user left them. The count covers only bars that exist: four normally, five with the
    // confirm bar.
    static_cast<void>(SaveBarState(BarStateKeyOfMode(), saveState(), bars));
  }
  CqemFrameWnd::closeEvent(event);
  static_cast<void>(m_host.RefreshMainWindow(FALSE));
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  CqemFrameWnd::moveEvent(event);
  static_cast<void>(m_host.RefreshMainWindow(FALSE));
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  CqemFrameWnd::resizeEvent(event);
  // The saved layout is applied again only when the frame becomes wider than ever before. Going
  // from 800 to 1000 restores it; shrinking to 900 and returning to 1000 does not. The comparison
  // must come before the next line raises the mark.
  if (m_bClientCreated && width() > m_nWidestWidth) RestoreLayout();
  if (width() > m_nWidestWidth) m_nWidestWidth = width();
  static_cast<void>(m_host.RefreshMainWindow(FALSE));
}

bool CMainFrame::event(QEvent* event) {
  // Its first three paints each bring the frame to the top.
  if (event->type() == QEvent::Paint && isVisible() && m_nPaints < 3) {
    // Counting before raising keeps the limit of three even if raising the window causes another
    // paint.
    ++m_nPaints;
    platform::ui::RaiseWindow(*this);
  }
  // A menu entry or button left: the idle text comes back, as the status bar had it at start
  // (an empty tip would leave the bar blank).
  if (event->type() == QEvent::StatusTip && m_wndStatusBar &&
      static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
    m_wndStatusBar->showMessage(QString::fromStdString(m_host.LoadText(kTextReady)));
    // Returning true keeps the base class from passing on the empty tip, which would clear the
    // text just set.
    return true;
  }
  return CqemFrameWnd::event(event);
}

namespace {

// The first local file among the dropped URLs; empty when there is none.
std::string DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  // Only one document can be opened, so further files in the same drop are ignored.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile().toStdString();
  return {};
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // A start that named its document keeps it, as File Open does.
  if (!m_host.IsFileGiven() && !DroppedFile(event->mimeData()).empty() && platform::ui::AcceptDropAsCopy(event))
    return;
  event->ignore();
}

// The conditions of dragEnterEvent are checked again. AcceptDropAsCopy stands last in both, so it
// is not called for a drop that is refused anyway.
void CMainFrame::dropEvent(QDropEvent* event) {
  const std::string path = DroppedFile(event->mimeData());
  if (m_host.IsFileGiven() || path.empty() || !platform::ui::AcceptDropAsCopy(event)) return event->ignore();
  static_cast<void>(m_host.OpenDroppedFile(path));
}
