// CqemKernelWindow: the kernel's hidden main window and its one-second timer.
//
// Window class "qemSEMk_wclassVarentek Quillbox 2.8", title "Varentek Quillbox Manager",
// never shown. It lives on the thread that started the kernel, which must pump its messages
// (the kernel host's message loop). Every WM_TIMER takes one module event from the kernel's
// ring and hands it to the window as its message: events of reader n arrive as message
// 0x8000 + n with the event's wParam and lParam.
#pragma once

#include <atomic>

#include "platform/ui/ui_types.h"

class CqemKernelWindow {
 public:
  static constexpr const char* kClassName = "qemSEMk_wclassVarentek Quillbox 2.8";
  static constexpr const char* kTitle = "Varentek Quillbox Manager";
  static constexpr UINT_PTR kTimerId =
      0x8000;  // the message number of reader 0, ignored by the reader timers
  static constexpr UINT kTimerPeriod = 1000;

  CqemKernelWindow() noexcept = default;
  ~CqemKernelWindow() = default;
  CqemKernelWindow(const CqemKernelWindow&) = delete;
  CqemKernelWindow& operator=(const CqemKernelWindow&) = delete;

  // Registers the class, creates the window on the calling thread and starts the timer; true
  // when the window exists afterwards (also when it already did).
  bool Create() noexcept;
  // Destroys the window (its timer goes with it) and unregisters the class; on the creating
  // thread only.
  void Destroy() noexcept;
  HWND GetHandle() const noexcept { return m_hWnd; }

  // The busy mark of a kernel command: false when one already runs (the new one is dropped).
  bool BeginCommand() noexcept { return !m_bBusy.exchange(true); }
  void EndCommand() noexcept { m_bBusy = false; }

 private:
  HWND m_hWnd = nullptr;
  bool m_bClassRegistered = false;
  std::atomic<bool> m_bBusy{false};
};

// The window procedure of the kernel window. An exception in a handler gives 0.
LRESULT CqemKernelWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
