// The file-name index of the package tree.
#include "tender/signer/ui/package_file_index.h"

#include "tender/signer/ui/doku_list_view.h"

// An item without a proxy adds no names, but its children are still visited. The map is not
// emptied first, so a second call adds to the entries already there.
void PackageFileIndex::build(QTreeWidgetItem* item) {
  if (!item) return;
  if (DokuListViewItem* treeItem = DokuListViewItem::fromItem(item);
      treeItem && treeItem->proxy()) {
    const QStringList names = treeItem->proxy()->packagePaths();
    for (qsizetype i = names.size() - 1; i >= 0; --i) m_items.insert(names[i], treeItem);
  }
  for (int i = 0; i < item->childCount(); ++i) build(item->child(i));
}

// The index keeps plain pointers, so it must not be used after its tree items are deleted.
DokuListViewItem* PackageFileIndex::find(const QString& name) const {
  return m_items.value(name, nullptr);
}

DokuItemProxy* PackageFileIndex::proxy(const QString& name) const {
  DokuListViewItem* item = find(name);
  return item ? item->proxy().get() : nullptr;
}
