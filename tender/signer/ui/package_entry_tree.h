// A tree of package entries with their paths and bytes, carried from one package into another.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace tenmark {
class ContentNode;
}

struct PackageEntryTree {
  QString name;
  QString path;  // set by MainWindow::loadTree: the parent's path, "/" and the name
  bool folder = false;
  QByteArray bytes;  // a file node's contents, read by MainWindow::loadTree
  std::vector<PackageEntryTree> children;

  // The tree below a content.xml node (names and folder flags only).
  static PackageEntryTree fromContent(const tenmark::ContentNode& node);
};
