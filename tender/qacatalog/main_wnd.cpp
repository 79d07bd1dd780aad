/*
 * Loads the catalogue named on the command line, shows its tree and swaps the panel on the right
 * as the selection changes. An answer stays in its panel until storeAnswer hands it over, so
 * saving, closing, printing and replacing the panel call that first. The exit action and the
 * window's own close meet in closeEvent, where mayClose decides. Saving writes back to the path
 * given at the start, while printing works on a temporary copy. The constructor depends on its
 * order: load before fill, widgets before languageChange, connections before the first selection.
 */
#include "tender/qacatalog/main_wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/ui/qt/title_width.h"
#include "tender/libs/util/file_util.h"
#include "tender/qacatalog/boolean_choice_dlg.h"
#include "tender/qacatalog/catalog_printer.h"
#include "tender/qacatalog/choice_dlg.h"
#include "tender/qacatalog/folder_dlg.h"
#include "tender/qacatalog/item_icons.h"
#include "tender/qacatalog/navigation_group.h"
#include "tender/qacatalog/qa_actions.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "tender/qacatalog/search_dlg.h"
#include "tender/qacatalog/text_choice_dlg.h"
#include "tender/qacatalog/translate.h"

namespace qacatalog {

namespace {

constexpr int kCentralMargin = 6;
constexpr int kPanelSpacing = 10;
constexpr int kDefaultWidth = 698;
constexpr int kDefaultHeight = 485;
// On a screen more than 800 pixels high the window becomes 750 high instead of the default 485; a
// screen of exactly 800 keeps the default.
constexpr int kTallScreen = 800;
constexpr int kTallHeight = 750;

// Blocks until the box is closed. NoButton leaves the box without a standard button, so the
// translated OK added here is the only one, and it can be found by its object name.
void warning(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
  box.addButton(qaTr("MainWnd", "OK"), QMessageBox::AcceptRole)
      ->setObjectName(QStringLiteral("IDOK"));
  box.exec();
}

}  // namespace

ChoiceBaseDlg* createAnswerPanel(QTreeWidgetItem* treeItem, QWidget* parent) {
  // The cast is unchecked: it relies on the tree holding only QAItem objects. A null pointer stays
  // null through it and is caught on the next line.
  auto* item = static_cast<QAItem*>(treeItem);
  if (!item) return nullptr;
  switch (item->kind()) {
    case kSingleSelect: return new SingleChoiceDlg(item, parent, nullptr);
    case kMultiSelect: return new MultiChoiceDlg(item, parent, nullptr);
    case kBoolean: return new BooleanChoiceDlg(item, parent, nullptr);
    case kText: return new TextChoiceDlg(item, parent, nullptr);
    default: return nullptr;
  }
}

MainWnd::MainWnd(QWidget* parent, const char* name) : QMainWindow(parent) {
  // The picture is looked for beside the executable. If it is absent the pixmap is null and the
  // window keeps its default icon, which the About box also allows for.
  const QPixmap icon(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZYL.png")));
  if (!icon.isNull()) setWindowIcon(icon);
  // The first call creates the status bar; the result is not needed.
  statusBar();
  setObjectName(name && *name ? QString::fromLatin1(name) : QStringLiteral("MainWnd"));

  auto* central = new QWidget(this);
  auto* centralLayout = new QHBoxLayout(central);
  centralLayout->setContentsMargins(kCentralMargin, kCentralMargin, kCentralMargin, kCentralMargin);
  m_splitter = new QSplitter(Qt::Horizontal, central);
  centralLayout->addWidget(m_splitter);
  setCentralWidget(central);

  m_cataloguePath = QFile::decodeName(cataloguePath().c_str());
  // Without an argument nothing is loaded and m_loaded keeps its initial value, so loadFailure has
  // to look at the path before it looks at m_loaded.
  if (!m_cataloguePath.isEmpty()) m_loaded = m_document.load(cataloguePath());
  // The splitter places its children in the order they are created, so the view comes to the left
  // and m_right to the right.
  m_view = new QuestionView(&m_document, m_splitter, "listView1");
  m_right = new QWidget(m_splitter);
  // Filling has to follow the load above, because the view works on m_document.
  m_view->fill();
  auto* rightLayout = new QHBoxLayout(m_right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addSpacing(kPanelSpacing);
  m_panelLayout = new QVBoxLayout;
  m_panelLayout->setSpacing(kPanelSpacing);
  rightLayout->addLayout(m_panelLayout);

  auto action = [this](const char* objectName, const char* image, const QKeySequence& key) {
    auto* a = new QAction(this);
    if (objectName) a->setObjectName(QString::fromLatin1(objectName));
    if (image) a->setIcon(catalogueIcon(image));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  m_saveAction = action("SaveAction", "filesave", QKeySequence(Qt::CTRL | Qt::Key_S));
  m_printAction = action("Print", "print", QKeySequence(Qt::CTRL | Qt::Key_D));
  m_closeAction = action("CloseAction", nullptr, QKeySequence());
  m_searchAction = action("Search", "searchfind", QKeySequence(Qt::CTRL | Qt::Key_F));
  m_aboutAction = action("AboutAction", nullptr, QKeySequence());

  m_fileMenu = new QMenu(menuBar());
  m_fileMenu->setObjectName(QString::fromLatin1(kFileMenuName));
  m_fileMenu->addAction(m_saveAction);
  m_fileMenu->addAction(m_printAction);
  m_fileMenu->addSeparator();
  m_fileMenu->addAction(m_closeAction);
  menuBar()->addMenu(m_fileMenu);
  m_editMenu = new QMenu(menuBar());
  m_editMenu->setObjectName(QString::fromLatin1(kEditMenuName));
  m_editMenu->addAction(m_searchAction);
  menuBar()->addMenu(m_editMenu);
  m_actions = new QAActions(this);
  m_helpMenu = new QMenu(menuBar());
  m_helpMenu->setObjectName(QString::fromLatin1(kHelpMenuName));
  m_helpMenu->addAction(m_aboutAction);
  menuBar()->addMenu(m_helpMenu);

  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("toolBar"));
  addToolBar(Qt::TopToolBarArea, m_toolBar);
  m_toolBar->addAction(m_saveAction);
  m_toolBar->addAction(m_searchAction);
  m_toolBar->addAction(m_printAction);

  m_navigation = new NavigationGroup(m_view, m_right, "navigationGroup");
  m_panelLayout->addWidget(m_navigation, 0);
  // With the stretch last, spare height gathers below the navigation buttons. The selection
  // handler later inserts its panel at index 0, which gives panel, navigation, stretch from top to
  // bottom.
  m_panelLayout->addStretch();
  m_navigation->show();

  languageChange();
  const QSize hint = minimumSizeHint();
  resize(std::max(hint.width(), kDefaultWidth), std::max(hint.height(), kDefaultHeight));

  connect(m_view, &QuestionView::selectedItemChanged, this, &MainWnd::questionViewSelectionChanged);
  connect(m_saveAction, &QAction::triggered, this, &MainWnd::saveActionSelected);
  connect(m_closeAction, &QAction::triggered, this, &MainWnd::closeActionSelected);
  connect(m_searchAction, &QAction::triggered, this, &MainWnd::searchActionSelected);
  connect(m_aboutAction, &QAction::triggered, this, &MainWnd::infoActionSelected);
  connect(m_printAction, &QAction::triggered, this, &MainWnd::printActionSelected);

  QTreeWidgetItem* first = m_view->topLevelItem(0);
  m_view->setCurrentItem(first);
  // The direct call makes sure the first panel is built, whether or not setCurrentItem led to a
  // signal. In an empty tree first is null and the handler returns at once.
  questionViewSelectionChanged(first);

  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->geometry().height() > kTallScreen)
    resize(width(), kTallHeight);
  languageChange();
  m_actions->updateLanguageActions();
}

MainWnd::~MainWnd() = default;

std::string MainWnd::cataloguePath() const {
  // Argument 0 is the program itself, so a catalogue is named only when there are at least two.
  // The empty string stands for none.
  const QStringList arguments = QCoreApplication::arguments();
  return arguments.size() >= 2 ? QFile::encodeName(arguments.at(1)).toStdString() : std::string();
}

void MainWnd::storeAnswer() {
  // No answer panel exists while a folder or the root is shown, and then there is nothing to
  // store.
  if (m_answerPanel) m_answerPanel->storeAnswer();
}

// Replaces the right-hand panel to suit the new item. At most one of m_folderPanel and
// m_answerPanel is shown, and deleting a panel also takes it out of the layout. A null item leaves
// everything as it was.
void MainWnd::questionViewSelectionChanged(QTreeWidgetItem* treeItem) {
  auto* item = static_cast<QAItem*>(treeItem);
  if (!item) return;
  delete m_folderPanel;
  m_folderPanel = nullptr;
  QWidget* shown = nullptr;
  if (item->kind() == kFolder || item->kind() == kRoot) {
    // The answer has to be stored before its panel is deleted, or the input would be lost. Doing
    // it before statistics() is called also means the counts are taken after the last answer was
    // handed over.
    storeAnswer();
    delete m_answerPanel;
    m_answerPanel = nullptr;
    if (item->kind() == kFolder) {
      auto* folder = static_cast<FolderItem*>(item);
      m_folderPanel = new FolderDlg(folder->statistics(), folder, m_right, nullptr, false);
    } else {
      m_folderPanel = new RootFolderDlg(static_cast<RootFolderItem*>(item), m_right, nullptr);
    }
    shown = m_folderPanel;
  } else if (item->isQuestion()) {
    storeAnswer();
    delete m_answerPanel;
    // The result may be null for a kind without a panel; m_answerPanel is then null too, and
    // nothing is inserted below.
    m_answerPanel = createAnswerPanel(item, m_right);
    shown = m_answerPanel;
  }
  if (!shown) return;
  m_panelLayout->insertWidget(0, shown, 0);
  shown->show();
}

void MainWnd::warnEmpty() {
  warning(this, qaTr("MainWnd", "Save"), qaTr("MainWnd", "The document is empty!"));
}

// Expects a document that is not empty and an answer already stored; both callers see to that. The
// overview is refreshed from the root's counts before writing so that the file carries current
// figures.
bool MainWnd::saveCatalogue() {
  m_document.updateOverview(m_view->rootItem()->statistics());
  if (m_document.save(cataloguePath())) return true;
  // A failed save must not look like success: the answers are still only in memory.
  warning(this, qaTr("MainWnd", "Save"), qaTr("MainWnd", "The catalogue could not be saved."));
  return false;
}

void MainWnd::saveActionSelected() {
  if (m_document.isEmpty()) return warnEmpty();
  storeAnswer();
  saveCatalogue();
}

// The answer is stored before isModified is asked, since a change just typed would otherwise go
// unnoticed. After "Yes" the result of the save decides: if writing fails, the window stays open
// and the answers are kept. "Cancel" also keeps it open.
bool MainWnd::mayClose() {
  if (m_document.isEmpty()) return true;
  storeAnswer();
  if (!m_document.isModified()) return true;
  switch (askAcceptChanges()) {
    case kAcceptYes: return saveCatalogue();
    case kAcceptNo: return true;
    default: return false;
  }
}

void MainWnd::closeActionSelected() {
  // The window's own close asks the question, once; the loop ends only when it went.
  if (close()) QCoreApplication::quit();
}

void MainWnd::closeEvent(QCloseEvent* event) {
  if (mayClose()) QMainWindow::closeEvent(event);
  else event->ignore();
}

int MainWnd::askAcceptChanges() {
  QMessageBox box(QMessageBox::Warning, qaTr("MainWnd", "Accept changes?"),
                  qaTr("MainWnd", "Do you want to save the changes to the query catalog?"),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("acceptChanges"));
  // The array index is the return value, so the order must match AcceptAnswer: Yes is 0, No is 1,
  // Cancel is 2.
  QPushButton* buttons[] = {box.addButton(qaTr("MainWnd", "Yes"), QMessageBox::YesRole),
                            box.addButton(qaTr("MainWnd", "No"), QMessageBox::NoRole),
                            box.addButton(qaTr("MainWnd", "Cancel"), QMessageBox::ActionRole)};
  buttons[0]->setObjectName(QStringLiteral("IDYES"));
  buttons[1]->setObjectName(QStringLiteral("IDNO"));
  buttons[2]->setObjectName(QStringLiteral("IDCANCEL"));
  box.setDefaultButton(buttons[0]);
  box.exec();
  for (int i = 0; i < 3; ++i)
    if (box.clickedButton() == buttons[i]) return i;
  return kAcceptCancel;  // no button pressed: nothing is decided
}

// Sets path only on success; from then on the caller has to remove the file. If the save fails,
// the file is removed here and path is left untouched.
bool MainWnd::saveToTempFile(std::string& path) {
  storeAnswer();
  const pelmo::ByteString folder = pelmo::FileUtil::getTempDir();
  const std::string name = pelmo::FileUtil::createTempFileName(folder.toStdString().c_str(), "xtp").toStdString();
  if (name.empty()) return false;
  if (!m_document.save(name)) {
    pelmo::FileUtil::removeFile(name.c_str());
    return false;
  }
  path = name;
  return true;
}

void MainWnd::printActionSelected() {
  if (m_document.isEmpty()) return warnEmpty();
  std::string path;
  if (!saveToTempFile(path)) {
    warning(this, qaTr("MainWnd", "Print"), qaTr("MainWnd", "No temporary file could be created"));
    return;
  }
  {
    // The inner block ends the printer's life before the file it was given is removed.
    CatalogPrinter printer(this, QFile::decodeName(path.c_str()), QString());
    printer.print();
  }
  pelmo::FileUtil::removeFile(path.c_str());
}

void MainWnd::searchActionSelected() {
  // The dialog is made on first use and then reused; the window owns it as its parent.
  if (!m_searchDlg) m_searchDlg = new SearchDlg(m_view, this, nullptr);
  m_searchDlg->show();
}

QString MainWnd::loadFailure() const {
  if (m_cataloguePath.isEmpty())
    return qaTr("MainWnd",
                "No question catalogue was named: the program opens the catalogue file named as its argument.");
  const QString detail = QString::fromLocal8Bit(m_loaded.detail.c_str());
  switch (m_loaded.kind) {
    case QADocument::LoadResult::kUnreadable:
      // Both values go into one arg call, which replaces the markers in a single pass. With
      // chained calls, a file name containing "%2" would have that part replaced by the detail.
      return qaTr("MainWnd", "The question catalogue %1 could not be read: %2").arg(m_cataloguePath, detail);
    case QADocument::LoadResult::kNotXml:
      return qaTr("MainWnd", "The file %1 holds no question catalogue: it is no well-formed XML (%2).")
          .arg(m_cataloguePath, detail);
    case QADocument::LoadResult::kLoaded:
      break;
  }
  return QString();
}

void MainWnd::reportLoadFailure() { warning(nullptr, qaTr("MainWnd", "Zuzuz Adedozu"), loadFailure()); }

void MainWnd::infoActionSelected() {
  // The program's one name, as its window and its menu entry give it.
  const QString name = qaTr("MainWnd", "Zuzuz Adedozu");
  const QString text = QStringLiteral("<br><p><nobr><big><b>") + name.toHtmlEscaped() +
                       QStringLiteral(" %1.%2.%3").arg(4).arg(4).arg(1) +
                       QStringLiteral("</b></big></nobr><br><nobr>") +
                       QStringLiteral("Build %1").arg(2049) +
                       QStringLiteral(
                           "</nobr></p><p><nobr>Copyright (C) pelmoware</nobr><br>"
                           "<nobr>www.pelmoware.de</nobr></p>");
  // As Qt's about box, and as wide as its caption, which a window manager would cut.
  const QString caption = qaTr("MainWnd", "About %1").arg(name);
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
  if (!windowIcon().isNull()) box.setIconPixmap(windowIcon().pixmap(64));
  platform::ui::FitWindowTitle(box, caption);
  box.exec();
}

// Sets every text again from the current language. It uses m_actions, the tool bar and all five
// actions without testing them, so the constructor calls it only after they exist.
void MainWnd::languageChange() {
  m_actions->translate();
  setWindowTitle(qaTr("MainWnd", "Zuzuz Adedozu"));
  m_toolBar->setWindowTitle(qaTr("MainWnd", "Tools"));
  m_saveAction->setText(qaTr("MainWnd", "Save"));
  m_closeAction->setText(qaTr("MainWnd", "Exit"));
  m_searchAction->setText(qaTr("MainWnd", "Search"));
  m_printAction->setText(qaTr("MainWnd", "Print"));
  m_aboutAction->setText(qaTr("QAActions", "About %1...").arg(qaTr("MainWnd", "Zuzuz Adedozu")));
}

void MainWnd::changeEvent(QEvent* event) {
  // m_actions is null until the constructor has made it, and languageChange would dereference it.
  // The event still goes to the base class in either case.
  if (event->type() == QEvent::LanguageChange && m_actions) languageChange();
  QMainWindow::changeEvent(event);
}

}  // namespace qacatalog
