// Shell_NotifyIconA on QSystemTrayIcon, and the taskbar's pseudo window (found through X11).
#include "platform/ui/qt/shell_notify.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTextDocument>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

constexpr const char* kTaskbarClass = "Shell_TrayWnd";
// Windows keeps 127 bytes of the tip and its terminating zero.
constexpr std::size_t kTipBytes = 127;

struct TrayEntry {
  std::unique_ptr<QSystemTrayIcon> icon;
  UINT callbackMessage = 0;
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
      entry->icon->show();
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

// Root coordinates of the top-level X window under the point, or nothing.
bool TopLevelUnder(QPoint point, RECT& rect) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* connection = x11->connection();
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (!screens.rem) return false;
  const xcb_window_t root = screens.data->root;
  auto* translated = xcb_translate_coordinates_reply(
      connection,
      xcb_translate_coordinates(connection, root, root, static_cast<int16_t>(point.x()),
                                static_cast<int16_t>(point.y())),
      nullptr);
  if (!translated) return false;
  const xcb_window_t child = translated->child;
  std::free(translated);
  if (child == XCB_WINDOW_NONE) return false;
  auto* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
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
    if (visible) *visible = it->second->icon->isVisible();
  });
  return ran && found;
}

RECT NotifyIconRect(HWND window, UINT id) {
  RECT rect{};
  (void)RunOnGuiThread([&] {
    const auto it = State().icons.find({window, id});
    if (it == State().icons.end()) return;
    const QRect geometry = it->second->icon->geometry();
    if (geometry.isEmpty()) return;
    rect = {geometry.left(), geometry.top(), geometry.right() + 1, geometry.bottom() + 1};
  });
  return rect;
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
      const QRect geometry = entry->icon->geometry();
      if (geometry.isEmpty()) continue;
      if (TopLevelUnder(geometry.center(), rect)) return;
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
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
