// Test fixture: the class Quillbox.Job, served by handing out the job server's class object of
// Quillbox.Job1, and counting how often the connector asked for it.
#include "platform/automation/class_registry.h"
#include "platform/automation/interfaces.h"
#include "platform/os/library.h"
#include "platform/suite/jobserver/job_interface.h"

namespace {

// {452F36D4-4865-474E-9239-C4BB557A3230}
constexpr CLSID kClsidJob = {
    0x452F36D4, 0x4865, 0x474E, {0x92, 0x39, 0xC4, 0xBB, 0x55, 0x7A, 0x32, 0x30}};

int g_requests = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,
                                                                             REFIID riid,
                                                                             LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != kClsidJob) return CLASS_E_CLASSNOTAVAILABLE;
  const HMODULE server = LoadLibraryA(QEM_JOBSERVER_PATH);
  const auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(
      GetProcAddress(server, "DllGetClassObject"));
  if (!get) return CLASS_E_CLASSNOTAVAILABLE;
  ++g_requests;
  return get(CLSID_QuillboxJob1, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) int FixtureClassRequests() { return g_requests; }
