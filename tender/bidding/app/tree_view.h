// TX_TreeView: what the controller needs of the navigation tree, which lives in a component
// above this one. The program installs a factory that builds it inside the frame; without one
// (the controller's own tests) the tree's place stays an empty widget.
#pragma once

#include <functional>

class QWidget;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

class TenDrix;

class TX_TreeView {
 public:
  virtual ~TX_TreeView() = default;
  virtual QWidget* widget() = 0;
  // Empties the tree and builds it again from the open document.
  virtual void buildNodes() = 0;
  // Forgets every row that refers to the document (before the document is replaced).
  virtual void dropNodes() = 0;
  // The row of an element a form has changed, and the totals above it.
  virtual void refreshObject(platform::gaeb::GaebElement& element) = 0;
  virtual void refreshRow(platform::gaeb::GaebElement& element, bool up, bool down) = 0;
  // The node type of the current row, 0 when there is none.
  virtual int currentNodeType() const = 0;
  // The width of column 0 (navigation), which the settings file keeps.
  virtual int navigationColumnWidth() const = 0;
  // The width of the columns 0 and 1 (navigation and marker).
  virtual int markerColumnsWidth() const = 0;
};

// Builds the tree as a child of parent; the widget belongs to its Qt parent.
using TX_TreeFactory = std::function<TX_TreeView*(TenDrix& controller, QWidget* parent)>;

}  // namespace tendrix
