// The kernel window: creation, the timer, and the routing of its messages to the handlers.
#include "kernel/frame/kernel_window.h"

#include "core/base/guard.h"
#include "kernel/base/event_ring.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/tray_client.h"
#include "kernel/cards/start_pass.h"
#include "kernel/cards/token_list.h"
#include "kernel/frame/kernel_exit.h"
#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"

namespace {

LRESULT Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CqemLog& log = CqemKernelLog();
  CqemKernelWindow& window = CqemKernelMainWindow();
  switch (message) {
    case WM_CREATE:
      log.WriteLine("WindowMessage: WM_CREATE");
      return 0;
    case WM_DESTROY:
      log.WriteLine("WindowMessage: WM_DESTROY");
      // The exit destroys the window itself; any other end of the window ends the loop.
      if (!window.IsBusy() && !window.IsDestroying()) {
        PostQuitMessage(0);
        return 0;
      }
      break;
    case WM_MOVE:
      PostMessageA(hWnd, WM_PAINT, 0, 0);
      break;
    case WM_QUERYENDSESSION:
      log.WriteLine("WindowMessage: WM_QUERYENDSESSION");
      static_cast<void>(CqemKernelExit(CqemKernel()));
      break;
    case WM_QUIT:
      log.WriteLine("WindowMessage: WM_QUIT");
      static_cast<void>(CqemKernelExit(CqemKernel()));
      return 0;
    case WM_ENDSESSION:
      log.WriteLine("WindowMessage: WM_ENDSESSION");
      break;
    case WM_COMMAND:
      if (CqemTrayClient* tray = CqemKernelTray()) tray->SetActiveWindow(hWnd);
      if (window.OnCommand(wParam)) break;
      return 0;
    case WM_TIMER:
      window.OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    default:
      break;
  }
  // Registered ids are never 0: a failed registration matches no message.
  if (message == CqemStartThreadsMessage() && message) {
    static_cast<void>(CqemKernelTokenList().StartWatching());
    return 0;
  }
  if (message == CqemStartPassMessage() && message) {
    CqemStartPassReportsHandled();
    return 0;
  }
  if (message == CqemStopThreadsMessage() && message) {
    CqemKernelTokenList().StopWatching();
    return 0;
  }
  if (message >= kQemReaderEventFirst && message <= kQemReaderEventLast) {
    if (window.OnReaderEvent(static_cast<LONG>(message - kQemReaderEventFirst), wParam,
                             lParam) == 0)
      return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

LRESULT CqemKernelWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return Dispatch(hWnd, message, wParam, lParam);
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}

bool CqemKernelWindow::Create() noexcept {
  if (m_hWnd) return true;
  if (!m_bClassRegistered) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CqemKernelWindowProc;
    windowClass.lpszMenuName = "MainMenu";
    windowClass.lpszClassName = kClassName;
    m_bClassRegistered = RegisterClassA(&windowClass) != 0;
    if (!m_bClassRegistered) return false;
  }
  m_hWnd = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
  if (!m_hWnd) return false;
  SetWindowTextA(m_hWnd, kTitle);
  if (!SetTimer(m_hWnd, kTimerId, kTimerPeriod, nullptr)) {
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    return false;
  }
  return true;
}

void CqemKernelWindow::Destroy() noexcept {
  m_bDestroying = true;
  if (m_hWnd && DestroyWindow(m_hWnd)) m_hWnd = nullptr;
  m_bDestroying = false;
  if (!m_hWnd && m_bClassRegistered && UnregisterClassA(kClassName, nullptr))
    m_bClassRegistered = false;
}
