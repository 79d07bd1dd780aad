// Dialogs transient for another process's window, and the focus given back when they close.
#include "platform/ui/qt/owner_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/os/thread.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

// While the dialog is up it belongs to the owner; when it hides while it was the active window,
// the owner becomes the active one again (a window manager otherwise leaves the focus with
// nobody: the dialog's own window has gone).
class OwnerFocus final : public QObject {
 public:
  OwnerFocus(QWidget& dialog, unsigned long long owner) : QObject(&dialog), m_dialog(&dialog), m_owner(owner) {
    dialog.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_dialog && event->type() == QEvent::Hide && !event->spontaneous() &&
        m_dialog->isActiveWindow())
      static_cast<void>(ActivateNativeWindow(m_owner));
    return false;
  }

 private:
  QPointer<QWidget> m_dialog;
  unsigned long long m_owner;
};

xcb_connection_t* XcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool ActivateNativeWindow(unsigned long long nativeWindow) {
  xcb_connection_t* connection = XcbConnection();
  if (!connection || !nativeWindow) return false;
  static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(nativeWindow);
  message.type = atom->atom;
  // A pager's request: the person's own choice of window, which focus-stealing rules let pass.
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  std::free(atom);
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  return true;
}

bool BelongToOwnerWindow(QWidget& dialog, HWND owner) {
  if (!owner) owner = OwnerWindowScope::Current();
  if (!owner || dialog.parentWidget() || !XcbConnection()) return false;
  if (dialog.property("qemOwnerWindow").isValid()) return true;  // once per dialog
  DWORD process = 0;
  if (GetWindowThreadProcessId(owner, &process) == 0 || process == GetCurrentProcessId()) return false;
  const unsigned long long native = GetWindowNativeId(owner);
  if (!native) return false;
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(native));
  if (!foreign) return false;
  // Owned by the dialog, whose own window goes first; the owner's window is never destroyed.
  static_cast<QObject*>(foreign)->setParent(&dialog);
  static_cast<void>(dialog.winId());
  if (QWindow* window = dialog.windowHandle()) window->setTransientParent(foreign);
  new OwnerFocus(dialog, native);
  dialog.setProperty("qemOwnerWindow", QVariant::fromValue(static_cast<qulonglong>(native)));
  return true;
}

}  // namespace platform::ui
