// Window handles for Qt top-level windows, and their native windows kept in the session table.
#include "platform/ui/qt/window_handle.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include "platform/ui/window.h"

namespace platform::ui {
namespace {

constexpr const char* kQtWindowClass = "qemQtWindow";
constexpr const char* kHandleProperty = "qemWindowHandle";

// Writes the widget's native window into the table when it is made, replaced or shown.
class NativeWindowNamer final : public QObject {
 public:
  NativeWindowNamer(HWND hwnd, QWidget& widget, bool ownsWindow)
      : QObject(&widget), m_hwnd(hwnd), m_widget(&widget), m_owns(ownsWindow) {
    widget.installEventFilter(this);
    Name();
  }
  ~NativeWindowNamer() override {
    if (m_owns) DestroyWindow(m_hwnd);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_widget && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
      Name();
    // False lets the event go on to the widget; the filter only watches.
    return false;
  }

 private:
  // internalWinId() does not create a native window as winId() would; it gives 0 until there is
  // one.
  void Name() {
    if (m_widget)
      static_cast<void>(SetWindowNativeId(m_hwnd, static_cast<unsigned long long>(m_widget->internalWinId())));
  }
  HWND m_hwnd;
  QPointer<QWidget> m_widget;
  bool m_owns;
};

bool OnGuiThread() {
  return qApp && QThread::currentThread() == qApp->thread();
}

bool RegisterQtWindowClassOnce() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kQtWindowClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

}  // namespace

void NameNativeWindow(HWND hwnd, QWidget& widget) {
  if (hwnd) new NativeWindowNamer(hwnd, widget, false);  // owned by the widget
}

HWND WindowHandleFor(QWidget* widget) {
  if (!widget || !OnGuiThread()) return nullptr;
  // A child widget leads to its window, so all widgets in one window share one handle.
  QWidget* top = widget->window();
  const QVariant known = top->property(kHandleProperty);
  if (known.isValid()) {
    const auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(known.toULongLong()));
    // The stored number can outlive its window; a dead handle falls through and is replaced.
    if (IsWindow(hwnd)) return hwnd;
  }
  if (!RegisterQtWindowClassOnce()) return nullptr;
  const QByteArray title = top->windowTitle().toUtf8();
  // No size and no visible style: it is only a handle to refer to.
  HWND hwnd = CreateWindowExA(0, kQtWindowClass, title.constData(), 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return nullptr;
  top->setProperty(kHandleProperty, QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd))));
  new NativeWindowNamer(hwnd, *top, true);  // owned by the widget, the window with it
  return hwnd;
}

HWND ActiveWindowHandle(QWidget* fallback) {
  if (!OnGuiThread()) return nullptr;
  if (QWidget* active = QApplication::activeWindow()) return WindowHandleFor(active);
  if (QWidget* modal = QApplication::activeModalWidget()) return WindowHandleFor(modal);
  if (fallback) return WindowHandleFor(fallback);
  QWidget* chosen = nullptr;
  // Keeps overwriting, so the last match wins; with none, chosen stays null and so does the
  // result.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && !(top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip))
      chosen = top;
  return WindowHandleFor(chosen);
}

}  // namespace platform::ui
