// The kernel window: creation, the timer, and the drain of the module event ring.
#include "kernel/kernel_window.h"

#include <cstdio>

#include "kernel/event_ring.h"
#include "kernel/kernel.h"
#include "kernel/kernel_ids.h"
#include "kernel/kernel_statics.h"
#include "kernel/token_list.h"
#include "platform/os/last_error.h"
#include "platform/ui/message.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"

namespace {

// A module event is a reader event; any other code is dropped, so that a module's report can
// never pose as a message that ends or destroys the kernel.
void HandleModuleEvent(HWND hWnd, const CqemEventRing::Event& event) {
  if (event.dwCode >= kQemReaderEventFirst && event.dwCode <= kQemReaderEventLast) {
    SendMessageA(hWnd, event.dwCode, static_cast<WPARAM>(event.lWParam),
                 static_cast<LPARAM>(event.dwLParam));
    return;
  }
  char line[80];
  std::snprintf(line, sizeof line, "Module event 0x%08X is no reader event, dropped",
                static_cast<unsigned>(event.dwCode));
  CqemKernelLog().WriteLine(line);
}

LRESULT Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CqemKernelLog().WriteLine("WindowMessage: WM_CREATE");
      return 0;
    case WM_DESTROY:
      CqemKernelLog().WriteLine("WindowMessage: WM_DESTROY");
      return 0;
    case WM_TIMER: {
      CqemEventRing::Event event;
      if (CqemKernel().m_events.Pop(event) == QEM_S_OK) HandleModuleEvent(hWnd, event);
      // The readers' own timers come with the reader list.
      return 0;
    }
    default:
      break;
  }
  // Registered ids are never 0: a failed registration matches no message.
  if (message == CqemStartThreadsMessage() && message) {
    static_cast<void>(CqemKernelTokenList().StartWatching());
    return 0;
  }
  if (message == CqemStopThreadsMessage() && message) {
    CqemKernelTokenList().StopWatching();
    return 0;
  }
  if (message >= kQemReaderEventFirst && message <= kQemReaderEventLast) {
    // Reader and card events are handled with the reader list; until then they are taken.
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

LRESULT CqemKernelWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return Dispatch(hWnd, message, wParam, lParam);
  } catch (...) {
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
  if (m_hWnd && DestroyWindow(m_hWnd)) m_hWnd = nullptr;
  if (!m_hWnd && m_bClassRegistered && UnregisterClassA(kClassName, nullptr))
    m_bClassRegistered = false;
}
