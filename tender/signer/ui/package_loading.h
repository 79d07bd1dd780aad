// Building the package trees from the key table and back: the two item factories of loading,
// the tree builders over the key table's nodes, and the nodes made again from the trees for
// rewriting content.xml.
#pragma once

#include <QString>

#include "tender/signer/model/package/content_node.h"
#include "tender/signer/ui/doku_list_view.h"

// Award documents: the bidder changes nothing.
class AwardItemFactory : public ItemProxyFactory {
 public:
  AwardItemFactory() : ItemProxyFactory(false) {}
};

// Contract documents and signatures: a folder named "nebenangebote" (any case) becomes the
// alternative-offers folder.
class BidItemFactory : public ItemProxyFactory {
 public:
  BidItemFactory() : ItemProxyFactory(true) {}

 protected:
  void setupItem(DokuListViewItem* item, const tenmark::ContentEntry& entry,
                 QTreeWidgetItem* parent) override;
};

// The node's root item in the view, opened, with its children; the view's current item.
DokuListViewItem* buildTree(const tenmark::ContentNode& node, ItemProxyFactory& factory,
                            QTreeWidget* view);
DokuListViewItem* buildSignatureTree(const tenmark::ContentNode& node, ItemProxyFactory& factory,
                                     QTreeWidget* view);
void addChildItems(const tenmark::ContentNode& node, ItemProxyFactory& factory,
                   QTreeWidgetItem* parent);
// A closed, unselected signature root of type 100 named name.
DokuListViewItem* makeEmptyRoot(ItemProxyFactory& factory, QTreeWidget* view, const QString& name);

// The item's entry and those of the package tree items below it, as key-table nodes.
pelmo::RefPtr<tenmark::ContentNode> contentNodeOf(QTreeWidgetItem* item);
tenmark::RootItems contentRootsOf(const RootItems& roots);

// Deletes childless award items (not GAEB requests) whose text the contract view also shows.
void removeDuplicateAwardItems(QTreeWidgetItem* item, QTreeWidget* contractView);
