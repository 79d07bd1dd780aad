// Class objects and activation: CoCreateInstance and CoGetClassObject by CLSID, ProgID look-up,
// class objects registered by the process itself, and registration of servers.
//
// Activation asks, in order: class objects registered with CoRegisterClassObject; for
// CLSCTX_INPROC_SERVER, HKCR\CLSID\{clsid}\InprocServer32, whose default value is the path of a
// shared library exporting DllGetClassObject, loaded as LoadLibraryA loads (RTLD_NOW |
// RTLD_LOCAL; Windows names such as "qemJob1.dll" map to ours; a bare name is searched, the
// installation folder included; loaded once, never unloaded); then, for CLSCTX_LOCAL_SERVER
// when no InprocServer32 is registered (so CLSCTX_ALL and CLSCTX_SERVER fall back to it), a
// local server. Registered class objects are handed out directly to every apartment of the
// process.
//
// Local servers: when a process of the session (same user, same runtime folder) serves the
// class, the client connects to it. Otherwise the default value of
// HKCR\CLSID\{clsid}\LocalServer32 is a command line (program and arguments, split by Windows'
// rules, never given to a shell; the program is found as platform::SpawnProcess finds it); the
// program is started with "-Embedding" added, and the client waits, dispatching its messages in
// a single-threaded apartment, up to 30 s for it to register the class. A program that ends
// first, or does not register in time (it is then killed), gives CO_E_SERVER_EXEC_FAILURE. The
// class object, and every object that calls hand on, reaches the client as a proxy whose calls
// travel over a Unix socket: see local_server.h and proxy_interfaces.h. A server or client that
// ends gives the other side RPC_E_DISCONNECTED for calls in flight and later ones; calls
// themselves have no time limit.
#pragma once

#include <string_view>

#include "platform/automation/interfaces.h"
#include "platform/os/export.h"

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL \
  (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2

// The entry point an in-process server exports.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
using LPFNCANUNLOADNOW = HRESULT (*)();

// The class object of rclsid, as riid. CO_E_NOTINITIALIZED outside an apartment,
// REGDB_E_CLASSNOTREG when no registration serves the context, CO_E_DLLNOTFOUND when the
// registered library (or a dependency) does not exist, CO_E_ERRORINDLL when it is no library
// of this machine or lacks DllGetClassObject; otherwise what DllGetClassObject or QueryInterface answer
// (CLASS_E_CLASSNOTAVAILABLE, E_NOINTERFACE).
QEM_PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved,
                                          REFIID riid, LPVOID* ppv) noexcept;

// A new object: CoGetClassObject(IClassFactory), then CreateInstance. *ppv is null on failure.
QEM_PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                          REFIID riid, LPVOID* ppv) noexcept;

// Registers a class object of this process (AddRef'd) for CLSCTX_INPROC_SERVER and/or
// CLSCTX_LOCAL_SERVER requests; REGCLS_MULTIPLEUSE with CLSCTX_LOCAL_SERVER serves in-process
// requests too, a REGCLS_SINGLEUSE registration serves one local request (the next client
// starts another server). The newest registration of a CLSID wins. CLSCTX_LOCAL_SERVER offers
// the class to the other processes of the session; their requests run in the registering
// apartment (a single-threaded one must dispatch messages). Ends with CoRevokeClassObject or
// when the registering apartment ends. CO_E_NOTINITIALIZED outside an apartment, E_INVALIDARG
// for other flags, CO_E_OBJISREG when another running process already serves the class for
// CLSCTX_LOCAL_SERVER.
QEM_PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext,
                                               DWORD flags, LPDWORD lpdwRegister) noexcept;
// Releases the registration; CO_E_OBJNOTREG for an unknown cookie.
QEM_PLATFORM_API HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept;

// HKCR\<ProgID>\CLSID, else the ProgID named by HKCR\<ProgID>\CurVer. CO_E_CLASSSTRING when the
// ProgID is unknown, malformed (empty, holds '\') or its CLSID is not a braced GUID.
QEM_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) noexcept;
// HKCR\CLSID\{clsid}\ProgID in memory from CoTaskMemAlloc; REGDB_E_CLASSNOTREG when absent.
QEM_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) noexcept;

namespace platform {

// Writes HKCR\CLSID\{clsid} (description), its InprocServer32 (libraryPath) and ProgID, and
// HKCR\<progId> with its CLSID; an empty progId writes no ProgID keys. E_INVALIDARG for an
// empty library path or a malformed ProgID; the registry's failure otherwise.
QEM_PLATFORM_API HRESULT RegisterInprocServer(const CLSID& clsid, std::string_view progId,
                                              std::string_view libraryPath,
                                              std::string_view description) noexcept;

// As RegisterInprocServer, with LocalServer32 holding the command line that starts the server.
QEM_PLATFORM_API HRESULT RegisterLocalServer(const CLSID& clsid, std::string_view progId,
                                             std::string_view commandLine,
                                             std::string_view description) noexcept;

// Removes HKCR\CLSID\{clsid} and HKCR\<progId>; a ProgID that now names another CLSID is kept.
// Keys already absent are no failure.
QEM_PLATFORM_API HRESULT UnregisterServer(const CLSID& clsid, std::string_view progId) noexcept;

}  // namespace platform
