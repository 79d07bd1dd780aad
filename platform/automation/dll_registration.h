// Self-registration of a COM library: what regsvr32 does, as a call and as the program qemregsvr.
//
// The library is loaded as LoadLibraryA loads (a Windows name such as "qemJob.dll" maps to
// ours), its DllRegisterServer or DllUnregisterServer is called once, and the library is
// released again. The library's code runs in the calling process: qemregsvr exists so that a
// caller that must survive a faulty library (the set-up tool) runs it in a child instead.
#pragma once

#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// S_OK or what the export answered; CO_E_DLLNOTFOUND when the library (or a dependency) does
// not load, CO_E_ERRORINDLL when it lacks the export, E_INVALIDARG for an empty path.
QEM_PLATFORM_API HRESULT CallDllRegistration(const std::string& libraryPath,
                                             bool unregister) noexcept;

// regsvr32's exit codes, which qemregsvr answers.
inline constexpr int kRegsvrOk = 0;
inline constexpr int kRegsvrBadArguments = 1;
inline constexpr int kRegsvrLoadFailed = 3;
inline constexpr int kRegsvrNoEntryPoint = 4;
inline constexpr int kRegsvrCallFailed = 5;

// The exit code qemregsvr gives for a result of CallDllRegistration.
QEM_PLATFORM_API int RegsvrExitCode(HRESULT hr) noexcept;

}  // namespace platform
