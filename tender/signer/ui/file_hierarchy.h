// Files and folders dropped or pasted onto a placeholder folder: captured as a tree of nodes,
// checked for name clashes and extensions, and inserted as package entries and folder items.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <memory>
#include <set>
#include <vector>

#include "tender/libs/util/byte_string.h"
#include "tender/signer/model/operation_record.h"

class QMimeData;
class QTreeWidgetItem;

class FileNode {
 public:
  // Fills the node from the path; a folder's entries (no links, no hidden ones) sorted by name
  // ignoring case, recursively.
  void scan(const QFileInfo& info);
  // No direct child of the item shows the node's file name in column 0.
  bool nameIsFree(QTreeWidgetItem* item) const;
  // The node's own complete extension and those of its direct children are in the set.
  bool extensionsAllowed(const std::set<QString>& allowed) const;
  // Inserts the node below the item and into the package (files that cannot be read are skipped).
  void insertInto(ALock& operation, QTreeWidgetItem* parent) const;

  const QFileInfo& info() const { return m_info; }
  const std::vector<std::shared_ptr<FileNode>>& children() const { return m_children; }
  // Everything after the first "." of the name; empty without one.
  static QString completeExtension(const QString& name);

 private:
  QFileInfo m_info;
  std::vector<std::shared_ptr<FileNode>> m_children;
};

class FileHierarchy {
 public:
  // The local files the source carries; false when it carries none.
  bool fromMimeSource(const QMimeData* source);
  bool fromClipboard();
  bool fromDrop(const QMimeData* source) { return fromMimeSource(source); }

  bool isNewIn(QTreeWidgetItem* item) const;
  bool hasAllowedExtension(const std::set<QString>& allowed) const;
  void insertInto(ALock& operation, QTreeWidgetItem* item) const;
  bool empty() const { return m_nodes.empty(); }
  const std::vector<std::shared_ptr<FileNode>>& nodes() const { return m_nodes; }

 private:
  std::vector<std::shared_ptr<FileNode>> m_nodes;
};

// One byte per character, the low byte of each code unit, up to the first 0.
pelmo::ByteString narrowToBytes(const char16_t* text);
