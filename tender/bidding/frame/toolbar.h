// TX_Toolbar: ten icon buttons for the most used commands; each ends in the menu bar's
// operation of the same meaning. In exchange mode the new and open buttons are left out; the
// document buttons follow the tree's open bill like the menu's entries.
#pragma once

#include <array>

#include <QToolBar>

class QMainWindow;
class QToolButton;

namespace tendrix {

class TenDrix;
class TX_Menu;

class TX_Toolbar final : public QToolBar {
  Q_OBJECT

 public:
  TX_Toolbar(TX_Menu& menu, TenDrix& controller, bool exchangeMode, QMainWindow* window);

  void setDocumentActionsEnabled(bool on);
  bool documentActionsEnabled() const { return m_documentActions; }
  // The buttons left to right (the first two null in exchange mode).
  QToolButton* button(int index) const { return m_buttons[index]; }
  static constexpr int kButtons = 10;

 private slots:
  void newFile();
  void open();
  void save();
  void exportFile();
  void importFile();
  void findText();
  void findPosition();
  void detailView();
  void tableView();
  void check();

 private:
  TX_Menu& m_menu;
  TenDrix& m_controller;
  bool m_documentActions = false;
  std::array<QToolButton*, kButtons> m_buttons{};
};

}  // namespace tendrix
