// The platform window of a dialog: the handle other code (the tray, SetForegroundWindow,
// RedrawWindow, SetWindowTextA of another process) reaches a Qt dialog by.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

// A top-level platform window of class "qemCtlDialog" owned by the constructing thread (the
// widget's thread), titled as the widget. Its procedure: WM_SETTEXT is answered -1 and changes
// nothing unless a text-enabler scope is open on that thread (then the widget takes the
// title); WM_ACTIVATE (SetForegroundWindow) raises and activates the widget; WM_PAINT
// (RedrawWindow) repaints it; everything else is the default. The window goes with the object.
class QEM_PLATFORM_API CqemDialogWindow final {
 public:
  explicit CqemDialogWindow(QWidget* widget);
  ~CqemDialogWindow();
  CqemDialogWindow(const CqemDialogWindow&) = delete;
  CqemDialogWindow& operator=(const CqemDialogWindow&) = delete;

  // 0 when the window could not be made (the last error says why).
  HWND Handle() const noexcept { return m_hwnd; }
  // The widget of a window this library made in this process, else null.
  static QWidget* WidgetOf(HWND hwnd) noexcept;

 private:
  QPointer<QWidget> m_widget;
  HWND m_hwnd = nullptr;
};
