// CqemKernelWindow: the kernel's hidden main window and its one-second timer.
//
// Window class "qemSEMk_wclassVarentek Quillbox 2.8", title "Varentek Quillbox Manager",
// never shown. It lives on the thread that started the kernel, which must pump its messages
// (the kernel host's message loop). Every WM_TIMER takes one module event from the kernel's
// ring and hands it to the window as its message: events of reader n arrive as message
// 0x8000 + n with the event's wParam and lParam. The window's handlers: the commands of the
// tray's menus (OnCommand), the reader and card events (OnReaderEvent) and the readers' 2-second
// timers (OnTimer); all run on the window's thread.
#pragma once

#include <atomic>
#include <deque>

#include "core/base/byte_string.h"
#include "kernel/base/kernel_ids.h"

#include "platform/ui/ui_types.h"

class CqemKernelWindow {
 public:
  static constexpr const char* kClassName = kQemKernelWindowClass;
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
  bool IsBusy() const noexcept { return m_bBusy.load(); }
  // While Destroy runs: its WM_DESTROY does not end the thread's message loop.
  bool IsDestroying() const noexcept { return m_bDestroying; }

  // A WM_COMMAND's wParam: false when it was handled here, true for commands of others. A
  // command arriving while another runs is dropped; while the kernel stops, only the exit and
  // the about box are carried out, the rest show text 847.
  bool OnCommand(WPARAM wParam);
  // Event code of reader index: 0 handled (also for an index without a token entry), 1 unknown.
  LRESULT OnReaderEvent(LONG index, WPARAM wParam, LPARAM code);
  // A WM_TIMER: one module event from the ring, then the PIN time limits of the reader whose
  // timer this is (0x8000 + index).
  void OnTimer(UINT_PTR timerId);

  // Display state of reader index 0 to 19 (0 no card, bit 1 being identified, 5 identified);
  // 0 for other indices.
  DWORD DisplayState(LONG index) const noexcept;

 private:
  struct ReaderEvent {
    LONG index;
    WPARAM wParam;
    LPARAM code;
  };
  LRESULT HandleReaderEvent(LONG index, WPARAM wParam, LPARAM code);
  void SetDisplayState(LONG index, DWORD state) noexcept;
  void ExportCertificates(LONG index);
  void ShowHelp();

  DWORD m_dwDisplayStates[20] = {};
  bool m_bDestroying = false;
  HWND m_hWnd = nullptr;
  bool m_bClassRegistered = false;
  std::atomic<bool> m_bBusy{false};
  int m_nReaderEventDepth = 0;                 // reader event handlers running on this thread
  std::deque<ReaderEvent> m_deferredEvents;  // arrived while one ran, in order
};

// The kernel's main window, one of the kernel's static objects (kernel/base/kernel_statics.h;
// frame_parts.cpp builds it into the holder).
CqemKernelWindow& CqemKernelMainWindow();

// The window procedure of the kernel window. An exception in a handler gives 0.
LRESULT CqemKernelWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The pause of the tray's information texts (start-up, identified and unknown cards): 3000 ms,
// or the milliseconds the environment variable QEM_KERNEL_PAUSE_MS gives (tests: 0).
DWORD CqemKernelPauseMs() noexcept;
// Starts the program of the command line (split by the command-line rules, never through a
// shell) after bringing the kernel window to the front through the tray. Failures are ignored.
void CqemRunProgram(const char* commandLine) noexcept;
// user32's LockWorkStation: 0x21000001; the last-error status when locking failed; 0 when the
// module or its export is missing.
DWORD CqemLockWorkStation() noexcept;
// Enters the stopping state and, when a tray exists, shows the alert with text 5082.
class CqemSEM;
void CqemKernelStopNotice(CqemSEM& sem) noexcept;
class CqemCardEntry;
// qemRegCert's 0xF0020005 with the card entry's token: true when it answered 0x21000001.
bool CqemAddressBookRegistration(const CqemCardEntry& card) noexcept;
