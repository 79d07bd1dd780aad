// The registry entries of qemProxyHelper, as DllRegisterServer writes and DllUnregisterServer
// removes them (HKEY_CLASSES_ROOT).
//
// Written: both ProgIDs (class name, CLSID; the version-independent one with CurVer), the CLSID
// key (class name, ProgID, VersionIndependentProgID, Programmable, InprocServer32 = the library
// with ThreadingModel Apartment, TypeLib) and the type library's key (TypeLib\{LIBID}\1.0 with
// its help string, 0\win32 = the library, FLAGS, HELPDIR). No type library file exists here;
// the values are written for readers that look them up. Registering over another class (the
// platform's stand-in) takes its ProgIDs over.
#pragma once

#include "platform/os/types.h"

#include <string_view>

// S_OK, E_INVALIDARG for an empty path, or the registry's failure as an HRESULT.
[[nodiscard]] HRESULT CqemRegisterProxyHelper(std::string_view libraryPath) noexcept;
// Removes the CLSID and type library keys, and each ProgID that still names this class. Keys
// already absent are no failure.
[[nodiscard]] HRESULT CqemUnregisterProxyHelper() noexcept;
