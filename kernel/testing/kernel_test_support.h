// What the kernel tests share: VARIANT makers, the registered job server, scripted job objects,
// and the kernel library bound by name as a host binds it.
#pragma once

#include <map>
#include <string>

#include "core/base/result_codes.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/os/types.h"
#include "platform/suite/jobserver/job_interface.h"

namespace kernel_test {

// The named result codes as the LONG that the exports' result out-parameters carry.
constexpr LONG kOk = static_cast<LONG>(QEM_S_OK);
constexpr LONG kFailure = static_cast<LONG>(QEM_E_FAILURE);
constexpr LONG kNotSupported = static_cast<LONG>(QEM_E_NOT_SUPPORTED);
constexpr LONG kNotAllowed = static_cast<LONG>(QEM_E_NOT_INITIALIZED);
constexpr LONG kNullPointer = static_cast<LONG>(QEM_E_NULL_POINTER);
constexpr LONG kBadParameter = static_cast<LONG>(QEM_E_INVALID_PARAMETER);
constexpr LONG kBadHandle = static_cast<LONG>(QEM_E_BAD_HANDLE);
constexpr LONG kException = static_cast<LONG>(QEM_E_EXCEPTION);
constexpr LONG kUntouched = 0x5A5A5A5A;  // a result out-parameter nobody wrote
constexpr LONG kHostCall = 0x40000000;

VARIANT I4(LONG value);
VARIANT I2(SHORT value);
VARIANT Empty();
// A VT_BSTR the caller clears.
VARIANT Text(const char16_t* text);
std::u16string TextOf(const VARIANT& v);

// Registers qemJob1.so (QEM_JOBSERVER_PATH) through its own DllRegisterServer, once.
void RegisterJobServer();
// The recording tray as the kernel's tray server (Quillbox.TrayO registered once), logging to
// log, and the kernel's information pauses shortened to 0 ms.
void UseRecordingTray(const std::string& log);
// A listening socket in the test's folder as the PC/SC daemon's (PCSCLITE_CSOCK_NAME), so the
// start-up's smart-card service check finds the service running and does not wait for it.
void AnswerPcscSocket();
// A new Quillbox.Job1 object by ProgID; with a job id, SetJob has opened it.
platform::ComPtr<IqemJob> NewJob1(LONG jobId = 0);
// The job object as the VT_DISPATCH the kernel is given (no reference of its own).
VARIANT AsJobVariant(IqemJob* job);

// A job object whose items the test sets directly; GetData can be told to throw, as a broken
// job object of another component might.
class ScriptedJob final : public platform::DispatchObject, public IqemJob {
 public:
  ScriptedJob() : DispatchObject("Test.ScriptedJob") {}
  std::map<DWORD, LONG> m_items;
  bool m_bThrowOnGetData = false;
  // GetData calls per data id.
  std::map<DWORD, int> m_reads;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* p) override { return DispatchObject::GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override {
    return DispatchObject::GetTypeInfo(i, l, p);
  }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return DispatchObject::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                 UINT* u) override {
    return DispatchObject::Invoke(d, r, l, f, p, v, e, u);
  }
  HRESULT SetJob(VARIANT, LONG, LONG* plResult) override;
  HRESULT SetData(VARIANT vDataId, VARIANT vValue, LONG, LONG* plResult) override;
  HRESULT DoJob(VARIANT, LONG, LONG* plResult) override;
  HRESULT GetData(VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) override;
  HRESULT CloseJob(LONG, LONG* plResult) override;
  HRESULT ClearData(VARIANT, LONG, LONG* plResult) override;
};

// An automation object that does not answer IqemJob.
class PlainObject final : public platform::DispatchObject {
 public:
  PlainObject() : DispatchObject("Test.PlainObject") {}
};

// The seven exports of a kernel library, loaded with LoadLibraryA and bound with GetProcAddress.
struct KernelExports {
  DWORD (*Initialize)(LONG, LONG*) = nullptr;
  DWORD (*SetJob)(VARIANT, LONG, LONG*, LONG*) = nullptr;
  DWORD (*SetData)(LONG, VARIANT, VARIANT, LONG, LONG*) = nullptr;
  DWORD (*DoJob)(LONG, VARIANT, LONG, LONG*) = nullptr;
  DWORD (*GetData)(LONG, VARIANT, LONG, VARIANT*, LONG*) = nullptr;
  DWORD (*CloseJob)(LONG, LONG, LONG*) = nullptr;
  DWORD (*Uninitialize)(LONG, LONG) = nullptr;
};

class KernelLibrary {
 public:
  explicit KernelLibrary(const std::string& path);
  ~KernelLibrary();  // FreeLibrary
  KernelLibrary(const KernelLibrary&) = delete;
  KernelLibrary& operator=(const KernelLibrary&) = delete;

  bool IsBound() const noexcept { return m_hModule && m_exports.Uninitialize; }
  const KernelExports* operator->() const noexcept { return &m_exports; }

 private:
  HMODULE m_hModule = nullptr;
  KernelExports m_exports;
};

// Whether a file is mapped into this process (by /proc/self/maps and the file's own path).
bool IsMapped(const std::string& path);

// Takes the messages waiting for this thread (sent, posted, due timers) and dispatches them.
void PumpMessages();

// Ends a death test's child (a fresh run of this program under the threadsafe style, with its
// own temporary root): removes that root as the test main would, exits 1 when the case failed.
[[noreturn]] void ExitChild();

}  // namespace kernel_test
