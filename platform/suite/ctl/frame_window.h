// CqemFrameWnd: the suite's frame window, a QMainWindow with dock bars, a menu bar and a platform
// window through which other code and other processes reach it (WM_CLOSE, WM_COMMAND, posts).
#pragma once

#include <QMainWindow>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

class QCloseEvent;

// The platform window (class "qemCtlFrame", titled as the frame) lives from Create to the
// frame's destruction and is owned by the constructing thread. Its messages reach WindowProc on
// that thread: the base answers WM_CLOSE by closing the frame (closeEvent, as a click on the
// title bar's close button does), WM_COMMAND by OnCommand (the low word of wParam) and WM_SETTEXT
// only inside a CqemCtlTextEnabler scope (-1 otherwise); everything else goes to DefWindowProcA.
class QEM_PLATFORM_API CqemFrameWnd : public QMainWindow {
 public:
  explicit CqemFrameWnd(QWidget* parent = nullptr);
  ~CqemFrameWnd() override;
  CqemFrameWnd(const CqemFrameWnd&) = delete;
  CqemFrameWnd& operator=(const CqemFrameWnd&) = delete;

  // Makes the platform window, then runs OnCreate: 0 when both succeeded, -1 otherwise (the
  // frame is then unusable and should be destroyed).
  int Create();
  // 0 before Create or when the window could not be made.
  HWND GetSafeHwnd() const noexcept { return m_hwnd; }
  // The frame of a platform window of this process made by this class, else null.
  static CqemFrameWnd* FromHandle(HWND hwnd) noexcept;

  // Sets the window text of frame and platform window; refused (false) outside an enabler scope.
  bool SetWindowText(const QString& text);

  // The platform window's procedure; derived frames handle their messages and call the base.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Creation of the frame's contents: 0 to go on, -1 to stop creation.
  virtual int OnCreate() { return 0; }
  // A menu or toolbar command, or WM_COMMAND from outside: true when handled.
  virtual bool OnCommand(UINT id) { static_cast<void>(id); return false; }
  // Connects a menu or toolbar action to OnCommand(id).
  void BindCommand(QAction* action, UINT id);

 private:
  HWND m_hwnd = nullptr;
};
