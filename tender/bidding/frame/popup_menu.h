// TX_PopupMenu: the tree's context menu, built anew on every right click from the state of
// that moment (document actions, current node, framework contract); export and the deletion of
// the bidder's entries act on the marked node's part of the bill.
#pragma once

#include <QMenu>

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;
class TenDrix;
class TX_Menu;

// The node itself or the first ancestor whose parent is a BoQBody standing directly in a BoQ;
// null when the walk reaches the root.
GaebElement* topLevelPart(GaebElement* node);

class TX_PopupMenu final : public QMenu {
  Q_OBJECT

 public:
  TX_PopupMenu(TX_Menu& menu, TenDrix& controller, QWidget* parent);

  // The part an export from here writes: the current node's top-level part, null for the
  // whole document.
  GaebElement* exportPart() const;

 public slots:
  void save();
  void exportFile();
  void import84();
  void findText();
  void findPosition();
  void check();
  void clear();

 private:
  TX_Menu& m_menu;
  TenDrix& m_controller;
};

}  // namespace tendrix
