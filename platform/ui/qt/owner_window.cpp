// Dialogs transient for another process's window, and the focus given back when they close.
#include "platform/ui/qt/owner_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/os/thread.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

xcb_connection_t* XcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t ActiveWindowAtom(xcb_connection_t* connection) {
  static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The window manager's active window (_NET_ACTIVE_WINDOW on the root), 0 for none.
unsigned long long ActiveNativeWindow() {
  xcb_connection_t* connection = XcbConnection();
  if (!connection) return 0;
  const xcb_atom_t atom = ActiveWindowAtom(connection);
  if (atom == XCB_ATOM_NONE) return 0;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, Root(connection), atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  unsigned long long active = 0;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    active = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return active;
}

// When the dialog hides with the focus (or with nobody having it), the owner becomes the active
// window again: a window manager otherwise leaves the focus with nobody, the dialog's own window
// having gone.
class OwnerFocus final : public QObject {
 public:
  OwnerFocus(QWidget& dialog, unsigned long long owner) : QObject(&dialog), m_dialog(&dialog), m_owner(owner) {
    dialog.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_dialog && event->type() == QEvent::Hide && !event->spontaneous()) {
      // Only when the focus was the dialog's (or nobody's): a window the person chose
      // meanwhile keeps it.
      const unsigned long long active = ActiveNativeWindow();
      if (m_dialog->isActiveWindow() || active == 0 || active == m_dialog->internalWinId())
        static_cast<void>(ActivateNativeWindow(m_owner));
    }
    return false;
  }

 private:
  QPointer<QWidget> m_dialog;
  unsigned long long m_owner;
};

// Activates the window once the window manager has mapped it (seen by its MapNotify, which
// comes also when other windows cover it whole), then goes.
class ActivationOnMap final : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit ActivationOnMap(QWindow& window)
      : QObject(&window), m_window(static_cast<xcb_window_t>(window.winId())) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~ActivationOnMap() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (m_done || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
    if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window != m_window) return false;
    m_done = true;
    static_cast<void>(ActivateNativeWindow(m_window));
    return false;
  }

 private:
  xcb_window_t m_window;
  bool m_done = false;
};

// WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon position, icon mask,
// window group (ICCCM 4.1.2.4).
constexpr std::size_t kHintWords = 9;
constexpr std::uint32_t kInputHint = 1u << 0;
constexpr std::uint32_t kWindowGroupHint = 1u << 6;
constexpr std::size_t kGroupWord = 8;

std::vector<std::uint32_t> WmHints(xcb_connection_t* connection, xcb_window_t window) {
  std::vector<std::uint32_t> words;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintWords),
      nullptr);
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    words.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return words;
}

// Puts the dialog into the owner's window group: a window manager keeps a window that is
// transient for a whole group (the process's other modal dialogs, as Qt marks them) above
// every member of that group, which would bury the dialog under them.
void JoinOwnersGroup(xcb_connection_t* connection, xcb_window_t dialog, xcb_window_t owner) {
  const std::vector<std::uint32_t> ownerHints = WmHints(connection, owner);
  const xcb_window_t group = ownerHints.size() > kGroupWord && (ownerHints[0] & kWindowGroupHint)
                                 ? ownerHints[kGroupWord]
                                 : owner;
  std::vector<std::uint32_t> hints = WmHints(connection, dialog);
  if (hints.empty()) hints = {kInputHint, 1};
  hints.resize(kHintWords, 0);
  hints[0] |= kWindowGroupHint;
  hints[kGroupWord] = group;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, dialog, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
}

}  // namespace

bool ActivateNativeWindow(unsigned long long nativeWindow) {
  xcb_connection_t* connection = XcbConnection();
  if (!connection || !nativeWindow) return false;
  const xcb_atom_t atom = ActiveWindowAtom(connection);
  if (atom == XCB_ATOM_NONE) return false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(nativeWindow);
  message.type = atom;
  // A pager's request: the person's own choice of window, which focus-stealing rules let pass.
  message.data.data32[0] = 2;
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, Root(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  return true;
}

void ActivateWhenMapped(QWidget& dialog) {
  if (!XcbConnection() || dialog.property("qemActivateOnMap").isValid()) return;  // once
  dialog.setProperty("qemActivateOnMap", true);
  static_cast<void>(dialog.winId());
  if (QWindow* window = dialog.windowHandle()) new ActivationOnMap(*window);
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
  const auto own = static_cast<xcb_window_t>(dialog.winId());
  if (QWindow* window = dialog.windowHandle()) window->setTransientParent(foreign);
  JoinOwnersGroup(XcbConnection(), own, static_cast<xcb_window_t>(native));
  new OwnerFocus(dialog, native);
  dialog.setProperty("qemOwnerWindow", QVariant::fromValue(static_cast<qulonglong>(native)));
  return true;
}

}  // namespace platform::ui
