// The starter's window class, its procedure and the quit notifications.
#include "desktop/starter/starter_window.h"

#include "desktop/starter/starter_texts.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/window.h"

namespace qem::starter {

HWND CreateStarterWindow(HINSTANCE instance) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MainWndProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExA(&windowClass)) return nullptr;
  HWND window = CreateWindowExA(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                0, CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
  // Windows here are never drawn: the hidden window needs no SW_HIDE.
  return window;
}

void SendQuitNotifications() {
  if (HWND host = FindWindowA(kHostWindowClass, nullptr)) PostMessageA(host, WM_QUIT, 0, 0);
  if (HWND other = FindWindowA(kOtherGenerationWindowClass, nullptr))
    PostMessageA(other, WM_QUIT, 0, 0);
  if (HWND tray = FindWindowA(kTrayWindowClass, nullptr)) PostMessageA(tray, WM_ENDSESSION, 0, 0);
  PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(kQuitMessage), 0, 0);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RegisterWindowMessageA(kQuitMessage);
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kCommandAbout) {
        MessageBoxA(window, kWindowTitle, kWindowTitle, MB_OK | MB_ICONINFORMATION);
        return 1;
      }
      if (LOWORD(wParam) == kCommandExit) {
        DestroyWindow(window);
        return 1;
      }
      break;
    case WM_ENDSESSION:
      if (wParam == 1) SendQuitNotifications();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace qem::starter
