// TX_Menu: the main window's menu bar and the application's command set. The file operations
// (new bid from a tender, open, four recent files, save, save as, import, quit), the deletion
// of the bidder's entries, the views, the completeness check, the zero-is-empty option, the
// bidder settings, the help file and the about box; the tool bar and the context menu call the
// same slots. Which entries exist is decided by the mode at construction.
#pragma once

#include <array>

#include <QMenuBar>

class QAction;
class QMenu;

namespace tendrix {

class TenDrix;

class TX_Menu final : public QMenuBar {
  Q_OBJECT

 public:
  TX_Menu(TenDrix& controller, bool exchangeMode, QWidget* parent);

  // The document actions (save, save as, export, import, both searches, the check and, unless
  // in a framework contract at the time of the call, the deletion of the bidder's entries).
  void setDocumentActionsEnabled(bool on);
  bool documentActionsEnabled() const { return m_documentActions; }
  // Puts a path opened to the top of the recent files (see the .cpp for the order).
  void updateRecentFiles(const QString& path);
  // An action by its slot's name ("save", "fastopen1", "zeroIsEmpty", ...), or null.
  QAction* action(const char* slotName) const;

 public slots:
  void newFile();
  void open();
  void fastopen1() { fastopen(0); }
  void fastopen2() { fastopen(1); }
  void fastopen3() { fastopen(2); }
  void fastopen4() { fastopen(3); }
  void save();
  void saveAs();
  void exportFile();
  void importFile();
  void close() {}
  void undo() {}
  void redo() {}
  void findText();
  void findPosition();
  void clear();
  void refresh();
  void detailView();
  void tableView();
  void check();
  void zeroIsEmpty();
  void options();
  // True when the help viewer was started.
  bool manual();
  void about();

 protected:
  // The standard re-layout of the entries on a resize does not run.
  void resizeEvent(QResizeEvent*) override {}

 private:
  QAction* add(QMenu* menu, const char* slotName, const QString& text, const QString& shortcut);
  void fastopen(int index);
  // Leaves exchange mode before a file of the user's is opened; false when the bid that is
  // open could not be saved or the user cancelled.
  bool leaveForAnotherFile();
  void showRecentFiles();

  TenDrix& m_controller;
  bool m_documentActions = false;
  std::array<QAction*, 4> m_recent{};
  QAction* m_recentSeparator = nullptr;
};

}  // namespace tendrix
