// The item proxies of the package tree: one object per shown entry that knows the entry's
// description, its path inside the package, how it is shown and what opening it does. The
// factory picks the class by the entry's type number.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <ctime>
#include <memory>

#include "tender/signer/model/package/content_entry.h"
#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/item_info.h"

class DokuItemProxy;
class DokuListView;
class DokuListViewItem;
class FileHierarchy;
class QTreeWidgetItem;

// Proxies are shared by the tree item that shows them and by temporary holders (the panel).
using ProxyRef = std::shared_ptr<DokuItemProxy>;

// The outside program or viewer that shows an entry (the document launchers fill it in).
class DocumentLauncher {
 public:
  virtual ~DocumentLauncher() = default;
  virtual bool running() const = 0;
  // Set when the copy on disk is held against writing.
  virtual bool readOnly() const { return false; }
  // Takes a changed copy back into the package; true when it did.
  virtual bool update(ALock&) { return false; }
};

class DokuItemProxy : public QObject, public std::enable_shared_from_this<DokuItemProxy> {
  Q_OBJECT

 public:
  ~DokuItemProxy() override;

  // The proxy class of the entry's type number (a copy of the entry).
  static ProxyRef create(const tenmark::ContentEntry& entry);

  virtual void view(ALock&) {}
  virtual QString caption() const { return {}; }
  virtual QStringList packagePaths() const { return {path()}; }
  virtual bool isFolder() const { return false; }
  virtual QString displayName() const { return {}; }
  virtual QPixmap icon() const { return {}; }
  virtual bool readData(ALock&, QByteArray&) { return false; }
  virtual const tenmark::ContentEntry& entry() const;
  virtual tenmark::ContentEntry& entry();
  virtual bool isStored() const { return true; }
  virtual std::clock_t lastChange() const { return 0; }
  virtual void setOpen(bool) {}
  virtual bool refresh(ALock&) { return false; }
  virtual int checkSignature(ALock&, DokuListView*, int) { return 0; }
  virtual bool isEditable() const { return false; }
  virtual bool closeDocument() { return false; }
  virtual bool acceptsFiles() const { return false; }
  virtual bool dropFiles(ALock&, const FileHierarchy&) { return false; }
  virtual bool setDescription(const QString&) { return false; }
  virtual void fillInfo(ALock& operation, ItemInfo& info) = 0;
  virtual void exportEntry(ALock&) {}
  virtual void importEntry(ALock&) {}
  virtual bool editMode() const { return false; }
  virtual void setEditMode(bool) {}
  virtual QString path() const = 0;
  virtual bool canOpen() const { return false; }
  virtual void open(ALock&) {}
  virtual bool isDocumentOpen() const { return false; }
  virtual bool documentHeld() { return false; }
  virtual bool isLeb() const { return false; }
  // Writes the entry's printable files and adds them to the print job's lists (PDF files first).
  virtual bool collectForPrint(ALock&, QStringList&, QStringList&) { return false; }
  // The entry's result values by key (the bill of quantities' results); empty for most kinds.
  virtual QMap<QString, QString> values(ALock&) { return {}; }

  DokuListViewItem* treeItem() const { return m_treeItem; }
  void setTreeItem(DokuListViewItem* item) { m_treeItem = item; }
  // The parent item's path and "/" (not doubled); empty at the top or outside a tree.
  QString folderPath() const;

 public slots:
  virtual void print() {}

 private:
  DokuListViewItem* m_treeItem = nullptr;
};

// The proxy of a package tree item; null for any other item.
DokuItemProxy* proxyOf(QTreeWidgetItem* item);

// An ordinary package entry; the base of every proxy below.
class FileItemProxy : public DokuItemProxy {
 public:
  explicit FileItemProxy(const tenmark::ContentEntry& entry) : m_entry(entry) {}
  ~FileItemProxy() override;

  QString caption() const override;
  bool isFolder() const override { return m_entry.folder; }
  QString displayName() const override { return caption(); }
  QPixmap icon() const override;
  bool readData(ALock& operation, QByteArray& out) override;
  const tenmark::ContentEntry& entry() const override { return m_entry; }
  tenmark::ContentEntry& entry() override { return m_entry; }
  bool isStored() const override;
  std::clock_t lastChange() const override { return m_lastChange; }
  void setOpen(bool open) override { m_entry.is_open = open; }
  bool refresh(ALock& operation) override;
  bool isEditable() const override;
  bool closeDocument() override;
  bool acceptsFiles() const override { return m_entry.placeholder && m_entry.folder; }
  bool setDescription(const QString& text) override;
  void fillInfo(ALock& operation, ItemInfo& info) override;
  bool editMode() const override { return m_editMode; }
  void setEditMode(bool on) override { m_editMode = on; }
  QString path() const override { return folderPath() + m_entry.name; }
  bool canOpen() const override;
  void open(ALock& operation) override;
  bool isDocumentOpen() const override;
  bool documentHeld() override;
  bool collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList& otherFiles) override;

  // Reads the entry (errors shown) and writes it to the working folder plus path(). A path that
  // leaves the working folder is refused and nothing is written.
  virtual bool extractToTemp(ALock& operation);
  // Sets the visited flag once; the first time also opens a change transaction on the package.
  void markVisited();

  void setLauncher(std::unique_ptr<DocumentLauncher> launcher) { m_launcher = std::move(launcher); }
  DocumentLauncher* launcher() const { return m_launcher.get(); }

 protected:
  void touch() { m_lastChange = std::clock(); }
  bool m_editMode = false;

 private:
  std::clock_t m_lastChange = 0;
  tenmark::ContentEntry m_entry;
  std::unique_ptr<DocumentLauncher> m_launcher;
};

// The path under folder, or empty when it leaves the folder once made canonical.
QString pathInsideFolder(const QString& folder, const QString& relative);
