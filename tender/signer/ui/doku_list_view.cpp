// The package tree view, its items and their registry, the item factory and the root items.
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/item_context_menu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <cstdlib>
#include <iostream>
#include <map>

#include "tender/libs/asn/asn_exception.h"
#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/file_hierarchy.h"
#include "tender/signer/ui/guarded_operation.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

using tenmark::ContentEntry;

namespace {

constexpr int kOpenFolderMs = 750;
constexpr int kAbsentListed = 9;
constexpr int kLotFolder = 10;
constexpr int kNewFolderType = 15;
constexpr int kLockedFolder = 100;
constexpr int kServiceEntrySheet = 32;

std::map<uint64_t, DokuListViewItem*>& registry() {
  static std::map<uint64_t, DokuListViewItem*> items;
  return items;
}

uint64_t& nextSerial() {
  static uint64_t serial = 0;
  return serial;
}

bool isLive(QTreeWidgetItem* item) {
  if (!item) return false;
  for (const auto& [serial, live] : registry())
    if (live == item) return true;
  return false;
}

QString viewText(const char* text) { return QApplication::translate("DokuListView", text); }
// Its tr() translates in the context the texts are filed under.
class ListViewTexts {
  Q_DECLARE_TR_FUNCTIONS(DokuListView)
};

void importWarning(const QString& text) {
  QMessageBox box(QMessageBox::Warning, tmrk::tr("Import"), text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.setObjectName("importRefused");
  box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole)->setObjectName("IDOK");
  box.exec();
}

// Paints a cell only as wide as the item's icon and text, on the view's background, so that the
// selection and the text colour cover the text only.
class TextWidthDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem narrow(option);
    initStyleOption(&narrow, index);
    const QWidget* widget = option.widget;
    painter->fillRect(option.rect, widget ? widget->palette().color(QPalette::Base) : QColor(Qt::white));
    const QSize natural = QStyledItemDelegate::sizeHint(narrow, index);
    narrow.rect.setWidth(std::min(option.rect.width(), natural.width()));
    QStyledItemDelegate::paint(painter, narrow, index);
  }
};

}  // namespace

// Entry predicates.

namespace entry_kind {
bool isGaeb(const ContentEntry& e) {
  return !e.folder && (e.dattyp == 1 || e.dattyp == 105 || e.dattyp == 14 || e.dattyp == 106);
}
bool isImportExport(const ContentEntry& e) { return !e.folder && e.dattyp == 110; }
bool isQuestionCatalogue(const ContentEntry& e) { return e.dattyp == 107 || e.dattyp == 108; }
bool isAltFolder(const ContentEntry& e) { return e.folder && e.dattyp == kLotFolder; }
bool isSignature(const ContentEntry& e) {
  return !e.folder && (e.dattyp == 101 || e.dattyp == 200);
}
bool isSignaturesFolder(const ContentEntry& e) { return e.folder && e.dattyp == kLockedFolder; }
bool isRecipient(const ContentEntry& e) { return e.dattyp == 102; }
bool isLeb(const ContentEntry& e) { return e.dattyp == kServiceEntrySheet; }
bool isComplete(const ContentEntry& e) {
  if (e.visitState == 2) return true;
  if (e.visitState == 1) return false;
  return e.visited;
}
void clear(ContentEntry& e) {
  const QString name = e.name;
  e = ContentEntry{};
  e.name = name;
}
}  // namespace entry_kind

// DokuListViewItem.

DokuListViewItem::DokuListViewItem(QTreeWidget* view) : QTreeWidgetItem(view, kType) {}

DokuListViewItem::DokuListViewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after)
    : QTreeWidgetItem(parent, after, kType) {}

DokuListViewItem::~DokuListViewItem() {
  if (m_serial) registry().erase(m_serial);
  if (alternativeOffersFolder() == this) alternativeOffersFolder() = nullptr;
  if (m_proxy && m_proxy->treeItem() == this) m_proxy->setTreeItem(nullptr);
}

DokuListViewItem* DokuListViewItem::fromItem(QTreeWidgetItem* item) {
  return item && item->type() == kType ? static_cast<DokuListViewItem*>(item) : nullptr;
}

QVariant DokuListViewItem::data(int column, int role) const {
  if (role == Qt::DecorationRole && column == 0) {
    const QPixmap icon = pixmap(0);
    if (!icon.isNull()) return icon;
  }
  if (role == Qt::ForegroundRole && m_proxy) {
    switch (m_proxy->entry().visitState) {
      case 1:
        return QColor(200, 0, 0);
      case 2:
        return QColor(0, 200, 0);
      default:
        return QColor(Qt::black);
    }
  }
  return QTreeWidgetItem::data(column, role);
}

QPixmap DokuListViewItem::pixmap(int column) const {
  if (column != 0 || !m_proxy) return {};
  if (m_proxy->isFolder())
    return entry_kind::isAltFolder(m_proxy->entry()) ? altFolderIcon(isExpanded())
                                                     : folderIcon(isExpanded());
  if (m_proxy->canOpen() && entry_kind::isComplete(m_proxy->entry())) return withDoneBadge(m_icon);
  return m_icon;
}

void DokuListViewItem::setOpen(bool open) {
  setExpanded(open);
  if (m_proxy) m_proxy->setOpen(open);
}

void DokuListViewItem::setup(const ContentEntry& entry) {
  if (!m_proxy) m_proxy = DokuItemProxy::create(entry);
  refresh();
  setOpen(entry.is_open);
  if (entry.hidden) setHidden(true);
  if (entry_kind::isLeb(entry)) {
    setText(1, QCoreApplication::translate("Status", entry.status.toUtf8().constData()));
    setText(2, entry.number);
  }
  if (!m_serial) {
    m_serial = ++nextSerial();
    registry()[m_serial] = this;
  }
}

void DokuListViewItem::updateIcon() {
  if (m_proxy) m_icon = m_proxy->icon();
}

void DokuListViewItem::refresh() {
  if (!m_proxy) return;
  m_proxy->setTreeItem(this);
  m_icon = m_proxy->icon();
  m_signatureFlag = false;
  QString name = m_proxy->displayName();
  if (m_proxy->isFolder()) name = tenmark::ContentXml::nebenangebotName(name);
  setText(0, name);
  setExpanded(true);
}

void DokuListViewItem::setTitle(const char* source) {
  m_title = source;
  setText(0, DokuListView::tr(source));
}

void DokuListViewItem::retranslate() {
  if (m_title) {
    setText(0, DokuListView::tr(m_title));
    return;
  }
  if (!m_proxy || !m_proxy->isFolder()) return;
  // A proxy that names its item (the signature roots) names it in the current language; the
  // entry's own name ("heftung1") is no text for the user.
  const ContentEntry& e = m_proxy->entry();
  const QString named = m_proxy->displayName();
  if (!named.isEmpty() && named != e.name && named != e.printed_string) {
    setText(0, named);
    return;
  }
  if (e.dattyp == kLockedFolder) {
    setText(0, tmrk::tr("Signatures"));
    return;
  }
  const QString text = e.printed_string.isEmpty() ? e.name : e.printed_string;
  setText(0, viewText(text.toUtf8().constData()));
}

QString DokuListViewItem::path() const { return m_proxy ? m_proxy->path() : QString(); }
ContentEntry* DokuListViewItem::entry() const { return m_proxy ? &m_proxy->entry() : nullptr; }

QString DokuListViewItem::displayPath() const {
  QString shown = m_proxy ? m_proxy->displayName() : text(0);
  for (QTreeWidgetItem* up = parent(); up; up = up->parent())
    if (DokuListViewItem* ancestor = fromItem(up))
      shown =
          (ancestor->m_proxy ? ancestor->m_proxy->displayName() : ancestor->text(0)) + "/" + shown;
  return shown;
}

QString DokuListViewItem::caption() const { return m_proxy ? m_proxy->caption() : QString(); }
bool DokuListViewItem::readData(ALock& operation, QByteArray& out) const {
  return m_proxy && m_proxy->readData(operation, out);
}
bool DokuListViewItem::takesFiles() const {
  if (this == alternativeOffersFolder()) return false;
  return m_proxy && m_proxy->acceptsFiles();
}
bool DokuListViewItem::isSignatureItem() const {
  return m_proxy && entry_kind::isSignature(m_proxy->entry());
}
bool DokuListViewItem::acceptsInsert() const { return m_proxy && m_proxy->entry().placeholder; }
int DokuListViewItem::completionState() const { return m_proxy ? m_proxy->entry().visitState : 0; }
bool DokuListViewItem::canOpen() const { return m_proxy && m_proxy->canOpen(); }
bool DokuListViewItem::isFolder() const { return m_proxy && m_proxy->isFolder(); }
bool DokuListViewItem::isLeb() const { return m_proxy && m_proxy->isLeb(); }
bool DokuListViewItem::isPrintable() const {
  if (!m_proxy || !m_proxy->canOpen()) return false;
  const int type = m_proxy->entry().dattyp;
  return type != 100 && type != 101 && type != 102 && type != 103 && type != 200;
}
void DokuListViewItem::open(ALock& operation) {
  if (m_proxy) m_proxy->open(operation);
}

int DokuListViewItem::countSubtree(QTreeWidgetItem* item) {
  if (!item) return 0;
  int count = 1;
  for (int i = 0; i < item->childCount(); ++i) count += countSubtree(item->child(i));
  return count;
}

bool DokuListViewItem::mayDelete(ALock& operation) {
  if (!m_proxy || !m_proxy->closeDocument() || isDisabled()) return false;
  if (MainWindow* window = MainWindow::of(operation))
    if (window->checkSignatureOf(operation, m_proxy.get())) return false;
  for (int i = 0; i < childCount(); ++i)
    if (DokuListViewItem* child = fromItem(this->child(i)))
      if (!child->mayDelete(operation)) return false;
  return true;
}

void DokuListViewItem::removeWithFiles(ALock& operation) {
  if (m_proxy && m_proxy->closeDocument()) removeFilesFromPackage(operation);
  delete this;
}

void DokuListViewItem::removeFilesFromPackage(ALock& operation) {
  if (m_proxy && !m_proxy->isFolder())
    tenmark::TenMarkFile::instance().removeFile(&operation, path().toUtf8().constData());
  for (int i = 0; i < childCount(); ++i)
    if (DokuListViewItem* child = fromItem(this->child(i)))
      child->removeFilesFromPackage(operation);
}

bool DokuListViewItem::importFiles(ALock& operation, const FileHierarchy& files) {
  if (!m_proxy) return false;
  if (m_proxy->dropFiles(operation, files)) return true;
  if (!m_proxy->entry().placeholder || this == alternativeOffersFolder()) return false;
  if (!m_proxy->editMode()) return false;
  if (!files.isNewIn(this)) {
    importWarning(
        tmrk::tr("You are about to overwrite a file/folder . (new line)\nThis is not yet possible "
                 "in ten-mark.(new line)\nPlease first delete the old file/folder!"));
    return false;
  }
  const std::set<QString>& allowed = m_proxy->entry().allowed_extension;
  if (!allowed.empty() && !files.hasAllowedExtension(allowed)) {
    QString list;
    for (const QString& extension : allowed) list += extension + "\n";
    importWarning(
        tmrk::tr("Files inserted into this folder must have one of the following extensions:\n%1")
            .arg(list));
    return false;
  }
  files.insertInto(operation, this);
  return true;
}

QString DokuListViewItem::uniqueChildName(const QString& base) const {
  long highest = 0;
  const QByteArray prefix = base.toUtf8();
  for (int i = 0; i < childCount(); ++i) {
    DokuListViewItem* child = fromItem(this->child(i));
    if (!child || !child->m_proxy) continue;
    const QByteArray name = child->m_proxy->entry().name.toUtf8();
    if (!name.startsWith(prefix)) continue;
    highest = std::max(highest, std::atol(name.constData() + prefix.size()));
  }
  return base + QString::number(highest + 1);
}

QString DokuListViewItem::createFolder(const QString& baseName) {
  ContentEntry entry;
  entry.name = uniqueChildName(baseName);
  entry.dattyp = kNewFolderType;
  entry.folder = true;
  entry.placeholder = true;
  entry.editable = true;
  ItemProxyFactory factory(true);
  factory.appendItem(this, entry);
  return entry.name;
}

void DokuListViewItem::removeShownIn(QTreeWidget* other) {
  for (int i = childCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* childItem = child(i);
    if (DokuListViewItem* child = fromItem(childItem)) child->removeShownIn(other);
    bool candidate = false;
    const DokuListViewItem* child = fromItem(childItem);
    if (child && child->m_proxy &&
        (child->m_proxy->entry().dattyp == 1 || child->m_proxy->entry().dattyp == 105))
      candidate = true;
    else if (other)
      candidate = !other
                       ->findItems(childItem->text(0),
                                   Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive)
                       .isEmpty();
    if (candidate && childItem->childCount() == 0) delete childItem;
  }
}

void DokuListViewItem::repaintMatching(ALock& operation) {
  for (DokuListViewItem* item : registeredItems())
    if (item->m_proxy && item->m_proxy->refresh(operation) && item->treeWidget())
      item->treeWidget()->viewport()->update();
}

bool DokuListViewItem::anyFileOpenExternally() {
  for (const auto& [serial, item] : registry())
    if (item->m_proxy && item->m_proxy->editMode() && item->m_proxy->isDocumentOpen()) return true;
  return false;
}

std::vector<DokuListViewItem*> DokuListViewItem::registeredItems() {
  std::vector<DokuListViewItem*> items;
  items.reserve(registry().size());
  for (const auto& [serial, item] : registry()) items.push_back(item);
  return items;
}

// ItemProxyFactory.

void ItemProxyFactory::setupItem(DokuListViewItem* item, const ContentEntry& entry,
                                 QTreeWidgetItem*) {
  item->setup(entry);
}

DokuListViewItem* ItemProxyFactory::createItem(QTreeWidgetItem* parent, const ContentEntry& entry) {
  return createItemAfter(parent, nullptr, entry);
}

DokuListViewItem* ItemProxyFactory::createItemAfter(QTreeWidgetItem* parent, QTreeWidgetItem* after,
                                                    const ContentEntry& entry) {
  auto* item = new DokuListViewItem(parent, after);
  setupItem(item, entry, parent);
  if (item->proxy()) item->proxy()->setEditMode(m_editMode);
  return item;
}

DokuListViewItem* ItemProxyFactory::appendItem(QTreeWidgetItem* parent, const ContentEntry& entry) {
  QTreeWidgetItem* last =
      parent && parent->childCount() ? parent->child(parent->childCount() - 1) : nullptr;
  return createItemAfter(parent, last, entry);
}

DokuListViewItem* ItemProxyFactory::createRootItem(QTreeWidget* view, const ContentEntry& entry) {
  auto* item = new DokuListViewItem(view);
  item->setProxy(std::make_shared<PackageRootProxy>(entry));
  setupItem(item, entry, nullptr);
  if (item->proxy()) item->proxy()->setEditMode(m_editMode);
  return item;
}

DokuListViewItem* ItemProxyFactory::createSignatureRoot(QTreeWidget* view,
                                                        const ContentEntry& entry) {
  auto* item = new DokuListViewItem(view);
  item->setProxy(std::make_shared<SignaturesFolderProxy>(entry));
  item->setup(entry);
  item->proxy()->setEditMode(m_editMode);
  return item;
}

DokuListViewItem*& alternativeOffersFolder() {
  static DokuListViewItem* folder = nullptr;
  return folder;
}

std::vector<ProxyRef>& catalogueProxies() {
  static std::vector<ProxyRef> proxies;
  return proxies;
}

// The two proxies of this unit.

void PackageRootProxy::fillInfo(ALock&, ItemInfo& info) {
  const tenmark::TenderInfo& tender = tenmark::tenderInfo();
  QString procedure = tender.massnahme_bez1;
  if (!tender.massnahme_bez2.isEmpty()) procedure += "\n" + tender.massnahme_bez2;
  info.addRow(tmrk::tr("Type of procedure"), procedure);
  info.addRow(tmrk::tr("Type of service"), tender.lv_bezeichnung);
  info.addRow(tmrk::tr("Where service is performed"), tender.lv_ort);
  info.addRow(tmrk::tr("Award number"), tender.lv_nr);
  info.addRow(tmrk::tr("Award procedure"), tender.lv_vergabeverfahren);
  info.help = tmrk::tr(
      "<p><b>Note:</b></p>With ten-mark you can clearly display and edit your award and contract "
      "documents.");
  info.helpIsRichText = true;
}

QString SignaturesFolderProxy::displayName() const { return tmrk::tr("Signatures"); }

void SignaturesFolderProxy::fillInfo(ALock&, ItemInfo& info) {
  info.addRow(tmrk::tr("Name"), tmrk::tr("Folder for electronic signatures"));
  info.help = tmrk::tr("This folder contains electronic signatures.");
}

// RootItems.

void RootItems::deleteAll() {
  for (int kind : {0, 2, 1, 3}) {
    delete m_items[kind];
    m_items[kind] = nullptr;
  }
}

namespace {
void collectItemFiles(QTreeWidgetItem* item, QStringList& list) {
  DokuListViewItem* treeItem = DokuListViewItem::fromItem(item);
  if (!item) return;
  if (item->childCount() == 0) {
    if (treeItem && treeItem->proxy() && !treeItem->proxy()->isFolder())
      list << treeItem->proxy()->packagePaths();
    return;
  }
  for (int i = 0; i < item->childCount(); ++i) collectItemFiles(item->child(i), list);
}
}  // namespace

void RootItems::collectFiles(QStringList& list) const {
  for (int kind : {0, 2, 1, 3}) collectItemFiles(m_items[kind], list);
}

// DokuListView.

DokuListView::DokuListView(QWidget* parent) : QTreeWidget(parent) {
  if (!parent) throw pelmo::Exception("DokuListView::DokuListView (parent == 0x0)");
  setObjectName("DokuListView");
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setRootIsDecorated(false);
  setColumnCount(1);
  setHeaderHidden(true);
  setSortingEnabled(false);
  setDragEnabled(false);
  setItemDelegate(new TextWidthDelegate(this));
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, Qt::darkBlue);
  colours.setColor(QPalette::HighlightedText, Qt::white);
  setPalette(colours);
  m_openTimer.setSingleShot(true);
  connect(&m_openTimer, &QTimer::timeout, this, &DokuListView::openFolder);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    slotRightButtonClicked(itemAt(point), viewport()->mapToGlobal(point), 0);
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { slotOpenEntry(); });
  connect(this, &QTreeWidget::itemActivated, this, [this] { slotOpenEntry(); });
  connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
    if (DokuItemProxy* proxy = proxyOf(item)) proxy->setOpen(true);
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    if (DokuItemProxy* proxy = proxyOf(item)) proxy->setOpen(false);
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    emit selectionChangedTo(current);
    if (MainWindow* window = MainWindow::of(this)) window->slotUpdateInfo(current);
  });
}

DokuListView::~DokuListView() {
  // Items unregister themselves; the hover and saved items die with the view.
  m_hover = nullptr;
  m_savedCurrent = nullptr;
}

bool DokuListView::checkEntries(QString& text) {
  QString list;
  int absent = 0;
  for (const auto& [serial, item] : registry()) {
    if (!item->proxy() || item->proxy()->isStored()) continue;
    if (++absent <= kAbsentListed) list += item->displayPath() + "\n";
  }
  if (absent == 0) return true;
  if (absent > kAbsentListed) list += " ...\n";
  text = tmrk::tr(
             "Serious problems occurred: the following entries are absent:\n\n%1\nPlease contact "
             "the hotline.")
             .arg(list);
  return false;
}

void DokuListView::retranslateItems() {
  QTreeWidgetItemIterator it(this);
  for (; *it; ++it)
    if (DokuListViewItem* item = DokuListViewItem::fromItem(*it)) item->retranslate();
}

DokuListViewItem* DokuListView::itemAtContents(const QPoint& viewportPoint) const {
  return DokuListViewItem::fromItem(itemAt(viewportPoint));
}

void DokuListView::slotOpenEntry() {
  GuardedOperation operation(MainWindow::of(this), "DokuListView::slotOpenEntry");
  if (!operation.running()) return;
  if (DokuItemProxy* proxy = proxyOf(currentItem())) proxy->open(operation.lock());
}

void DokuListView::slotRightButtonClicked(QTreeWidgetItem* item, const QPoint& point, int) {
  GuardedOperation operation(MainWindow::of(this), "DokuListView::slotRightButtonClicked");
  if (!operation.running() || !DokuListViewItem::fromItem(item)) return;
  FileHierarchy clipboardFiles;
  clipboardFiles.fromClipboard();
  ItemContextMenu menu(&operation.lock(), clipboardFiles, DokuListViewItem::fromItem(item));
  if (!menu.actions().isEmpty()) menu.exec(point);
}

void DokuListView::openFolder() {
  m_openTimer.stop();
  if (m_hover && isLive(m_hover) && !m_hover->isExpanded()) {
    if (DokuListViewItem* item = DokuListViewItem::fromItem(m_hover))
      item->setOpen(true);
    else
      m_hover->setExpanded(true);
    viewport()->update();
  }
}

void DokuListView::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (!item) return;
  // Not on the tree decoration: left of the item's text.
  const QRect text = visualItemRect(item);
  if (event->position().toPoint().x() < text.left()) return;
  m_pressPosition = event->position().toPoint();
  m_pressed = true;
}

void DokuListView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  m_pressed = false;
}

void DokuListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Delete) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  {
    GuardedOperation operation(MainWindow::of(this), "keyPressEvent");
    if (!operation.running()) return;
    DokuListViewItem* item = DokuListViewItem::fromItem(currentItem());
    if (!item || !item->isSelected())
      item =
          selectedItems().isEmpty() ? nullptr : DokuListViewItem::fromItem(selectedItems().first());
    if (!item) return;
    if (!item->mayDelete(operation.lock())) {
      QMessageBox box(QMessageBox::Information, ListViewTexts::tr("Delete entries"),
                      ListViewTexts::tr("You may not delete the selected entry! "),
                      QMessageBox::Ok);
      box.setObjectName("deleteRefused");
      box.exec();
    } else {
      const int count = DokuListViewItem::countSubtree(item);
      const QString text =
          count > 1
              ? ListViewTexts::tr("Do you want delete folder %1 with %2 subentries?")
                    .arg(item->displayPath())
                    .arg(count - 1)
              : ListViewTexts::tr("Do you want to delete entry: %1?").arg(item->displayPath());
      QMessageBox box(QMessageBox::Question, ListViewTexts::tr("Delete entries"), text,
                      QMessageBox::NoButton, this);
      box.setObjectName("deleteEntries");
      QPushButton* yes = box.addButton(tmrk::tr("Yes"), QMessageBox::YesRole);
      yes->setObjectName("IDYES");
      QPushButton* no = box.addButton(tmrk::tr("No"), QMessageBox::NoRole);
      no->setObjectName("IDNO");
      box.setDefaultButton(yes);
      box.setEscapeButton(no);
      box.exec();
      if (box.clickedButton() != yes) return;
      item->removeWithFiles(operation.lock());
      showCurrentLater();
    }
  }
  QTreeWidget::keyPressEvent(event);
}

void DokuListView::showCurrentLater() {
  // The panel refuses to change while the removal's operation runs: it follows once it ended.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (MainWindow* window = MainWindow::of(this)) window->slotUpdateInfo(currentItem());
      },
      Qt::QueuedConnection);
}

void DokuListView::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  m_savedCurrent = currentItem();
  m_hover = itemAt(event->position().toPoint());
  m_openTimer.start(kOpenFolderMs);
  event->acceptProposedAction();
}

void DokuListView::dragMoveEvent(QDragMoveEvent* event) {
  DokuListViewItem* item = itemAtContents(event->position().toPoint());
  if (!item || !event->mimeData()->hasUrls()) {
    event->ignore();
    m_openTimer.stop();
    m_hover = nullptr;
    return;
  }
  setCurrentItem(item);
  if (item != m_hover) {
    m_openTimer.stop();
    m_hover = item;
    if (item->childCount() > 0) m_openTimer.start(kOpenFolderMs);
  }
  if (item->takesFiles())
    event->acceptProposedAction();
  else
    event->ignore();
}

void DokuListView::dragLeaveEvent(QDragLeaveEvent* event) {
  m_openTimer.stop();
  m_hover = nullptr;
  if (m_savedCurrent && isLive(m_savedCurrent) && m_savedCurrent->treeWidget() == this) {
    setCurrentItem(m_savedCurrent);
    m_savedCurrent->setSelected(true);
  }
  QTreeWidget::dragLeaveEvent(event);
}

void DokuListView::dropEvent(QDropEvent* event) {
  GuardedOperation operation(MainWindow::of(this), "contentsDropEvent");
  m_openTimer.stop();
  if (!operation.running()) {
    event->ignore();
    return;
  }
  MainWindow* window = MainWindow::of(this);
  DokuListViewItem* item = itemAtContents(event->position().toPoint());
  if (!window || !window->isWritable() || !event->mimeData()->hasUrls() || !item ||
      !item->takesFiles()) {
    event->ignore();
    return;
  }
  FileHierarchy files;
  if (!files.fromDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  const Qt::DropAction action = event->dropAction();
  if (action != Qt::CopyAction && action != Qt::LinkAction && action != Qt::MoveAction) {
    std::cout << "Unknown Drop" << std::endl;
    event->ignore();
    return;
  }
  if (!item->importFiles(operation.lock(), files)) {
    event->ignore();
    return;
  }
  if (action == Qt::MoveAction) m_movedHere = true;
  event->setDropAction(action);
  event->accept();
}
