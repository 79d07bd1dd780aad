// The batch progress window's logic, the kernel's UI thread and its hidden main window.
#include "kernel/jobs/batch_signing.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "core/base/debug_log.h"
#include "core/base/guard.h"
#include "core/base/log.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/batch_list.h"
#include "platform/automation/apartment.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/contract/result_codes.h"

namespace {

// Signs a batch of files on a separate thread while a progress window handles messages on the
// caller's. DoModal passes Begin pointers into the dialog, Loop picks them up, and RunBatch signs
// file by file and posts the window its progress. The dialog must stay until the thread is idle,
// because the thread works on the dialog's own data. m_lock and m_wake order start, idle and quit;
// cancelling is a flag checked between files, so a signature under way is finished first. Prepare
// and SetFiles come before DoModal.
constexpr WPARAM kIdOk = 1, kIdCancel = 2;
// DoModal copies these from the batch job before the thread starts. A value that RunBatch is to
// pass on must be listed here, or its look-up finds nothing.
constexpr DWORD kBatchWide[] = {0xF0030005u, 0xF0030004u, 0xF0030003u, 0xF0030006u, 0x90000005u,
                                0x80006030u, 0x80006040u, 0x80000500u, 0x80000510u, 0x80000520u};
constexpr char kFrameClass[] = "CStapelMainWindow";
constexpr char kDialogClass[] = "qemBatchProgress";

// A directory counts as existing, and a path whose attributes cannot be read counts as absent.
bool Exists(const CqemString& path) {
  return GetFileAttributesA(path.GetText()) != static_cast<DWORD>(-1);
}

bool RegisterOnce(const char* name, WNDPROC procedure) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = name;
  // A second dialog finds the class name already taken, which is as good as registering it.
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

LRESULT FrameProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

// Appends the extension to the whole input name and picks the job id the name is stored under.
// Only the low 16 bits of format count, so 0x10001 acts as 1 and "a.txt" becomes "a.txt.p7s". An
// unknown format leaves name empty and id unchanged. OnCancel deletes by the name built here, so
// it must come out as it did for RunBatch.
bool CqemBatchOutputName(const CqemString& input, LONG format, CqemString& name, DWORD& id) {
  name.Free();
  const char* extension = nullptr;
  switch (format & 0xFFFF) {
    case 1: extension = ".p7s", id = QEMJOB_NP_SIGNATUREFILENAME; break;
    case 0: extension = ".p7m", id = QEMJOB_NP_OUTPUTFILENAME; break;
    case 0x101: extension = ".dss.xml", id = QEMJOB_NP_OUTPUTFILENAME; break;
    case 0x100: extension = ".dsm.xml", id = QEMJOB_NP_OUTPUTFILENAME; break;
    default: return false;
  }
  name.Assign(input);
  name.Append(extension);
  return true;
}

// ---- the UI thread

CqemUIThread* CqemUIThread::Get() {
  static std::mutex lock;
  static std::unique_ptr<CqemUIThread> thread;
  std::lock_guard guard(lock);
  if (!thread) {
    std::unique_ptr<CqemUIThread> made(new CqemUIThread());
    made->m_thread = std::make_unique<CqemThread>([t = made.get()](CqemThread& self) { return t->Loop(self); });
    // A failed start leaves the static pointer empty, so the next call tries again.
    if (made->m_thread->Start() != 0) return nullptr;
    // Wait until the thread has its main window and waits for work.
    made->WaitIdle();
    thread = std::move(made);
  }
  return thread.get();
}

CqemUIThread::CqemUIThread() = default;

CqemUIThread::~CqemUIThread() {
  if (m_thread) {
    // The quit mark is set under the lock the loop waits with, so the loop cannot miss it
    // between its stop check and its wait (a start signal alone could be taken as a batch).
    m_bCancel = true;
    {
      std::lock_guard lock(m_lock);
      m_bQuit = true;
    }
    m_wake.notify_all();
    m_thread->Stop(0);
  }
}

// The quit mark ends the wait too, so a waiter does not hang on a thread that is going away.
void CqemUIThread::WaitIdle() {
  std::unique_lock lock(m_lock);
  m_wake.wait(lock, [&] { return m_bIdle.load() || m_bQuit; });
}

bool CqemUIThread::Begin(const Work& work, std::map<DWORD, CqemString> values, LONG format,
                         bool hasFormat) {
  std::unique_lock lock(m_lock);
  // The work is the thread's until it is idle again: an earlier batch is waited for.
  m_wake.wait(lock, [&] { return m_bIdle.load() || m_bQuit; });
  if (m_bQuit) return false;
  m_work = work;
  m_values = std::move(values);
  m_lFormat = format;
  m_bHasFormat = hasFormat;
  // Cleared only after the wait above, so a cancelled batch that is still finishing does not start
  // going again.
  m_bCancel = false;
  // Cleared here and not in Loop, so that a WaitIdle straight after Begin waits for this batch
  // even if the thread has not woken yet.
  m_bIdle = false;
  m_bStart = true;
  m_wake.notify_all();
  return true;
}

DWORD CqemUIThread::Loop(CqemThread& thread) {
  static_cast<void>(CoInitialize(nullptr));
  if (RegisterOnce(kFrameClass, FrameProc))
    m_hMainWindow = CreateWindowExA(0, kFrameClass, kFrameClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                                    nullptr, nullptr);
  {
    std::lock_guard lock(m_lock);
    // Releases the WaitIdle in Get, by which time the attempt to create the main window is over.
    m_bIdle = true;
  }
  m_wake.notify_all();
  for (;;) {
    {
      std::unique_lock lock(m_lock);
      // The condition also catches a start or quit that was set before this wait began.
      m_wake.wait(lock, [&] { return m_bStart || m_bQuit; });
      if (m_bQuit || thread.IsStopRequested()) break;
      m_bStart = false;
    }
    // Read without the lock: Begin does not replace m_work while m_bIdle is false.
    const Work& w = m_work;
    HWND notify = nullptr;
    WPARAM answer = kIdCancel;
    if (w.signer && w.files && w.index && !w.container.IsEmpty() && w.result && w.window) {
      *w.result = 0;
      // Keeps this value if RunBatch throws, so the window hears of a failure.
      DWORD status = QEM_E_EXCEPTION;
      try {
        status = RunBatch();
      } catch (...) {
        qem::NoteCaught(__func__);
        char line[64];
        std::snprintf(line, sizeof line, "catch! Ergebnis: (0x%x)!", static_cast<unsigned>(status));
        CqemString logged;
        static_cast<void>(CqemDebugLog(logged, "Report", __LINE__, line));
      }
      *w.result = static_cast<LONG>(status);
      // A cancelled batch posts no end message, because the side that cancelled waits for idle and
      // closes the dialog itself.
      if (!m_bCancel) {
        notify = w.window;
        // Read as a signed number, an error such as 0xE100FFF0 is negative and gives the cancel
        // answer, as does 0.
        answer = static_cast<LONG>(status) >= 1 ? kIdOk : kIdCancel;
      }
    }
    // Forget the work and turn idle before the window hears the end: from then on it may go,
    // or hand over the next batch, while this thread touches neither.
    {
      std::lock_guard lock(m_lock);
      m_work = Work{};
      m_values.clear();
      m_lFormat = 0;
      m_bHasFormat = false;
      m_bIdle = true;
    }
    m_wake.notify_all();
    if (notify) PostMessageA(notify, WM_COMMAND, answer, 0);
  }
  m_bIdle = true;
  // Windows lets only the creating thread destroy a window, so this is done here.
  if (m_hMainWindow) DestroyWindow(m_hMainWindow);
  m_hMainWindow = nullptr;
  CoUninitialize();
  return 0;
}

// Signs from *w.index onwards and stops at the first failure, with the index still on the failing
// file. A cancelled run also returns QEM_S_OK; m_bCancel tells the two apart.
DWORD CqemUIThread::RunBatch() {
  const Work& w = m_work;
  const LONG total = static_cast<LONG>(w.files->size());
  // An empty batch value counts as missing, so it is not set on the file's job.
  auto value = [&](DWORD id) -> const CqemString* {
    const auto it = m_values.find(id);
    return it == m_values.end() || it->second.IsEmpty() ? nullptr : &it->second;
  };
  while (*w.index < total && !m_bCancel) {
    const CqemBatchFile& file = (*w.files)[static_cast<size_t>(*w.index)];
    // A new job for each file, so nothing stored in it during one signature reaches the next.
    CqemWrapIqemJob data;
    static_cast<void>(data.SetString(QEMJOB_NP_TOKEN_CONTAINER, w.container, 0));
    for (DWORD id : {0xF0030005u, 0xF0030004u, 0xF0030003u, 0xF0030006u, 0x90000005u})
      if (const CqemString* v = value(id)) static_cast<void>(data.SetString(id, *v, 0));
    // The file's own option wins over the batch's; with neither, the id stays unset.
    auto ownOrBatch = [&](DWORD id, const CqemString& own) {
      if (!own.IsEmpty()) static_cast<void>(data.SetString(id, own, 0));
      else if (const CqemString* v = value(id)) static_cast<void>(data.SetString(id, *v, 0));
    };
    ownOrBatch(0x80006030u, file.text[5]);
    ownOrBatch(0x80006040u, file.text[6]);
    static_cast<void>(data.SetNumber(QEMJOB_NP_SIGNATUREFORMAT, m_lFormat));
    static_cast<void>(data.SetNumber(QEMJOB_NP_WNDPARENT,
                                     static_cast<LONG>(reinterpret_cast<UINT_PTR>(w.window))));
    static_cast<void>(data.SetString(QEMJOB_NP_INPUTFILENAME, file.text[0], 0));
    static_cast<void>(data.SetString(QEMJOB_NP_DATADIGEST, file.text[1], 0));  // the job reads its digest there
    CqemString output;
    DWORD outputId = 0;
    const bool named = CqemBatchOutputName(file.text[0], m_lFormat, output, outputId);
    if (named) static_cast<void>(data.SetString(outputId, output, 0));
    ownOrBatch(0x80000500u, file.text[2]);
    ownOrBatch(0x80000510u, file.text[3]);
    ownOrBatch(0x80000520u, file.text[4]);
    // Must be checked before signing: only an output that appears during SignFile is marked as
    // written, and the marks decide what OnCancel deletes.
    const bool existed = named && Exists(output);
    const DWORD status = w.signer->SignFile(data);
    if (named && !existed && Exists(output) && w.written &&
        static_cast<size_t>(*w.index) < w.written->size())
      (*w.written)[static_cast<size_t>(*w.index)] = 1;
    // Comes after the marking, so an output left behind by a failed signature is marked too.
    if (!CqemSucceeded(status)) return status;
    ++*w.index;
    // The documents still to sign: with 5 files and the index just raised to 2, this is 3.
    CqemKernel().m_lDocumentsToSign = total - *w.index;
    // The index travels with the message: the window may take it only after later files.
    if (!m_bCancel) PostMessageA(w.window, WM_COMMAND, kQemBatchFileDone, *w.index);
  }
  return QEM_S_OK;
}

// ---- the progress window

CqemBatchProgressDlg::~CqemBatchProgressDlg() {
  if (m_hWnd) DestroyWindow(m_hWnd);
}

// Takes the container from the batch job or else from the certificate hook, whose choice is
// written back to the job. The members are set on success only, and DoModal refuses to run without
// them. The job is kept as a plain pointer and must outlive its use here.
DWORD CqemBatchProgressDlg::Prepare(CqemWrapIqemJob* batch) {
  if (!batch) return QEM_E_EXCEPTION;
  CqemString container;
  if (batch->GetString(QEMJOB_NP_TOKEN_CONTAINER, container) == QEM_S_OK && !container.IsEmpty()) {
    m_pBatch = batch;
    m_strContainer.Assign(container);
    return QEM_S_OK;
  }
  const CqemBatchCertificateChoice choose = CqemGetUiHooks().chooseBatchCertificate;
  if (!choose) return QEM_E_EXCEPTION;
  const DWORD chosen = choose(*batch, container);
  if (chosen == QEM_E_CANCELLED) return QEM_E_CANCELLED;
  if (chosen != QEM_S_OK || container.IsEmpty()) return QEM_E_EXCEPTION;
  static_cast<void>(batch->SetString(QEMJOB_NP_TOKEN_CONTAINER, container, 0));
  m_pBatch = batch;
  m_strContainer.Assign(container);
  return QEM_S_OK;
}

// Adds to the files already held. It must not run during a batch, since the thread reads m_files
// through a pointer.
void CqemBatchProgressDlg::SetFiles(const std::vector<CqemBatchFile>& files) {
  for (const CqemBatchFile& file : files) {
    CqemBatchFile copy;
    for (int i = 0; i < 7; ++i) copy.text[i].Assign(file.text[i]);
    m_files.push_back(std::move(copy));
  }
}

// Takes the zero-based index of the file now in work. With 3 files, index 1 shows as 2 of 3; the
// index 3 posted after the last file is out of range and ignored.
void CqemBatchProgressDlg::ShowFile(LONG index) {
  const LONG total = static_cast<LONG>(m_files.size());
  if (!m_pView || index < 0 || index >= total) return;
  m_pView->SetPosition(index + 1);
  std::string text = CqemKernelText(5431).GetText();
  auto put = [&](const char* mark, LONG n) {
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
  };
  put("%1", index + 1);
  put("%2", total);
  CqemString position;
  position.SetText(text.c_str());
  m_pView->SetPositionText(position);
  m_pView->SetFileName(CqemBatchShownName(m_files[static_cast<size_t>(index)].text[0]));
}

int CqemBatchProgressDlg::DoModal() {
  if (!m_pBatch || m_strContainer.IsEmpty()) return static_cast<int>(kIdCancel);
  // One mark for each file, made before the thread starts because RunBatch writes them through a
  // pointer.
  m_written.assign(m_files.size(), 0);
  m_lIndex = 0;
  m_lResult = 0;
  if (!RegisterOnce(kDialogClass, WindowProc)) return static_cast<int>(kIdCancel);
  m_hWnd = CreateWindowExA(0, kDialogClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
  if (!m_hWnd) return static_cast<int>(kIdCancel);
  // Messages sent while the window is being created arrive before this, so WindowProc finds no
  // object and leaves them to the default handler.
  SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (m_pView) {
    m_pView->SetWindow(m_hWnd);
    m_pView->SetFileNames(m_files);
    m_pView->SetRange(static_cast<LONG>(m_files.size()));
    m_pView->SetTitle(CqemKernelText(5434));
    m_pView->SetLabel(CqemKernelText(5417));
    m_pView->SetCancelText(CqemKernelText(102));
    m_pView->EnableCancel(true);
  }
  // The thread reports a file only once it is signed, so the first one is shown from here.
  ShowFile(0);
  CqemUIThread* thread = CqemUIThread::Get();
  bool begun = false;
  if (thread) {
    CqemUIThread::Work work;
    work.container.Assign(m_strContainer);
    work.index = &m_lIndex;
    work.files = &m_files;
    work.signer = m_pSigner;
    work.result = &m_lResult;
    work.window = m_hWnd;
    work.written = &m_written;
    std::map<DWORD, CqemString> values;
    for (DWORD id : kBatchWide) {
      CqemString v;
      if (m_pBatch->GetString(id, v) == QEM_S_OK) values[id].Assign(v);
    }
    LONG format = 0;
    const bool hasFormat = m_pBatch->GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format) == QEM_S_OK;
    begun = thread->Begin(work, std::move(values), format, hasFormat);
  }
  if (!begun) {
    m_lResult = static_cast<LONG>(QEM_E_CANCELLED);
    // Sets m_bDone, so the plain message loop below ends at once.
    End(static_cast<int>(kIdCancel));
  }
  // The plain loop takes over when there is no view or RunModal answers false.
  if (!m_pView || !m_pView->RunModal([this] { return m_bDone; })) {
    MSG msg;
    while (!m_bDone && GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // A loop ended by WM_QUIT: the thread must be done with this window's data before it goes.
  if (!m_bDone && thread) {
    thread->RequestCancel();
    thread->WaitIdle();
  }
  DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  return m_iAnswer;
}

void CqemBatchProgressDlg::End(int answer) {
  m_iAnswer = answer;
  m_bDone = true;
}

// Runs for a failed batch as well as for the user's cancel, since Loop posts kIdCancel for both 0
// and errors. The outputs of files signed before the failure are therefore deleted too.
void CqemBatchProgressDlg::OnCancel() {
  if (m_bDone) return;
  CqemUIThread* thread = CqemUIThread::Get();
  if (thread) {
    // The thread must be idle before the clean-up: until then it may still create an output and
    // write its mark.
    thread->RequestCancel();
    while (!thread->IsIdle()) Sleep(1000);
  }
  const LONG total = static_cast<LONG>(m_files.size());
  if (m_pView) {
    m_pView->EnableCancel(false);
    m_pView->SetPosition(total);
    m_pView->SetPositionText(CqemKernelText(5430));
    m_pView->SetLabel(CqemString());
    m_pView->SetFileName(CqemString());
  }
  LONG format = 0;
  if (m_pBatch) static_cast<void>(m_pBatch->GetNumber(QEMJOB_NP_SIGNATUREFORMAT, format));
  LONG counter = total;
  for (size_t i = 0; i < m_files.size(); ++i) {
    // Only what this batch wrote: an output that was there before stays.
    CqemString output;
    DWORD id = 0;
    if (i < m_written.size() && m_written[i] &&
        CqemBatchOutputName(m_files[i].text[0], format, output, id))
      DeleteFileA(output.GetText());
    // Spreads the countdown over m_dwCancelSpread milliseconds: 2000 with 4 files waits 500 for
    // each.
    Sleep(total ? m_dwCancelSpread / static_cast<DWORD>(total) : 0);
    if (counter > 0 && m_pView) m_pView->SetPosition(--counter);
  }
  // A negative result is a failure's own code and is kept; only 0 or more is replaced by the
  // cancel code.
  if (m_lResult >= 0) m_lResult = static_cast<LONG>(QEM_E_CANCELLED);
  End(static_cast<int>(kIdCancel));
}

LRESULT CqemBatchProgressDlg::WindowProc(HWND hWnd, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  auto* self = reinterpret_cast<CqemBatchProgressDlg*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  if (message == WM_COMMAND && self) {
    switch (LOWORD(wParam)) {
      case kQemBatchFileDone:
        // Uses the index carried by the message, as m_lIndex may have moved on in the thread by
        // now.
        self->ShowFile(static_cast<LONG>(lParam));
        return 0;
      case kIdOk:
        self->End(static_cast<int>(kIdOk));
        return 0;
      case kIdCancel:
        self->OnCancel();
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}
