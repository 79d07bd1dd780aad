// The package tree as the list of service-entry sheets: columns, menu, the sheet commands and
// the commit to the service.
#include "tender/signer/ui/doku_list_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>

#include <algorithm>

#include <log4cxx/logger.h>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/service/lerf_soap_interface.h"
#include "tender/signer/ui/doku_actions.h"
#include "tender/signer/ui/guarded_operation.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/leb_exchange.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/shell_file_type_icon.h"

namespace {

constexpr int kNameColumn = 0;
constexpr int kStatusColumn = 1;
constexpr int kNumberColumn = 2;
constexpr int kColumnSlack = 16;
constexpr int kServiceEntrySheet = 32;
constexpr int kSheetIndent = 2;

// Its tr() translates in the context the texts are filed under.
class LebListTexts {
  Q_DECLARE_TR_FUNCTIONS(DokuListView)
};
QString statusText(const char* status) { return QApplication::translate("Status", status); }

bool isLive(const DokuItemProxy* proxy) {
  for (DokuListViewItem* item : DokuListViewItem::registeredItems())
    if (item->proxy().get() == proxy) return true;
  return false;
}

// The service-entry key is present and not switched off.
bool serviceEntryPackage() {
  const auto& modules = tenmark::TenMarkFile::instance().modules;
  const auto found = modules.constFind(QStringLiteral("lerf"));
  return found != modules.constEnd() && !found->disabled;
}

// The file element named by the path's components below structure, or null.
QDomElement findStructureFile(const QDomElement& structure, const QStringList& components) {
  QDomElement current = structure;
  for (const QString& name : components) {
    QDomElement found;
    for (QDomElement child = current.firstChildElement(QStringLiteral("file")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("file")))
      if (child.firstChildElement(QStringLiteral("name")).text() == name) {
        found = child;
        break;
      }
    if (found.isNull()) return {};
    current = found;
  }
  return current;
}

}  // namespace

void DokuListView::setupColumns() {
  setHeaderLabel(LebListTexts::tr("Name"));
  if (columnCount() <= 1)
    setHeaderLabels(
        {LebListTexts::tr("Name"), LebListTexts::tr("Status"), LebListTexts::tr("Number")});
  setHeaderHidden(false);
  header()->setSortIndicatorShown(true);
  // One above the last column: the list keeps its order until a header is clicked.
  sortByColumn(columnCount(), Qt::DescendingOrder);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setAllColumnsShowFocus(false);
  if (QTreeWidgetItem* first = topLevelItem(0)) first->setFlags(first->flags() & ~Qt::ItemIsSelectable);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  for (int column = 0; column < columnCount(); ++column) {
    resizeColumnToContents(column);
    setColumnWidth(column, columnWidth(column) + kColumnSlack);
  }
  MainWindow* window = MainWindow::of(this);
  if (window) {
    for (const TabRef& tab : {window->awardDocumentsTab(false), window->contractDocumentsTab(false)})
      if (tab && tab->secondView()) tab->secondView()->hide();
  }
  // The item context menu is not offered here; the sheet menu is.
  disconnect(this, &QWidget::customContextMenuRequested, this, nullptr);
  if (!m_lebMenu) {
    m_lebMenu = new QMenu(this);
    m_lebMenu->setObjectName(QStringLiteral("lebMenu"));
    connect(m_lebMenu, &QMenu::aboutToShow, this, &DokuListView::lerfContextMenuAboutToShow);
    connect(this, &QTreeWidget::itemChanged, this, &DokuListView::itemRenameSave);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &DokuListView::lerfActionsEnableDisable);
    if (window) {
      connect(window->lerfService(), &tenmark::LerfSoapInterface::putLebResponsed, this,
              &DokuListView::commitLebResponse);
      if (window->actions() && window->actions()->commitSheets)
        connect(window->actions()->commitSheets, &QAction::triggered, this, &DokuListView::commitSelectedLebs);
    }
  }
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    lerfContextMenuExec(itemAt(point), viewport()->mapToGlobal(point), 0);
  });
}

void DokuListView::lerfContextMenuExec(QTreeWidgetItem*, const QPoint& point, int) {
  if (m_lebMenu) m_lebMenu->exec(point);
}

void DokuListView::lerfContextMenuAboutToShow() {
  m_lebMenu->clear();
  const auto selected = selectedItems();
  int inProcess = 0, committed = 0;
  for (QTreeWidgetItem* item : selected)
    if (DokuItemProxy* proxy = proxyOf(item)) {
      if (proxy->entry().status == QLatin1String(kSheetStatusInProcess)) ++inProcess;
      if (proxy->entry().status == QLatin1String(kSheetStatusCommitted)) ++committed;
    }
  const auto count = static_cast<int>(selected.size());
  m_lebMenu->addAction(LebListTexts::tr("LEB create..."), this, &DokuListView::newLeb);
  QAction* edit = m_lebMenu->addAction(
      committed < count ? LebListTexts::tr("LEB edit...") : LebListTexts::tr("LEB view..."), this,
      &DokuListView::slotOpenEntry);
  edit->setEnabled(count == 1);
  m_lebMenu->addAction(LebListTexts::tr("LEB delete marked"), this, &DokuListView::deleteLeb)
      ->setEnabled(count > 0);
  m_lebMenu->addSeparator();
  m_lebMenu
      ->addAction(LebListTexts::tr("LEB commit marked"), this, &DokuListView::commitSelectedLebs)
      ->setEnabled(inProcess > 0);
}

void DokuListView::lerfActionsEnableDisable() {
  if (!serviceEntryPackage()) return;
  MainWindow* window = MainWindow::of(this);
  if (!window || !window->actions() || !window->actions()->commitSheets) return;
  const auto selected = selectedItems();
  window->actions()->commitSheets->setEnabled(std::any_of(selected.begin(), selected.end(), [](QTreeWidgetItem* item) {
    DokuItemProxy* proxy = proxyOf(item);
    return proxy && proxy->entry().status == QLatin1String(kSheetStatusInProcess);
  }));
}

void DokuListView::newLeb() {
  QTreeWidgetItem* root = topLevelItem(0);
  if (!root) return;
  const unsigned number = ++tenmark::highestLebNumber();
  tenmark::ContentEntry entry;
  entry.name = QString::number(number) + QStringLiteral(".leb");
  entry.printed_string = LebListTexts::tr("new LEB (%1)").arg(number);
  entry.dattyp = kServiceEntrySheet;
  entry.status = QString::fromLatin1(kSheetStatusNew);
  ItemProxyFactory factory(true);
  const QSignalBlocker quiet(this);  // the rename signal is for the user's edits
  DokuListViewItem* item = factory.createItem(root, entry);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setText(kStatusColumn, statusText(kSheetStatusNew));
  auto* sheet = dynamic_cast<LebItemProxy*>(item->proxy().get());
  if (!sheet) return;
  sheet->entry().printed_string = item->text(kNameColumn);
  sheet->entry().status = QString::fromLatin1(kSheetStatusNew);
  const QByteArray text = sheet->createLerfDocument().toByteArray(kSheetIndent);
  ALock operation{"newLeb", MainWindow::of(this)};
  const auto* begin = reinterpret_cast<const unsigned char*>(text.constData());
  tenmark::TenMarkFile::instance().addFile(&operation, (sheet->folderPath() + entry.name).toUtf8().constData(), begin,
                                           begin + text.size());
  setCurrentItem(item);
  editItem(item, kNameColumn);
}

void DokuListView::itemRenameSave(QTreeWidgetItem* item, int column) {
  if (column != kNameColumn) return;
  DokuItemProxy* proxy = proxyOf(item);
  if (!proxy || !proxy->isLeb()) return;
  GuardedOperation operation(MainWindow::of(this), "itemRenameSave");
  if (!operation.running()) return;
  proxy->entry().printed_string = item->text(kNameColumn);
  tenmark::TenMarkFile::instance().applyModifications(&operation.lock());
}

void DokuListView::deleteLeb() {
  QMessageBox question(QMessageBox::Question, QStringLiteral("tenmark"),
                       LebListTexts::tr("Delete the selected service-entry sheets?"),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setObjectName(QStringLiteral("deleteLebQuestion"));
  if (question.exec() != QMessageBox::Yes) return;
  GuardedOperation guard(MainWindow::of(this), "Delete");
  if (!guard.running()) return;
  ALock& operation = guard.lock();
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QString text;
  if (!file.readContentXml(&operation, text)) {
    QMessageBox::information(this, LebListTexts::tr("Error"),
                             LebListTexts::tr("Cannot find <content.xml>!"));
    return;
  }
  QDomDocument content;
  if (!content.setContent(text)) {
    QMessageBox::information(this, LebListTexts::tr("Error"),
                             LebListTexts::tr("Cannot find <content.xml>!"));
    return;
  }
  const QDomElement structure = content.documentElement().firstChildElement(QStringLiteral("structure"));
  std::vector<QTreeWidgetItem*> removed;
  for (QTreeWidgetItem* item : selectedItems()) {
    DokuItemProxy* proxy = proxyOf(item);
    if (!proxy || !proxy->isLeb()) continue;
    removed.push_back(item);
    file.removeFile(&operation, proxy->path().toUtf8().constData());
    QString folder = proxy->folderPath();
    if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    QDomElement sheet = findStructureFile(
        findStructureFile(structure, folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)), {proxy->entry().name});
    if (!sheet.isNull()) sheet.parentNode().removeChild(sheet);
  }
  // The key table is written from the trees as the package is saved: the items go first.
  for (QTreeWidgetItem* item : removed) delete item;
  const QByteArray written = content.toByteArray();
  const auto* begin = reinterpret_cast<const unsigned char*>(written.constData());
  file.removeFile(&operation, "content.xml");
  file.addFile(&operation, "content.xml", begin, begin + written.size());
  file.strip(&operation, nullptr);
  if (MainWindow* window = MainWindow::of(this)) window->reopen(operation);
}

void DokuListView::commitSelectedLebs() {
  MainWindow* window = MainWindow::of(this);
  if (!window) return;
  window->lerfService()->checkUpdate(tenmark::TenMarkFile::instance().importId, this);
}

void DokuListView::commitLeb() {
  GuardedOperation guard(MainWindow::of(this), "commitLeb");
  if (!guard.running()) return;
  MainWindow* window = MainWindow::of(this);
  if (!window) return;
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  for (QTreeWidgetItem* item : selectedItems()) {
    DokuItemProxy* proxy = proxyOf(item);
    if (!proxy || !proxy->isLeb() || proxy->entry().status != QLatin1String(kSheetStatusInProcess)) continue;
    QByteArray bytes;
    QBuffer buffer;
    const bool buffered = file.readFile(&guard.lock(), proxy->path().toUtf8().constData(), bytes, true) &&
                          buffer.open(QIODevice::WriteOnly) && buffer.write(bytes) == bytes.size();
    buffer.close();
    if (!buffered) {
      QMessageBox::warning(this, LebListTexts::tr("Commit service-entry sheets"),
                           LebListTexts::tr("LEB couldn't commit."));
      continue;
    }
    window->lerfService()->putLeb(file.importId, &buffer, proxy);
  }
}

void DokuListView::commitLebResponse(QString& errorCode, QString& result, void*& context) {
  auto* proxy = static_cast<DokuItemProxy*>(context);
  // The answer may come after the package was reopened: only a live sheet takes it.
  if (!isLive(proxy) || proxy->treeItem()->treeWidget() != this) return;
  if (!errorCode.isEmpty()) {
    QMessageBox::warning(this, LebListTexts::tr("Commit service-entry sheets"),
                         LebListTexts::tr("LEB couldn't commit."));
    return;
  }
  proxy->treeItem()->setText(kStatusColumn, statusText(kSheetStatusCommitted));
  proxy->treeItem()->setText(kNumberColumn, result);
  proxy->entry().status = QString::fromLatin1(kSheetStatusCommitted);
  proxy->entry().number = result;
  MainWindow* window = MainWindow::of(this);
  if (!window || window->lerfService()->pendingLebUploads() != 0) return;
  GuardedOperation guard(MainWindow::of(this), "commitLebResponse");
  if (!guard.running()) return;
  tenmark::TenMarkFile::instance().applyModifications(&guard.lock());
  tenmark::TenMarkFile::instance().strip(&guard.lock(), nullptr);
}
