// The index from a package file name to the tree item that stands for it, filled from the tree
// on request.
#pragma once

#include <QMap>
#include <QString>

#include "tender/signer/ui/doku_item_proxy.h"

class DokuListViewItem;
class QTreeWidgetItem;

class PackageFileIndex {
 public:
  // Registers the item's and its descendants' file names, parents first; later ones win.
  void build(QTreeWidgetItem* item);
  // Exactly that name (case-sensitive), else null.
  DokuListViewItem* find(const QString& name) const;
  DokuItemProxy* proxy(const QString& name) const;
  int size() const { return static_cast<int>(m_items.size()); }

 private:
  QMap<QString, DokuListViewItem*> m_items;
};
