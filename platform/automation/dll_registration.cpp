// DllRegisterServer / DllUnregisterServer of one library, called once.
#include "platform/automation/dll_registration.h"

#include "platform/automation/internal/guard.h"
#include "platform/os/library.h"
#include "platform/os/win_errors.h"

namespace platform {

HRESULT CallDllRegistration(const std::string& libraryPath, bool unregister) noexcept {
  if (libraryPath.empty()) return E_INVALIDARG;
  return automation::Guard([&]() -> HRESULT {
    HMODULE library = LoadLibraryA(libraryPath.c_str());
    if (!library) return CO_E_DLLNOTFOUND;
    using Entry = HRESULT (*)();
    const auto entry = reinterpret_cast<Entry>(
        GetProcAddress(library, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    const HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    FreeLibrary(library);
    return hr;
  });
}

int RegsvrExitCode(HRESULT hr) noexcept {
  if (SUCCEEDED(hr)) return kRegsvrOk;
  if (hr == E_INVALIDARG) return kRegsvrBadArguments;
  if (hr == CO_E_DLLNOTFOUND) return kRegsvrLoadFailed;
  if (hr == CO_E_ERRORINDLL) return kRegsvrNoEntryPoint;
  return kRegsvrCallFailed;
}

}  // namespace platform
