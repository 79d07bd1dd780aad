// The dialog's platform window and its procedure.
#include "platform/suite/ctl/dialog_window.h"

#include <string_view>

#include "platform/os/last_error.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/qt/platform_features.h"
#include "platform/ui/qt/window_handle.h"
#include "platform/ui/window.h"

namespace {

// Gives a Qt dialog a platform window whose messages are turned into actions on the widget.
// Creation passes the owning object to the window procedure, which keeps it in the window's user
// data; later messages and handle lookups go from there to the widget. The widget is held by a
// QPointer, so once it is destroyed lookups yield null and messages no longer touch it. The class
// name tells these windows from others before their user data is read as an owner.
constexpr const char* kClass = "qemCtlDialog";

CqemDialogWindow* Owner(HWND hwnd) noexcept {
  return reinterpret_cast<CqemDialogWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The owner is stored here because CreateWindowExA sends this message before it returns the
  // handle; returning TRUE lets creation go on.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return TRUE;
  }
  QWidget* widget = Owner(hwnd) ? CqemDialogWindow::WidgetOf(hwnd) : nullptr;
  switch (message) {
    case WM_SETTEXT:
      // Texts change only from this thread's own enabled code, never from another process.
      if (!CqemCtlTextEnabled::Enabled()) return -1;
      if (widget && lParam)
        widget->setWindowTitle(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ACTIVATE:
      if (widget && wParam == WA_ACTIVE) {
        platform::ui::RaiseWindow(*widget);
        widget->activateWindow();
      }
      return 0;
    case WM_PAINT:
      if (widget) widget->update();
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

bool RegisterOnce() noexcept {
  // The static local runs the registration once per process, and its result is kept: after a
  // failure, later objects also end up with a null handle.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DialogWindowProc;
    wc.lpszClassName = kClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

}  // namespace

CqemDialogWindow::CqemDialogWindow(QWidget* widget) : m_widget(widget) {
  if (!RegisterOnce()) return;
  const QByteArray title = widget ? widget->windowTitle().toUtf8() : QByteArray();
  m_hwnd = CreateWindowExA(0, kClass, title.constData(), WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                           nullptr, nullptr, this);
  // Dialogs of other processes that this handle is handed to stack above the widget's window.
  if (m_hwnd && widget) platform::ui::NameNativeWindow(m_hwnd, *widget);
}

CqemDialogWindow::~CqemDialogWindow() {
  if (m_hwnd && IsWindow(m_hwnd)) {
    // Messages sent while the window is being destroyed must not reach this object, so its pointer
    // is cleared first.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
}

QWidget* CqemDialogWindow::WidgetOf(HWND hwnd) noexcept {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char name[32] = {};
  // User data of another class's window could be any value, so the class is checked before it is
  // treated as an owner pointer.
  if (GetClassNameA(hwnd, name, sizeof name) <= 0 || std::string_view(name) != kClass)
    return nullptr;
  SetLastError(0);
  CqemDialogWindow* owner = Owner(hwnd);  // fails for another process's window
  return owner ? owner->m_widget.data() : nullptr;
}
