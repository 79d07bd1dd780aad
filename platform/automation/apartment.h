// COM initialisation of a thread: CoInitialize(Ex) and CoUninitialize, counted per thread.
//
// A thread enters a single-threaded apartment (COINIT_APARTMENTTHREADED, and CoInitialize) or
// the process's multithreaded apartment (COINIT_MULTITHREADED). While any thread is in the
// multithreaded apartment, threads that never initialised count as members of it, as on
// Windows. CoCreateInstance, CoGetClassObject and CoRegisterClassObject on a thread outside
// any apartment answer CO_E_NOTINITIALIZED; the string, variant, array and GUID functions
// need no initialisation.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106)

// S_OK for the thread's first call, S_FALSE for each further one (each needs its own
// CoUninitialize). RPC_E_CHANGED_MODE when the thread is already in the other kind of
// apartment; E_INVALIDARG for a non-null reserved pointer or unknown flags.
QEM_PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) noexcept;
// CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED).
QEM_PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved) noexcept;

// Undoes one successful CoInitialize(Ex). The last one leaves the apartment, revokes the class
// objects registered in it and releases the objects it handed to other processes, whose calls
// then answer RPC_E_DISCONNECTED (for the multithreaded apartment: when its last thread leaves).
// A call without a matching initialisation does nothing.
QEM_PLATFORM_API void CoUninitialize() noexcept;
