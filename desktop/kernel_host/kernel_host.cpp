// The kernel host's steps: mutex, switches, kernel check, kernel load and start, serving, end.
#include "desktop/kernel_host/kernel_host.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/base/result_codes.h"
#include "desktop/kernel_host/host_messages.h"
#include "desktop/kernel_host/kernel_host_texts.h"
#include "desktop/kernel_host/semx_object.h"
#include "desktop/server_support/idle_time.h"
#include "desktop/server_support/server_language.h"
#include "desktop/server_support/server_switches.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/dll_registration.h"
#include "platform/automation/local_server.h"
#include "platform/automation/registry_script.h"
#include "platform/automation/variant.h"
#include "platform/contract/kernel_ids.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/suite/jobserver/job_proxies.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/window.h"
#include "platform/ui/window_procedure.h"

namespace {

using namespace qem::kernel_host;

constexpr DWORD kMutexWaitMs = 10000;
// {6BB10C34-370F-40BD-9008-745E70D794B6}
constexpr GUID kTypeLib = {0x6BB10C34, 0x370F, 0x40BD, {0x90, 0x08, 0x74, 0x5E, 0x70, 0xD7, 0x94, 0xB6}};

// Window constants the layer does not name: its windows have no frame to size or redraw.
constexpr UINT kNcCalcSize = 0x0083;     // WM_NCCALCSIZE
constexpr UINT kClassStyle = 0x0002 | 0x0001;  // CS_VREDRAW | CS_HREDRAW
constexpr DWORD kAppWindow = 0x00040000;  // WS_EX_APPWINDOW

using InitializeExport = DWORD (*)(LONG, LONG*);
using SetDataExport = DWORD (*)(LONG, VARIANT, VARIANT, LONG, LONG*);
using GetDataExport = DWORD (*)(LONG, VARIANT, LONG, VARIANT*, LONG*);
// The kernel's sem_Uninitialize ignores both of its arguments.
using UninitializeExport = DWORD (*)(LONG, LONG);

// The process-wide state the window procedure, the monitor and the loop share.
struct HostState {
  HMODULE kernel = nullptr;
  DWORD mainThread = 0;
  HANDLE endEvent = nullptr;
  std::atomic<bool> endNow{false};
  std::atomic<bool> monitorRunning{false};
  std::atomic<bool> uninitialised{false};
  std::atomic<bool> loopEnded{false};  // the pump took an end message before the loop ran
};

// A bound for an identification that never ends: the host then serves without the pass.
constexpr auto kStartPassLimit = std::chrono::seconds(30);

const HostMessages& Messages() {
  return qem::desktop::ThreadLocaleIsGerman() ? kGermanMessages : kEnglishMessages;
}

HostState& State() {
  static HostState state;
  return state;
}

std::string ProgramPath() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return length && length < sizeof path ? std::string(path, length) : std::string();
}

// The program's folder with its trailing separator.
std::string ProgramFolder() {
  const std::string path = ProgramPath();
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void ShowMessage(HWND owner, const char* text) {
  MessageBoxA(owner, text, kCaption, MB_OK | MB_TOPMOST);
}

void ShowLoadFailure(const std::string& path, const char* part) {
  char code[16];
  std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(CqemLastErrorStatus()));
  ShowMessage(nullptr, (std::string(Messages().loadFailed) + path + part + code).c_str());
}

void UninitialiseKernel() {
  HostState& state = State();
  if (state.uninitialised.exchange(true) || !state.kernel) return;
  if (const auto uninitialize =
          reinterpret_cast<UninitializeExport>(GetProcAddress(state.kernel, "sem_Uninitialize")))
    uninitialize(0, 0);
}

// The loop's end conditions, on every message the pump takes from the queue.
bool TakeMessage(const MSG& message) {
  switch (message.message) {
    case WM_QUIT:
    case WM_QUERYENDSESSION:  // posted, as the kernel does at its end
      UninitialiseKernel();
      State().loopEnded = true;
      return false;
    case WM_ENDSESSION:
      State().loopEnded = true;
      return false;
    default:
      return true;
  }
}

LRESULT HostWindowProc(HWND, UINT message, WPARAM, LPARAM) {
  HostState& state = State();
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      if (state.monitorRunning.load()) {
        state.endNow = true;
        SetEvent(state.endEvent);
      }
      return 1;  // log-off or shut-down may proceed
    case WM_ENDSESSION:
    case WM_QUIT:
    case kNcCalcSize:
      return 0;
    default:
      return 1;  // WM_NCCREATE and every other message
  }
}

// Waits for the end event; with the end-now flag set it posts WM_QUIT to the main thread.
void MonitorShutdown() {
  HostState& state = State();
  for (;;) {
    WaitForSingleObject(state.endEvent, INFINITE);
    if (state.endNow.load()) break;
  }
  state.monitorRunning = false;
  PostThreadMessageA(state.mainThread, WM_QUIT, 0, 0);
}

bool StartPassRunning(GetDataExport getData) {
  VARIANT key;
  key.vt = VT_I4;
  key.lVal = static_cast<LONG>(kQemStartPassData);
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const DWORD answered = getData(0, key, 0, &value, &result);
  const bool running = CqemHostAnswered(answered, result) && value.vt == VT_I4 && value.lVal == 1;
  VariantClear(&value);
  return running;
}

// The kernel's first identification pass runs in this thread's loop: the token modules' first
// reports, the tray calls of their handlers and the identifications' events. A job taken inside
// it (a handler's tray call dispatches incoming calls while it waits) would find a card of the
// pass still unknown and could not wait for it: the thread that would identify it is the one
// running the job. So the host offers its class only once the pass has ended; the client that
// started it waits, the start having been announced.
void WaitForStartPass(GetDataExport getData) {
  const auto limit = std::chrono::steady_clock::now() + kStartPassLimit;
  while (!State().loopEnded.load() && StartPassRunning(getData) &&
         std::chrono::steady_clock::now() < limit)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // the kernel's timer wakes it
}

}  // namespace

CqemSEMx::CqemSEMx() { (void)CoInitialize(nullptr); }

CqemSEMx::~CqemSEMx() {
  if (m_hMutex) {
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
  }
  CoUninitialize();
}

void CqemSEMx::Run(const std::string& commandLine) {
  // 1. One instance at a time through the start-up.
  m_hMutex = CreateMutexA(nullptr, FALSE, kMutexName);
  if (!m_hMutex) ExitProcess(QEM_E_EXCEPTION);
  switch (WaitForSingleObject(m_hMutex, kMutexWaitMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // a host that died in its start-up: the mutex is ours now
      break;
    default:
      ShowMessage(nullptr, Messages().blocked);
      End(QEM_E_EXCEPTION);
  }
  // 2. COM came up in the constructor; the proxies of the job interfaces are needed by every
  // job that arrives with a job object.
  State().mainThread = GetCurrentThreadId();
  (void)platform::jobs::RegisterJobInterfaces();

  // 3. to 5.
  const qem::desktop::ServerSwitch serverSwitch = qem::desktop::ScanServerSwitch(commandLine);
  if (serverSwitch == qem::desktop::ServerSwitch::RegServer) Register();
  if (serverSwitch == qem::desktop::ServerSwitch::UnregServer) Unregister();

  // 6. A kernel already runs in another host.
  if (const HWND kernelWindow = FindWindowA(kKernelWindowClass, nullptr)) {
    ShowMessage(kernelWindow, Messages().running);
    End(0);
  }
  if (serverSwitch != qem::desktop::ServerSwitch::None) End(0);
  (void)Serve();
  End(0);
}

namespace {


platform::ScriptReplacements ScriptTable() {
  return {
      {"QEMREG_CLSIDL", kClassText},       {"QEMREG_PROGIDL", kProgId},
      {"QEMREG_TYPELIBL", kTypeLibText},   {"QEMREG_APPIDL", kAppIdText},
      {"QEMREG_APPNAMEL", kAppName},       {"QEMREG_APPNAMEEXEL", platform::ProgramFile("qemSEMx.exe")},
      {"QEMREG_NAME", kClassName},
  };
}

}  // namespace

void CqemSEMx::Register() {
  const platform::ScriptReplacements table = ScriptTable();
  if (FAILED(platform::RunRegistryScript(kApplicationScript, table, true))) return;
  if (FAILED(platform::RunRegistryScript(kClassScript, table, true))) return;
  if (FAILED(platform::RegisterTypeLibKey(kTypeLib, 1, 0, kTypeLibDescription, ProgramPath())))
    return;
  // The job server beside the program; a failure leaves it unregistered and is only traced.
  (void)platform::CallDllRegistration(ProgramFolder() + "qemJob.dll", false);
}

void CqemSEMx::Unregister() {
  const platform::ScriptReplacements table = ScriptTable();
  (void)platform::RunRegistryScript(kApplicationScript, table, false);
  (void)platform::RunRegistryScript(kClassScript, table, false);
  (void)platform::UnregisterTypeLibKey(kTypeLib, 1, 0);
}

bool CqemSEMx::Serve() {
  HostState& state = State();
  // 7. SetProcessShutdownParameters(0x64, SHUTDOWN_NORETRY): the session end here has no
  // shutdown order among processes, so there is nothing to ask for.

  // The kernel's start may ask the user for a PIN: the client that started this host waits
  // for it rather than end it while a person answers.
  (void)platform::AnnounceLocalServerStarting(CLSID_qemSEMx);

  // 8. The kernel beside the program, kept for the life of the process.
  const std::string kernelPath = ProgramFolder() + "qemSEMk.dll";
  state.kernel = LoadLibraryA(kernelPath.c_str());
  if (!state.kernel) {
    ShowLoadFailure(kernelPath, ", 0x");
    return false;
  }
  CqemSetHostKernel(state.kernel);

  // 9. The hidden window the kernel finds the host by; a failure is ignored.
  WNDCLASSA windowClass{};
  windowClass.style = kClassStyle;
  windowClass.lpfnWndProc = &HostWindowProc;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  (void)CreateWindowExA(kAppWindow, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 0,
                        0, nullptr, nullptr, nullptr, nullptr);

  // 10. The window procedure as a token: a 64-bit address does not fit the item's 32 bits.
  const auto setData = reinterpret_cast<SetDataExport>(GetProcAddress(state.kernel, "sem_SetData"));
  if (!setData) {
    ShowLoadFailure(kernelPath, "(SetData), 0x");
    return false;
  }
  VARIANT key;
  key.vt = VT_I4;
  key.lVal = QEMJOB_NP_HOST_NOTIFY;
  VARIANT value;
  value.vt = VT_UI4;
  value.ulVal = platform::WindowProcedureToken(&HostWindowProc);
  LONG result = 0;
  (void)setData(0, key, value, 0, &result);

  // 11.
  const auto initialize =
      reinterpret_cast<InitializeExport>(GetProcAddress(state.kernel, "sem_Initialize"));
  if (!initialize) {
    ShowLoadFailure(kernelPath, "(Initialize), 0x");
    return false;
  }
  result = 0;
  const DWORD initialized = initialize(0, &result);
  if (!CqemHostAnswered(initialized, result)) return false;
  platform::ui::SetQtPumpFilter(&TakeMessage);
  if (const auto getData =
          reinterpret_cast<GetDataExport>(GetProcAddress(state.kernel, "sem_GetData")))
    WaitForStartPass(getData);

  // 12. Monitor, class object, mutex released, loop.
  state.endEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  state.monitorRunning = state.endEvent != nullptr;
  std::thread monitor;
  if (state.monitorRunning) monitor = std::thread(&MonitorShutdown);

  auto factory = platform::MakeComObject<platform::ClassFactory>([] {
    auto object = platform::MakeComObject<CqemSEMxObject>();
    return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(object.Get()));
  });
  DWORD cookie = 0;
  // An end taken while the pass ran has uninitialised the kernel: nothing is offered then.
  const HRESULT registered =
      state.loopEnded.load() ? E_ABORT
                             : CoRegisterClassObject(CLSID_qemSEMx, factory.Get(),
                                                     CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  ReleaseMutex(m_hMutex);
  CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  if (SUCCEEDED(registered)) {
    QCoreApplication::exec();
    CoRevokeClassObject(cookie);
  }
  platform::ui::SetQtPumpFilter(nullptr);
  // The monitor is woken for its end if the loop ended without it.
  if (monitor.joinable()) {
    state.endNow = true;
    SetEvent(state.endEvent);
    monitor.join();
  }
  Sleep(qem::desktop::ServerPauseMs(qem::desktop::kServerPauseStandardMs));
  return true;
}

void CqemSEMx::End(UINT exitCode) {
  // 13. No library is freed and no further clean-up runs.
  if (m_hMutex) {
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
  CoUninitialize();
  ExitProcess(exitCode);
}
