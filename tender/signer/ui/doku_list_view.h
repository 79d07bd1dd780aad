// The package tree: the view (DokuListView), its item (DokuListViewItem, type 321345) with the
// process-wide item registry, the factory that makes items with their proxies, the entry
// predicates, the two proxies of roots and signature folders, and the four root items.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <array>
#include <cstdint>
#include <vector>

#include "tender/signer/model/package/content_entry.h"
#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/doku_item_proxy.h"

class FileHierarchy;
class QMenu;

namespace entry_kind {
bool isGaeb(const tenmark::ContentEntry& e);
bool isImportExport(const tenmark::ContentEntry& e);
bool isQuestionCatalogue(const tenmark::ContentEntry& e);
bool isAltFolder(const tenmark::ContentEntry& e);
bool isSignature(const tenmark::ContentEntry& e);
bool isSignaturesFolder(const tenmark::ContentEntry& e);
bool isRecipient(const tenmark::ContentEntry& e);
bool isLeb(const tenmark::ContentEntry& e);
// State 2 yes, 1 no, otherwise the visited flag.
bool isComplete(const tenmark::ContentEntry& e);
void clear(tenmark::ContentEntry& e);
}  // namespace entry_kind

class DokuListViewItem : public QTreeWidgetItem {
 public:
  static constexpr int kType = 321345;

  explicit DokuListViewItem(QTreeWidget* view);
  DokuListViewItem(QTreeWidgetItem* parent, QTreeWidgetItem* after);
  ~DokuListViewItem() override;

  // The item when it is a package tree item, else null (also for null).
  static DokuListViewItem* fromItem(QTreeWidgetItem* item);

  // Column 0's icon and the text colour of the completion state.
  QVariant data(int column, int role) const override;
  QPixmap pixmap(int column) const;
  void setOpen(bool open);
  bool isOpen() const { return isExpanded(); }

  // Makes the proxy when there is none, refreshes, takes the open and hidden flags and enters
  // the registry.
  void setup(const tenmark::ContentEntry& entry);
  void setProxy(ProxyRef proxy) { m_proxy = std::move(proxy); }
  const ProxyRef& proxy() const { return m_proxy; }
  // Also clears the signature flag.
  void refresh();
  // Takes the proxy's icon again (a signature's changes with its state); nothing else changes.
  void updateIcon();
  // A fixed title (a source text of the DokuListView context, kept as given) in place of the
  // entry's name; retranslate shows it in the language then current.
  void setTitle(const char* source);
  void retranslate();
  // Set by a signature check that found this item under the name it signed.
  bool signatureFlag() const { return m_signatureFlag; }
  void setSignatureFlag(bool covered) { m_signatureFlag = covered; }

  QString path() const;
  tenmark::ContentEntry* entry() const;
  QString displayPath() const;
  QString caption() const;
  bool readData(ALock& operation, QByteArray& out) const;
  bool takesFiles() const;
  bool isSignatureItem() const;
  bool acceptsInsert() const;
  int completionState() const;
  bool canOpen() const;
  bool isFolder() const;
  bool isLeb() const;
  bool isPrintable() const;
  void open(ALock& operation);

  static int countSubtree(QTreeWidgetItem* item);
  bool mayDelete(ALock& operation);
  // Removes the entries from the package (when the document may be closed) and deletes the item.
  void removeWithFiles(ALock& operation);
  void removeFilesFromPackage(ALock& operation);
  bool importFiles(ALock& operation, const FileHierarchy& files);
  // base plus one more than the highest number after base among the children's names.
  virtual QString uniqueChildName(const QString& base) const;
  QString createFolder(const QString& baseName);
  // Asks for a printer, makes it the default and prints the entry's files there (item_context_menu.cpp).
  void printWithPrinterChoice(ALock& operation);
  // Deletes childless children that the other view shows by text, and GAEB requests.
  void removeShownIn(QTreeWidget* other);

  static void repaintMatching(ALock& operation);
  static bool anyFileOpenExternally();
  // The live items in the order they were made.
  static std::vector<DokuListViewItem*> registeredItems();

 private:
  ProxyRef m_proxy;
  QPixmap m_icon;
  bool m_signatureFlag = false;
  const char* m_title = nullptr;
  uint64_t m_serial = 0;  // 0 while not registered
};

// Makes items with their proxies; every proxy gets the factory's edit mode.
class ItemProxyFactory {
 public:
  explicit ItemProxyFactory(bool editMode) : m_editMode(editMode) {}
  virtual ~ItemProxyFactory() = default;

  DokuListViewItem* createItem(QTreeWidgetItem* parent, const tenmark::ContentEntry& entry);
  DokuListViewItem* createItemAfter(QTreeWidgetItem* parent, QTreeWidgetItem* after,
                                    const tenmark::ContentEntry& entry);
  DokuListViewItem* appendItem(QTreeWidgetItem* parent, const tenmark::ContentEntry& entry);
  DokuListViewItem* createRootItem(QTreeWidget* view, const tenmark::ContentEntry& entry);
  // A signature-tree root: its proxy shows "Signatures" and stands for "signature/".
  DokuListViewItem* createSignatureRoot(QTreeWidget* view, const tenmark::ContentEntry& entry);
  bool editMode() const { return m_editMode; }

 protected:
  // Gives the new item its proxy (the default: DokuListViewItem::setup).
  virtual void setupItem(DokuListViewItem* item, const tenmark::ContentEntry& entry,
                         QTreeWidgetItem* parent);

 private:
  bool m_editMode;
};

// The folder named "nebenangebote" under the contract documents; null when there is none.
DokuListViewItem*& alternativeOffersFolder();
// The proxies of type 30 and 31 met while the trees were built.
std::vector<ProxyRef>& catalogueProxies();

class PackageRootProxy : public FileItemProxy {
 public:
  using FileItemProxy::FileItemProxy;
  void fillInfo(ALock& operation, ItemInfo& info) override;
};

class SignaturesFolderProxy : public FileItemProxy {
 public:
  using FileItemProxy::FileItemProxy;
  bool isFolder() const override { return true; }
  QString displayName() const override;
  QString path() const override { return "signature/" + entry().name; }
  void fillInfo(ALock& operation, ItemInfo& info) override;
};

// The main window's four root items: 0 award documents, 1 contract documents, 2 and 3 their
// signature trees.
class RootItems {
 public:
  DokuListViewItem*& item(int kind) { return m_items[kind >= 1 && kind <= 3 ? kind : 0]; }
  DokuListViewItem* item(int kind) const { return m_items[kind >= 1 && kind <= 3 ? kind : 0]; }
  void clear() { m_items = {}; }
  void deleteAll();
  void collectFiles(QStringList& list) const;

 private:
  std::array<DokuListViewItem*, 4> m_items{};
};

class DokuListView : public QTreeWidget {
  Q_OBJECT

 public:
  // Throws pelmo::Exception for a null parent.
  explicit DokuListView(QWidget* parent);
  ~DokuListView() override;

  // The absent entries' message into text; false when some are absent.
  static bool checkEntries(QString& text);
  void retranslateItems();
  // The list of service-entry sheets (leb_list.cpp): three columns, several selected, its own
  // menu, and the commit answers of the service client.
  void setupColumns();
  // Sends every selected sheet "in process" to the service (after the service allowed it).
  void commitLeb();
  QMenu* lebMenu() const { return m_lebMenu; }

  DokuListViewItem* itemAtContents(const QPoint& viewportPoint) const;
  bool pressed() const { return m_pressed; }
  bool movedHere() const { return m_movedHere; }

 signals:
  void selectionChangedTo(QTreeWidgetItem* item);

 public slots:
  void slotOpenEntry();
  void slotRightButtonClicked(QTreeWidgetItem* item, const QPoint& point, int column);
  void openFolder();
  void translate() { retranslateItems(); }
  void lerfContextMenuExec(QTreeWidgetItem* item, const QPoint& point, int column);
  void lerfContextMenuAboutToShow();
  void lerfActionsEnableDisable();
  void newLeb();
  void commitSelectedLebs();
  void commitLebResponse(QString& errorCode, QString& result, void*& context);
  void deleteLeb();
  void itemRenameSave(QTreeWidgetItem* item, int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void startDragOut(DokuListViewItem* item);
  // Shows the current item in the information panel once the running operation has ended.
  void showCurrentLater();

  QTimer m_openTimer;
  QPointer<QObject> m_savedCurrentGuard;
  QTreeWidgetItem* m_savedCurrent = nullptr;
  QTreeWidgetItem* m_hover = nullptr;
  bool m_pressed = false;
  QPoint m_pressPosition;
  bool m_movedHere = false;
  QMenu* m_lebMenu = nullptr;  // child of the view
};
