// CqemDropTargetDlg: the drop target's window (dialog 102): a picture that takes one dropped
// file, the "Datei öffnen" menu, and the notification icon with menu 130.
//
// The shell handler gets the handle of the program's platform window (class "qemDropTarget"),
// whose WM_COMMAND carries both the menu commands and the handler's chosen command message; a
// command found in the table runs ExecCmd with its index, then ReleaseFileHandler. The window's
// close box minimises it; only "Beenden" ends the program. Alt+Space opens the system menu,
// whose item 16 shows the about box.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <memory>
#include <string>

#include "desktop/drop_target/shell_handler_binding.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;

class CqemDropTargetDlg final : public QDialog {
 public:
  explicit CqemDropTargetDlg(CqemShellHandlerBinding& handler, QWidget* parent = nullptr);
  ~CqemDropTargetDlg() override;

  // The handling of one drop: the local paths of the dropped items.
  void Drop(const QStringList& paths);
  // Hands the file to the shell handler, or says the installation is damaged.
  void HandOver(const std::string& path);
  // A WM_COMMAND of the platform window; true when it was consumed.
  bool Command(unsigned command);
  HWND CommandWindow() const noexcept { return m_window; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ShowPopup();
  // The window's system menu at the top left of its client area.
  void ShowSystemMenu();
  void OpenFile();

  CqemShellHandlerBinding& m_handler;
  QLabel* m_picture = nullptr;
  QSystemTrayIcon* m_icon = nullptr;
  std::unique_ptr<QMenu> m_popup;
  std::unique_ptr<QMenu> m_systemMenu;
  QElapsedTimer m_doubleClick;
  HWND m_window = nullptr;
};

// The program's box: OK, the program's name as caption.
void DropTargetMessage(const char* text);
