// Batch signing ("Stapel"): the progress window CqemBatchProgressDlg, the kernel's UI thread
// CqemUIThread that signs one file after another through a signer, and its hidden main window
// CStapelMainWindow.
//
// The window runs on the calling job's thread with its own message loop; the UI thread (one
// per kernel, reused) posts WM_COMMAND 0x8100 after each file and IDOK or IDCANCEL at the end.
// Cancel stops after the current file and deletes the outputs this batch wrote; an output that
// existed before the batch is never deleted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/thread.h"
#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

class CqemWrapIqemJob;

// One file of a batch: input file name; value for 0x800010A0; values for 0x80000500,
// 0x80000510, 0x80000520; values for 0x80006030 and 0x80006040 (empty: the batch-wide value).
struct CqemBatchFile {
  CqemString text[7];
};

// Signs one file from the data the thread built (CqemFileJob::SignFile of the signing jobs).
class CqemBatchSigner {
 public:
  virtual ~CqemBatchSigner() = default;
  virtual DWORD SignFile(CqemWrapIqemJob& file) = 0;
};

// The display of the window; the window's logic is CqemBatchProgressDlg's.
class CqemBatchView {
 public:
  virtual ~CqemBatchView() = default;
  virtual void SetTitle(const CqemString& text) = 0;       // text 5434
  virtual void SetLabel(const CqemString& text) = 0;       // text 5417, cleared on cancel
  virtual void SetCancelText(const CqemString& text) = 0;  // text 102
  virtual void SetRange(LONG files) = 0;
  virtual void SetPosition(LONG position) = 0;
  virtual void SetPositionText(const CqemString& text) = 0;  // text 5431, 5430 on cancel
  virtual void SetFileName(const CqemString& text) = 0;
  virtual void EnableCancel(bool enable) = 0;
  // The window's platform handle, where the Cancel button posts WM_COMMAND IDCANCEL.
  virtual void SetWindow(HWND window) { static_cast<void>(window); }
  // The names of the batch's files (the window widens itself for the widest).
  virtual void SetFileNames(const std::vector<CqemBatchFile>& files) { static_cast<void>(files); }
  // Runs the window's modal loop until done() holds and answers true; false leaves the loop to
  // the platform queue (GetMessageA). A widget view runs its toolkit's loop, which drains the
  // platform queue too.
  virtual bool RunModal(const std::function<bool()>& done) {
    static_cast<void>(done);
    return false;
  }
};

// The output file of an input for a signature format (low 16 bits: 1 ".p7s" as 0x80001050;
// 0 ".p7m", 257 ".dss.xml", 256 ".dsm.xml" as 0x80001040): false for other formats.
bool CqemBatchOutputName(const CqemString& input, LONG format, CqemString& name, DWORD& id);

inline constexpr UINT kQemBatchFileDone = 0x8100;

class CqemUIThread {
 public:
  struct Work {
    CqemString container;
    LONG* index = nullptr;
    const std::vector<CqemBatchFile>* files = nullptr;
    CqemBatchSigner* signer = nullptr;
    LONG* result = nullptr;
    HWND window = nullptr;
    std::vector<BYTE>* written = nullptr;  // per file: its output was made by this batch
  };

  // The kernel's UI thread, started on first use; null when it cannot be started.
  static CqemUIThread* Get();
  ~CqemUIThread();

  // Hands over the work and the batch-wide values (ids 0xF0030005, 0xF0030004, 0xF0030003,
  // 0xF0030006, 0x90000005, 0x80006030, 0x80006040, 0x80000500, 0x80000510, 0x80000520) and
  // the format, clears the cancel flag and starts one batch. The thread is busy from here on;
  // while an earlier batch still runs, Begin waits for its end. False when the thread is
  // ending (nothing was handed over).
  bool Begin(const Work& work, std::map<DWORD, CqemString> values, LONG format, bool hasFormat);
  void RequestCancel() noexcept { m_bCancel = true; }
  bool IsCancelled() const noexcept { return m_bCancel; }
  // True while no batch is handed over: the thread touches no window's data then. It turns
  // true after the batch's last write and before its closing IDOK or IDCANCEL is posted.
  bool IsIdle() const noexcept { return m_bIdle; }
  void WaitIdle();
  // Signs from the current index to the end: 0x21000001, or the failing file's status.
  DWORD RunBatch();
  // The thread's hidden main window (CStapelMainWindow).
  HWND MainWindow() const noexcept { return m_hMainWindow; }

 private:
  CqemUIThread();
  DWORD Loop(CqemThread& thread);

  std::mutex m_lock;
  std::condition_variable m_wake;  // start, quit and idle changes
  bool m_bStart = false;  // the start event (auto-reset)
  bool m_bQuit = false;   // the kernel goes: the loop ends
  Work m_work;
  std::map<DWORD, CqemString> m_values;
  LONG m_lFormat = 0;
  bool m_bHasFormat = false;
  std::atomic<bool> m_bCancel{false};
  std::atomic<bool> m_bIdle{false};
  HWND m_hMainWindow = nullptr;
  std::unique_ptr<CqemThread> m_thread;
};

class CqemBatchProgressDlg {
 public:
  CqemBatchProgressDlg(CqemBatchSigner* signer, CqemBatchView* view) noexcept
      : m_pSigner(signer), m_pView(view) {}
  ~CqemBatchProgressDlg();

  // 0x21000001 with the key container kept; 0xE100FFF5 when the choice was cancelled,
  // 0xE100FFFF when no single certificate was chosen.
  DWORD Prepare(CqemWrapIqemJob* batch);
  void SetFiles(const std::vector<CqemBatchFile>& files);
  // Opens the window and runs its loop: IDOK when the batch ended well, IDCANCEL otherwise.
  int DoModal();
  // The Cancel button: as IDCANCEL from the thread.
  void OnCancel();
  HWND Window() const noexcept { return m_hWnd; }

  LONG m_lIndex = 0;
  LONG m_lResult = 0;
  std::vector<CqemBatchFile> m_files;
  std::vector<BYTE> m_written;
  // The time the cancel step spreads over the files' deletion, in ms (the window waits
  // 5000 / files per file).
  DWORD m_dwCancelSpread = 5000;

 private:
  static LRESULT WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  // File index + 1 of the batch (0x8100 carries the index the thread reached).
  void ShowFile(LONG index);
  void End(int answer);

  CqemBatchSigner* m_pSigner;
  CqemBatchView* m_pView;
  CqemWrapIqemJob* m_pBatch = nullptr;
  CqemString m_strContainer;
  HWND m_hWnd = nullptr;
  int m_iAnswer = 0;
  bool m_bDone = false;
};
