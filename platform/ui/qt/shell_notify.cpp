// Shell_NotifyIconA on QSystemTrayIcon, and the taskbar's pseudo window (found through X11).
#include "platform/ui/qt/shell_notify.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QTextDocument>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/fault.h"
#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/platform_features.h"
#include "platform/ui/qt/system_metrics.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

constexpr const char* kTaskbarClass = "Shell_TrayWnd";
// Windows keeps 127 bytes of the tip and its terminating zero.
constexpr std::size_t kTipBytes = 127;

struct TrayEntry {
  std::unique_ptr<QSystemTrayIcon> icon;
  UINT callbackMessage = 0;
  QPointer<QWidget> docked;  // Qt's embedded icon window, once found
  std::string balloonTitle;  // the last NIF_INFO balloon, for tests
  std::string balloonText;
  bool shown = false;  // added and not hidden, also where no notification area can appear
};

// Touched on the GUI thread only.
struct TrayState {
  std::map<std::pair<HWND, UINT>, std::shared_ptr<TrayEntry>> icons;
  HWND taskbar = nullptr;
};

TrayState& State() {
  static TrayState state;
  return state;
}

// The tip as Windows keeps it: at most 127 bytes, cut before a UTF-8 character that would not
// fit whole.
std::string CutTip(const CHAR* tip) {
  std::size_t length = strnlen(tip, sizeof(NOTIFYICONDATAA::szTip));
  if (length > kTipBytes) {
    length = kTipBytes;
    while (length > 0 && (static_cast<unsigned char>(tip[length]) & 0xC0) == 0x80) --length;
  }
  return std::string(tip, length);
}

// Qt renders a tool tip that looks like HTML (images, links); a reader's name must stay text.
QString PlainTip(const std::string& tip) {
  const QString text = QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size()));
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

void Apply(TrayEntry& entry, const NOTIFYICONDATAA& data, const std::string& tip) {
  if (data.uFlags & NIF_MESSAGE) entry.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) entry.icon->setIcon(IconImage(data.hIcon));
  if (data.uFlags & NIF_TIP) entry.icon->setToolTip(PlainTip(tip));
  if (data.uFlags & NIF_INFO) {
    entry.balloonTitle.assign(data.szInfoTitle, strnlen(data.szInfoTitle, sizeof data.szInfoTitle));
    entry.balloonText.assign(data.szInfo, strnlen(data.szInfo, sizeof data.szInfo));
    entry.icon->showMessage(QString::fromStdString(entry.balloonTitle),
                            QString::fromStdString(entry.balloonText), QSystemTrayIcon::NoIcon,
                            data.uTimeout ? static_cast<int>(data.uTimeout) : 10000);
  }
}

BOOL Notify(DWORD message, const NOTIFYICONDATAA& data, const std::string& tip) {
  TrayState& state = State();
  const auto key = std::make_pair(data.hWnd, data.uID);
  const auto found = state.icons.find(key);
  switch (message) {
    case NIM_ADD: {
      if (found != state.icons.end()) break;
      auto entry = std::make_shared<TrayEntry>();
      entry->icon = std::make_unique<QSystemTrayIcon>();
      std::weak_ptr<TrayEntry> weak = entry;
      const HWND window = data.hWnd;
      const UINT id = data.uID;
      QObject::connect(entry->icon.get(), &QSystemTrayIcon::activated,
                       [weak, window, id](QSystemTrayIcon::ActivationReason reason) {
                         const auto alive = weak.lock();
                         if (!alive || !alive->callbackMessage) return;
                         if (reason == QSystemTrayIcon::Trigger)
                           PostMessageA(window, alive->callbackMessage, id, WM_LBUTTONDOWN);
                         else if (reason == QSystemTrayIcon::Context)
                           PostMessageA(window, alive->callbackMessage, id, WM_RBUTTONDOWN);
                       });
      Apply(*entry, data, tip);
      entry->shown = true;
      // Qt would watch for a notification area that the platform cannot have (and warn).
      if (PlatformCanHaveTray()) entry->icon->show();
      state.icons.emplace(key, std::move(entry));
      return TRUE;
    }
    case NIM_MODIFY:
      if (found == state.icons.end()) break;
      Apply(*found->second, data, tip);
      return TRUE;
    case NIM_DELETE:
      if (found == state.icons.end()) break;
      found->second->icon->hide();
      state.icons.erase(found);
      return TRUE;
    default:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  return screens.rem ? screens.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// Qt's window for the icon, which the tray host has reparented: Qt itself no longer knows where
// it is. Found once by giving the icon a tip no other icon has and looking for Qt's window
// (object name "QSystemTrayIconSys") that shows it.
QWidget* DockedWindow(TrayEntry& entry) {
  if (entry.docked && entry.docked->isVisible()) return entry.docked;
  entry.docked = nullptr;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  const QString saved = entry.icon->toolTip();
  const QString probe =
      QStringLiteral("qem-tray-probe-%1").arg(reinterpret_cast<quintptr>(&entry), 0, 16);
  entry.icon->setToolTip(probe);
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->toolTip() == probe &&
        widget->isVisible()) {
      entry.docked = widget;
      break;
    }
  }
  entry.icon->setToolTip(saved);
  return entry.docked;
}

// The icon's rectangle on the root window; false when it is not docked (or not on X11).
bool DockedRect(TrayEntry& entry, RECT& rect) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return false;
  QWidget* window = DockedWindow(entry);
  if (!window) return false;
  const xcb_window_t root = RootWindow(connection);
  auto* translated = xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window->winId()), root, 0, 0),
      nullptr);
  if (!translated) return false;
  const int x = translated->dst_x;
  const int y = translated->dst_y;
  std::free(translated);
  // Not reparented yet: Qt's own window still sits at the root's origin, outside any panel.
  if (x == window->x() && y == window->y() && x == 0 && y == 0) return false;
  rect = {x, y, x + window->width(), y + window->height()};
  return true;
}

// Root coordinates of the top-level X window (a child of the root) under the point.
bool TopLevelUnder(int px, int py, RECT& rect) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return false;
  const xcb_window_t root = RootWindow(connection);
  auto* translated = xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, root, root, static_cast<int16_t>(px),
                                static_cast<int16_t>(py)),
      nullptr);
  if (!translated) return false;
  const xcb_window_t child = translated->child;
  std::free(translated);
  if (child == XCB_WINDOW_NONE) return false;
  auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
  if (!geometry) return false;
  rect = {geometry->x, geometry->y, geometry->x + geometry->width, geometry->y + geometry->height};
  std::free(geometry);
  return true;
}

}  // namespace

bool NotifyIconState(HWND window, UINT id, std::string* tip, bool* visible) {
  bool found = false;
  const bool ran = RunOnGuiThread([&] {
    const auto it = State().icons.find({window, id});
    if (it == State().icons.end()) return;
    found = true;
    if (tip) *tip = it->second->icon->toolTip().toStdString();
    if (visible) *visible = it->second->shown;
  });
  return ran && found;
}

bool NotifyIconBalloon(HWND window, UINT id, std::string* title, std::string* text) {
  bool found = false;
  const bool ran = RunOnGuiThread([&] {
    const auto it = State().icons.find({window, id});
    if (it == State().icons.end()) return;
    found = true;
    if (title) *title = it->second->balloonTitle;
    if (text) *text = it->second->balloonText;
  });
  return ran && found;
}

RECT NotifyIconRect(HWND window, UINT id) {
  RECT rect{};
  (void)RunOnGuiThread([&] {
    const auto it = State().icons.find({window, id});
    if (it == State().icons.end()) return;
    if (!DockedRect(*it->second, rect)) rect = {};
  });
  return rect;
}

void FlushDisplay() noexcept {
  if (!qGuiApp) return;
  if (xcb_connection_t* connection = X11Connection()) xcb_flush(connection);
}

HWND TaskbarWindow() {
  HWND window = nullptr;
  (void)RunOnGuiThread([&] {
    TrayState& state = State();
    if (state.taskbar && IsWindow(state.taskbar)) {
      window = state.taskbar;
      return;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = TaskbarProc;
    wc.lpszClassName = kTaskbarClass;
    RegisterClassA(&wc);  // a second call finds the class registered
    state.taskbar = CreateWindowExA(0, kTaskbarClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    nullptr, nullptr);
    window = state.taskbar;
  });
  return window;
}

RECT TaskbarRect() {
  RECT rect{0, 0, 8, 8};
  (void)RunOnGuiThread([&] {
    for (const auto& [key, entry] : State().icons) {
      RECT icon{};
      if (!DockedRect(*entry, icon)) continue;
      if (TopLevelUnder((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2, rect)) return;
    }
  });
  return rect;
}

}  // namespace platform::ui

BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) noexcept {
  if (!lpData || (lpData->cbSize != kNotifyIconDataSize && lpData->cbSize != sizeof(NOTIFYICONDATAA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    const NOTIFYICONDATAA data = *lpData;
    const std::string tip = platform::ui::CutTip(data.szTip);
    BOOL result = FALSE;
    DWORD error = ERROR_SUCCESS;
    if (!platform::ui::RunOnGuiThread([&] {
          result = platform::ui::Notify(dwMessage, data, tip);
          if (!result) error = GetLastError();
        })) {
      return FALSE;
    }
    if (!result) SetLastError(error);
    return result;
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
