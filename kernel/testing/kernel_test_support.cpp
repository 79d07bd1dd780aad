// Shared helpers of the kernel tests.
#include "kernel/testing/kernel_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/ui/message.h"
#include "testing/pcsc/socket_stub.h"

namespace kernel_test {

// Supplies the VARIANTs, job objects and library bindings with which the kernel tests play the
// host's part. A test takes a real job from NewJob1, which registers the job server first, or a
// ScriptedJob that answers from an in-memory map, and AsJobVariant wraps either one for the
// exports. KernelLibrary reaches those exports by name. Server registrations are made once per
// process and stay in place for later tests.
VARIANT I4(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT I2(SHORT value) {
  VARIANT v;
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

// An out-parameter has to start initialised like this, because a callee such as
// ScriptedJob::GetData clears it before writing.
VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

VARIANT Text(const char16_t* text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

std::u16string TextOf(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  // The length comes from the BSTR itself and not from a terminator, so embedded null characters
  // survive.
  return std::u16string(v.bstrVal, SysStringLen(v.bstrVal));
}

void RegisterJobServer() {
  static std::once_flag once;
  // A failed ASSERT returns from the lambda only, which still counts as done: the failure is
  // recorded once and the registration is not tried again. The module handle is never freed, so
  // the server's code stays loaded for the objects it creates.
  std::call_once(once, [] {
    const HMODULE server = LoadLibraryA(QEM_JOBSERVER_PATH);
    ASSERT_TRUE(server) << QEM_JOBSERVER_PATH;
    const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
  });
}

void UseRecordingTray(const std::string& log) {
  static std::once_flag once;
  std::call_once(once, [] {
    const HMODULE server = LoadLibraryA((std::string(QEM_TEST_TRAY) + "/qemTrayO.so").c_str());
    ASSERT_TRUE(server) << QEM_TEST_TRAY;
    const auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
  });
  // Set outside the once block, so each call can direct the tray to another log.
  setenv("QEM_TRAY_LOG", log.c_str(), 1);
  setenv("QEM_KERNEL_PAUSE_MS", "0", 1);
}

void AnswerPcscSocket() { qem::testing::AnswerPcscSocket(); }

platform::ComPtr<IqemJob> NewJob1(LONG jobId) {
  RegisterJobServer();
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Quillbox.Job1", &clsid), S_OK);
  platform::ComPtr<IqemJob> job;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqemJob, job.PutVoid()),
            S_OK);
  // If creation failed, the failure is already recorded and the caller receives a null pointer.
  if (job && jobId) {
    LONG result = 0;
    EXPECT_EQ(job->SetJob(I4(jobId), 0, &result), S_OK);
    EXPECT_EQ(result, kOk);
  }
  return job;
}

// The VARIANT must not outlive the job or be passed to VariantClear, which would release a
// reference it does not own.
VARIANT AsJobVariant(IqemJob* job) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = job;
  return v;
}

HRESULT ScriptedJob::QueryInterface(REFIID riid, void** ppvObject) {
  // Only IqemJob is answered here; the base class handles the other interfaces. The cast selects
  // the IqemJob part of an object with two bases, and the reference added belongs to the caller.
  if (ppvObject && riid == IID_IqemJob) {
    *ppvObject = static_cast<IqemJob*>(this);
    AddRef();
    return S_OK;
  }
  return DispatchObject::QueryInterface(riid, ppvObject);
}

HRESULT ScriptedJob::SetJob(VARIANT, LONG, LONG* plResult) {
  *plResult = kOk;
  return S_OK;
}

HRESULT ScriptedJob::SetData(VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) {
  if (vDataId.vt != VT_I4 || vValue.vt != VT_I4) return E_INVALIDARG;
  // Ids are keyed as DWORD, so id 0x80001110, which arrives as the LONG -2147479280, finds the
  // same entry as a test that fills m_items directly.
  m_items[static_cast<DWORD>(vDataId.lVal)] = vValue.lVal;
  *plResult = kOk;
  return S_OK;
}

// The call itself succeeds; the refusal travels in the result parameter.
HRESULT ScriptedJob::DoJob(VARIANT, LONG, LONG* plResult) {
  *plResult = kNotSupported;
  return S_OK;
}

HRESULT ScriptedJob::GetData(VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {
  // Counted before the throw and the lookup, so failed and unknown reads show up in m_reads too.
  ++m_reads[static_cast<DWORD>(vDataId.lVal)];
  if (m_bThrowOnGetData) throw std::runtime_error("job object broken");
  VariantClear(pvValue);
  const auto it = m_items.find(static_cast<DWORD>(vDataId.lVal));
  // An unknown id leaves the caller's VARIANT empty and still returns S_OK, with the error in the
  // result.
  if (it == m_items.end()) {
    *plResult = kBadParameter;
    return S_OK;
  }
  *pvValue = I4(it->second);
  *plResult = kOk;
  return S_OK;
}

HRESULT ScriptedJob::CloseJob(LONG, LONG* plResult) {
  *plResult = kOk;
  return S_OK;
}

HRESULT ScriptedJob::ClearData(VARIANT, LONG, LONG* plResult) {
  m_items.clear();
  *plResult = kOk;
  return S_OK;
}

KernelLibrary::KernelLibrary(const std::string& path) : m_hModule(LoadLibraryA(path.c_str())) {
  if (!m_hModule) return;
  // Casts each address to the function pointer type of the member it fills; an export that is not
  // found leaves that member null.
  auto bind = [&](auto& entry, const char* name) {
    entry =
        reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(m_hModule, name));
  };
  bind(m_exports.Initialize, "sem_Initialize");
  bind(m_exports.SetJob, "sem_SetJob");
  bind(m_exports.SetData, "sem_SetData");
  bind(m_exports.DoJob, "sem_DoJob");
  bind(m_exports.GetData, "sem_GetData");
  bind(m_exports.CloseJob, "sem_CloseJob");
  bind(m_exports.Uninitialize, "sem_Uninitialize");
  // IsBound looks only at Uninitialize, so clearing it makes a library that lacks one of the other
  // exports count as unbound.
  if (!m_exports.Initialize || !m_exports.SetJob || !m_exports.SetData || !m_exports.DoJob ||
      !m_exports.GetData || !m_exports.CloseJob) {
    m_exports.Uninitialize = nullptr;
  }
}

KernelLibrary::~KernelLibrary() {
  if (m_hModule) FreeLibrary(m_hModule);
}

bool IsMapped(const std::string& path) {
  namespace fs = std::filesystem;
  // The maps file lists resolved paths, so links and dot segments are resolved first; the weak
  // form also accepts a file that no longer exists.
  const std::string canonical = fs::weakly_canonical(path).string();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The path is the last column of a line, hence the comparison of the line's end. The size
    // check keeps the subtraction from wrapping on shorter lines.
    if (line.size() >= canonical.size() &&
        line.compare(line.size() - canonical.size(), std::string::npos, canonical) == 0) {
      return true;
    }
  }
  return false;
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void ExitChild() {
  std::error_code ignored;
  // The error_code overload does not throw, so a failed removal cannot change the exit code.
  if (const char* root = std::getenv("QEM_TEST_TMP")) std::filesystem::remove_all(root, ignored);
  // _Exit does not flush stdio buffers, so the test's output would be lost without this.
  std::fflush(stdout);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace kernel_test
