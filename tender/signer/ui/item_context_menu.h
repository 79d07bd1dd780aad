// The package tree's context menu: its entries follow the entry's kind, the clipboard's files
// and whether the package may change.
#pragma once

#include <QMenu>

#include "tender/signer/model/operation_record.h"
#include "tender/signer/ui/file_hierarchy.h"

class DokuItemProxy;
class DokuListViewItem;

class ItemContextMenu : public QMenu {
  Q_OBJECT

 public:
  ItemContextMenu(ALock* operation, const FileHierarchy& clipboardFiles, DokuListViewItem* item);
  // The action whose text is text, or null (the menu's entries as tests and the tree see them).
  QAction* action(const QString& text, int occurrence = 0) const;

 public slots:
  void checkSignature();
  void compareItem();
  void exportFile();
  void importFile();
  void insertFiles();
  void makeFolder();
  void openFileDialog();
  void printItem();
  void removeItem();
  void viewItem();

 private:
  DokuItemProxy* proxy() const;

  FileHierarchy m_clipboardFiles;
  DokuListViewItem* m_item;
  ALock* m_operation;
};
