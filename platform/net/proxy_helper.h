// The proxy auto-configuration helper object and the script road that forwards to it.
//
// Scripts get nothing but the twelve helper functions (isInNet, weekdayRange, timeRange,
// myIpAddress, dateRange, dnsResolve, dnsDomainLevels, localHostOrDomainIs, isResolvable,
// isPlainHostName, dnsDomainIs, shExpMatch); each forwards its arguments unchanged to the method
// of the same name of a helper object created by ProgID for that one evaluation.
//
// The suite's own helper class ships with the update check. Until it is installed, this layer
// has an in-process stand-in: the same twelve methods (a DispatchObject), served by the library
// qem_pac_helper.so (DllGetClassObject) and registered under the helper's ProgIDs with
// RegisterProxyHelperStandIn. An installed helper registers over it.
#pragma once

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/os/export.h"
#include "platform/os/types.h"

#include <string>
#include <string_view>

namespace platform {

// "QemProxyHelper.qemProxyHelper1.1" (and the version-independent "QemProxyHelper.qemProxyHelper1").
inline constexpr std::string_view kProxyHelperProgId = "QemProxyHelper.qemProxyHelper1.1";
inline constexpr std::string_view kProxyHelperCurrentProgId = "QemProxyHelper.qemProxyHelper1";

// {482673BF-9215-4FA9-BD28-E2E7AA480414}, the stand-in's class.
inline constexpr CLSID kProxyHelperStandInClsid = {
    0x482673bf, 0x9215, 0x4fa9, {0xbd, 0x28, 0xe2, 0xe7, 0xaa, 0x48, 0x04, 0x14}};

// A new stand-in object (methods with DISPIDs 1 to 12 in the order of the list above).
QEM_PLATFORM_API ComPtr<IDispatch> CreateProxyHelperStandIn();

// Registers the stand-in for both ProgIDs (CurVer leads the version-independent one to the
// versioned one), its InprocServer32 being InstallDir() + "qem_pac_helper.so". The registry's
// failure, or S_OK.
QEM_PLATFORM_API HRESULT RegisterProxyHelperStandIn() noexcept;
// Removes what RegisterProxyHelperStandIn wrote (ProgIDs that name another class stay).
QEM_PLATFORM_API HRESULT UnregisterProxyHelperStandIn() noexcept;

// Evaluates a proxy auto-configuration script and calls its FindProxyForURL(url, host).
//
// The evaluation runs in a process of its own (the staged program qempacrun): the script engine
// (duktape) has no time-out hook, so a script that never returns is ended from outside when
// timeLimitMs has passed; the process also keeps the script away from this process's memory.
// Besides the twelve functions the script sees only the language's own built-ins: no files,
// processes, network or objects of the host.
//
// true with the returned text; false with a reason in *error (optional) when the helper object
// cannot be created, the script does not compile, has no FindProxyForURL, throws, returns no
// text, uses more than 64 MB or does not finish in time. Never throws.
QEM_PLATFORM_API bool RunProxyScript(std::string_view script, std::string_view url,
                                     std::string_view host, std::string_view helperProgId,
                                     DWORD timeLimitMs, std::string& result,
                                     std::string* error = nullptr) noexcept;

}  // namespace platform
