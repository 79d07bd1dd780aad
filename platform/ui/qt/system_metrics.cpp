// Screen metrics from Qt's primary screen, fixed system colours, cursor and window rectangles.
#include "platform/ui/qt/system_metrics.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <string_view>

#include "platform/os/last_error.h"
#include "platform/ui/qt/shell_notify.h"
#include "platform/ui/window.h"

namespace {

QRect PrimaryScreen() {
  if (!qGuiApp) return {};
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

}  // namespace

int GetSystemMetrics(int nIndex) noexcept {
  switch (nIndex) {
    case SM_CXSCREEN:
      return PrimaryScreen().width();
    case SM_CYSCREEN:
      return PrimaryScreen().height();
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    default:
      return 0;
  }
}

DWORD GetSysColor(int nIndex) noexcept {
  switch (nIndex) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(51, 153, 255);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_GRADIENTACTIVECAPTION: return RGB(185, 209, 234);
    case COLOR_GRADIENTINACTIVECAPTION: return RGB(215, 228, 242);
    case COLOR_MENUHILIGHT: return RGB(51, 153, 255);
    case COLOR_MENUBAR: return RGB(240, 240, 240);
    default: return 0;
  }
}

BOOL GetCursorPos(LPPOINT lpPoint) noexcept {
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!qGuiApp) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  const QPoint point = QCursor::pos();
  *lpPoint = {point.x(), point.y()};
  return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) noexcept {
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  char name[32] = {};
  GetClassNameA(hWnd, name, sizeof name);
  if (std::string_view(name) == "Shell_TrayWnd") {
    *lpRect = platform::ui::TaskbarRect();
    return TRUE;
  }
  *lpRect = {0, 0, 0, 0};
  return TRUE;
}
