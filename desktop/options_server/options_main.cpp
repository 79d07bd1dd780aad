// qemCFGo: the options object's local server; it ends 5 s after its last object is released,
// or after the start when no client came within 5 s.
#include "core/config/options_interface.h"
#include "desktop/options_server/options_object.h"
#include "desktop/server_support/idle_time.h"
#include "desktop/server_support/server_registration.h"
#include "desktop/server_support/server_switches.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/local_server.h"
#include "platform/automation/proxy_interfaces.h"
#include "platform/os/library.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/timer.h"

namespace {

constexpr UINT kIdleEndMs = 5000;

const qem::desktop::ServerRegistration kRegistration = {
    "{0DD9DD30-AF19-496B-85D1-670060C8BA3E}",
    qem::options::kProgId,
    "{AA8C48A5-8492-4BE7-B704-9DB175A2FB4A}",
    {0xAA8C48A5, 0x8492, 0x4BE7, {0xB7, 0x04, 0x9D, 0xB1, 0x75, 0xA2, 0xFB, 0x4A}},
    "qemCFGo 1.0 Typbibliothek",
    "{6AFCEE2F-3287-4C25-B326-46DC717AEB74}",
    "qemCFGo",
    "Quillbox Options ClassO",
    "Quillbox Options ClassO",
};

void EndLoop(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); }

// The last object went: the loop ends once 5 s pass (activations meanwhile start a new server).
void StartIdleEnd() { SetTimer(nullptr, 0, qem::desktop::ServerIdleMs(kIdleEndMs), &EndLoop); }

int Serve() {
  auto factory = platform::MakeComObject<platform::ClassFactory>([] {
    auto object = platform::MakeComObject<CqemOptions>();
    return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(object.Get()));
  });
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(CLSID_qemOptions, factory.Get(), CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie)))
    return 1;
  platform::SetLocalServerIdleHandler(&StartIdleEnd);
  // A start whose client never connects counts as a last client gone, as in the tray.
  platform::StartLocalServerGrace(kIdleEndMs);
  platform::RunMessageLoop();
  platform::SetLocalServerIdleHandler(nullptr);
  CoRevokeClassObject(cookie);
  Sleep(qem::desktop::ServerPauseMs(qem::desktop::kServerPauseStandardMs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  (void)platform::RegisterProxyInterface(IID_IqemOptions);
  int rc = 0;
  switch (qem::desktop::ScanServerSwitch(qem::desktop::JoinArguments(argc, argv))) {
    case qem::desktop::ServerSwitch::RegServer:
      if (FAILED(qem::desktop::RegisterServer(kRegistration,
                                              qem::desktop::RegistrationFailure::GoOn)))
        rc = 1;
      break;
    case qem::desktop::ServerSwitch::UnregServer:
      (void)qem::desktop::UnregisterServer(kRegistration);
      break;
    case qem::desktop::ServerSwitch::None:
      rc = Serve();
      break;
  }
  CoUninitialize();
  return rc;
}
