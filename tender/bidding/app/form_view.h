// TX_FormView: what the controller needs of a detail form in the form area. The forms live in
// a component above this one; the program installs a factory that builds the form of a kind.
// Without one (the controller's own tests) the form area stays empty.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

class TenDrix;

class TX_FormView {
 public:
  virtual ~TX_FormView() = default;
  virtual QWidget* widget() = 0;
  // Fills the form from the controller's current node.
  virtual void showData() = 0;
  // Pending entries reach the document (before another node is shown or the form goes).
  virtual void storeData() = 0;
  // Totals changed at the node (price entry in the tree): the forms of the bill, a section and
  // an item show their totals again.
  virtual void refreshTotals(platform::gaeb::GaebElement* /*node*/) {}
  // The focus to the form's first entry: the item form's first input (skipHours: past the
  // hours), the discount field of the bill's form.
  virtual void focusEntry(bool /*skipHours*/) {}
  // The node changed elsewhere; the form re-shows its figures when it shows that node.
  virtual void refreshPrices(platform::gaeb::GaebElement* /*node*/) {}
};

// Runs the text complement editor on the current node, at the complement of a complement link
// or (an empty link) at the first bidder complement: its result (1 after "Fertig"), -1 when the
// node has none.
using TX_ComplementEditor = std::function<int(TenDrix& controller, const QString& link)>;

// Builds the form of a kind (1 to 10) as a child of parent, or null for a kind it has none
// of; the widget belongs to its Qt parent.
using TX_FormFactory = std::function<TX_FormView*(TenDrix& controller, int kind, QWidget* parent)>;

}  // namespace tendrix
