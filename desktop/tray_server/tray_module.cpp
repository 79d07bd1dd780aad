// CqemTrayExeModule: registration, the class object, the loop and the shutdown monitor.
#include <QCoreApplication>

#include <atomic>
#include <thread>

#include "desktop/server_support/idle_time.h"
#include "desktop/server_support/server_registration.h"
#include "desktop/server_support/server_switches.h"
#include "desktop/tray_server/tray_server.h"
#include "kernel/base/tray_proxy.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/local_server.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/message_pump.h"

namespace {

constexpr char kQuitMessage[] = "Quillbox WM_QUIT Message";

// The ProgIDs' value lacks the class entry's trailing "O".
const qem::desktop::ServerRegistration kRegistration = {
    "{78633191-EC19-404f-B009-AAF6A6BB5DE3}",
    kQuillboxTrayOProgId,
    "{CB4BFB42-B6E2-4c85-9D42-7AD6188E6F71}",
    {0xCB4BFB42, 0xB6E2, 0x4C85, {0x9D, 0x42, 0x7A, 0xD6, 0x18, 0x8E, 0x6F, 0x71}},
    "qemTray 1.0 Typbibliothek",
    "{BB40E1F5-1880-429b-BAB9-A8963480C629}",
    "qemTray",
    "qemTraySvr ClassO",
    "qemTraySvr Class",
};

// What the monitor and the loop share.
struct ModuleState {
  DWORD mainThread = 0;
  HANDLE shutdown = nullptr;
  HANDLE breakEvent = nullptr;
  // This process's own: the named events are the session's, so while several trays run
  // another tray's monitor may take the signal meant for this one.
  HANDLE idle = nullptr;
  std::atomic<bool> activity{false};
  // The class object's registration; 0 before it and once withdrawn.
  std::atomic<DWORD> cookie{0};
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

// The last client went: the grace time starts (the class keeps serving meanwhile).
void OnIdle() {
  ModuleState& state = State();
  state.activity = true;
  if (state.idle) SetEvent(state.idle);
  if (state.shutdown) SetEvent(state.shutdown);
}

// The shutdown event or this tray's own idle signal, within ms; true when one came.
bool Signalled(const ModuleState& state, DWORD ms) {
  const HANDLE events[] = {state.shutdown, state.idle};
  return WaitForMultipleObjects(2, events, FALSE, ms) < WAIT_OBJECT_0 + 2;
}

void MonitorShutdown() {
  ModuleState& state = State();
  const DWORD grace = qem::desktop::ServerIdleMs(kTrayGraceMs);
  for (;;) {
    static_cast<void>(Signalled(state, INFINITE));
    do {
      state.activity = false;
    } while (Signalled(state, grace));
    if (!state.activity && platform::LocalServerLockCount() == 0) break;
    if (WaitForSingleObject(state.breakEvent, 0) == WAIT_OBJECT_0) {
      SetEvent(state.breakEvent);  // for the end of the run
      break;
    }
  }
  PostThreadMessageA(state.mainThread, WM_QUIT, 0, 0);
}

// Only the session's end reaches the kernel window: the loop's other messages (COM calls, icon
// notifications) are this process's own.
bool TakeMessage(const MSG& message) {
  if (message.message == WM_QUERYENDSESSION || message.message == WM_ENDSESSION)
    if (const HWND kernel = CqemTrayServer::KernelWindow())
      PostMessageA(kernel, message.message, message.wParam, message.lParam);
  return true;
}

int Serve() {
  ModuleState& state = State();
  state.mainThread = GetCurrentThreadId();
  static_cast<void>(qem::tray::RegisterTrayInterface());

  state.shutdown = CreateEventA(nullptr, FALSE, FALSE, "MonitorShutdown");
  state.breakEvent = CreateEventA(nullptr, FALSE, FALSE, "MonitorBreakEvent");
  state.idle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread monitor;
  if (state.shutdown && state.breakEvent && state.idle) {
    ResetEvent(state.shutdown);
    ResetEvent(state.breakEvent);
    monitor = std::thread(&MonitorShutdown);
    monitor.detach();
  }
  platform::SetLocalServerServesWhenIdle(true);
  platform::SetLocalServerIdleHandler(&OnIdle);

  auto factory = platform::MakeComObject<platform::ClassFactory>([] {
    auto object = platform::MakeComObject<CqemTrayServer>();
    return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(object.Get()));
  });
  DWORD cookie = 0;
  const HRESULT registered = CoRegisterClassObject(CLSID_QuillboxTrayO, factory.Get(),
                                                   CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  state.cookie = cookie;
  static_cast<void>(RegisterWindowMessageA(kQuitMessage));
  if (FAILED(registered)) return 1;
  // The start counts as a last client gone when none holds an object after the standard time:
  // a server whose activating client was killed before it came ends as well, and the next
  // kernel host's activation finds a living server or starts one, never a forgotten one.
  platform::StartLocalServerGrace(kTrayGraceMs);
  platform::ui::SetQtPumpFilter(&TakeMessage);
  QCoreApplication::exec();
  platform::ui::SetQtPumpFilter(nullptr);
  CqemTrayExeModule::WithdrawClass();
  Sleep(qem::desktop::ServerPauseMs(qem::desktop::kServerPauseStandardMs));
  if (state.breakEvent && WaitForSingleObject(state.breakEvent, 0) == WAIT_OBJECT_0 &&
      platform::LocalServerLockCount() > 0) {
    CloseHandle(state.breakEvent);
    ExitProcess(1);
  }
  return 0;
}

}  // namespace

void CqemTrayExeModule::WithdrawClass() noexcept {
  // Once: the object's stop and its release both come here, and so does the loop's end.
  if (const DWORD cookie = State().cookie.exchange(0))
    static_cast<void>(CoRevokeClassObject(cookie));
}

int CqemTrayExeModule::Run(const std::string& commandLine) {
  switch (qem::desktop::ScanServerSwitch(commandLine)) {
    case qem::desktop::ServerSwitch::RegServer:
      return SUCCEEDED(qem::desktop::RegisterServer(kRegistration,
                                                    qem::desktop::RegistrationFailure::Stop))
                 ? 0
                 : 1;
    case qem::desktop::ServerSwitch::UnregServer:
      return SUCCEEDED(qem::desktop::UnregisterServer(kRegistration)) ? 0 : 1;
    case qem::desktop::ServerSwitch::None:
      break;
  }
  return Serve();
}
