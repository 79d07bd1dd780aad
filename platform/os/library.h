// Shared libraries and plug-in modules with Windows' calls: load, look up, free, name and path.
//
// A module handle (HMODULE) is a token of the handle table that maps to the dlopen handle.
// Loading the same file again (by any name that reaches it) answers the same HMODULE and counts
// a reference; FreeLibrary drops one, and the last one unloads it. Libraries load with
// RTLD_NOW | RTLD_LOCAL: every module keeps its own exports (they all export GetData).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/os/export.h"
#include "platform/os/types.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif

// What GetProcAddress answers; callers cast it to the function type they expect. A function
// without parameters or result, so those casts stay free of -Wcast-function-type warnings.
using FARPROC = void (*)();

// One entry of a library's ordinal table. A library that is bound by ordinal exports, as a
// plain C symbol, `extern "C" const QemOrdinal qem_ordinals[] = {{1, "Open"}, ..., {0, nullptr}};`
// (marked with its export macro). GetProcAddress maps an ordinal through that table.
struct QemOrdinal {
  WORD ordinal;
  const char* name;
};

// "kernel32.dll" and "user32.dll" (LockWorkStation, session_lock.h) are system modules like this.
// "kernel32.dll" (any case, with or without ".dll", without a folder) is a system module with no
// file: LoadLibraryA and GetModuleHandleA always answer its one handle, GetProcAddress knows the
// platform functions callers bind from it by name (IsWow64Process), FreeLibrary keeps it loaded,
// and GetModuleFileNameA and platform::ModulePath() answer as for an unknown handle.

// Loads a library or module and counts a reference. The name goes through ModuleFile();
// a file name without any '.' gets ".so" (Windows appends ".dll"), a trailing '.' means
// "no extension". A name without a folder is searched in the folder of the running program,
// then in the SetDllDirectoryA folder, then in platform::InstallDir(), then on dlopen's own path.
// Errors: ERROR_MOD_NOT_FOUND (126) when no file is found or one of its dependencies is missing,
// ERROR_BAD_EXE_FORMAT (193) when the file found is not a shared object of this machine,
// ERROR_INVALID_PARAMETER for a null name.
QEM_PLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName) noexcept;

// As LoadLibraryA. hFile must be null. LOAD_LIBRARY_AS_DATAFILE finds and opens the file without
// mapping or running any of it (language modules are code-free files): the handle keeps the file
// open and is accepted only by FreeLibrary and by readers that ask platform::ModulePath() or
// platform::DataFileContents(); every such load answers a handle of its own. DONT_RESOLVE_DLL_REFERENCES is ignored (the library is
// loaded normally); LOAD_WITH_ALTERED_SEARCH_PATH is accepted (dependencies are found through the
// library's own run path, $ORIGIN, anyway).
QEM_PLATFORM_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) noexcept;

// The address of an export. lpProcName is a plain C name, an MSVC-decorated name or a stdcall
// decoration (both map to the plain name, see PlainProcName), or an ordinal (a value below
// 0x10000, MAKEINTRESOURCE) looked up in the library's qem_ordinals table. Only the library's own
// exports count, never those of its dependencies.
// Errors: ERROR_PROC_NOT_FOUND (127); ERROR_MOD_NOT_FOUND for an unknown or data-file handle.
QEM_PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) noexcept;

// Drops one reference; the last one unloads the library (or closes the data file) and retires the
// handle. The program's handle and libraries that were loaded by others stay loaded.
// Errors: ERROR_MOD_NOT_FOUND for an unknown handle.
QEM_PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule) noexcept;

// The handle of a library that is already loaded (by us, the dynamic linker or anyone), without
// counting a reference; null names the program. The name is mapped and searched as for
// LoadLibraryA. Errors: ERROR_MOD_NOT_FOUND when it is not loaded.
QEM_PLATFORM_API HMODULE GetModuleHandleA(LPCSTR lpModuleName) noexcept;

// GetModuleHandleA's answer in *phModule, found by name or, with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, by an address inside the library (lpModuleName is then
// that address; a library finds its own folder this way). Without
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the call counts a reference that FreeLibrary
// drops. FALSE with *phModule null: ERROR_MOD_NOT_FOUND, or ERROR_INVALID_PARAMETER for a null
// phModule or an unknown flag.
QEM_PLATFORM_API BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName,
                                         HMODULE* phModule) noexcept;

// The full path of a loaded library, or of the program (null handle, from /proc/self/exe).
// Returns the length copied without the terminating zero. A buffer too small gets the path cut to
// nSize - 1 characters plus the zero, and the call returns nSize with ERROR_INSUFFICIENT_BUFFER.
// Errors: ERROR_MOD_NOT_FOUND for an unknown or data-file handle.
QEM_PLATFORM_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) noexcept;

// Adds a folder to the search of bare names (after the program's folder); null or "" removes it.
QEM_PLATFORM_API BOOL SetDllDirectoryA(LPCSTR lpPathName) noexcept;

namespace platform {

// Our file name of a library or module the Windows way names it: '\' becomes '/', and a final
// ".dll" (any case) becomes ".so"; discovery patterns map the same way ("qem0*.dll" -> "qem0*.so").
// Other names, and the case of the rest, stay as they are.
QEM_PLATFORM_API std::string ModuleFile(std::string_view windowsName);

// Our file name of a program: '\' becomes '/', and a final ".exe" (any case) is dropped
// ("qemSEMx.exe" -> "qemSEMx", "qem*.exe" -> "qem*"). The 64-bit twin of a program that is
// one build here names that build ("KAVR64.exe" -> "KAVR").
QEM_PLATFORM_API std::string ProgramFile(std::string_view windowsName);

// The plain C name behind a decorated export name: "?initialize@@YGKPAX@Z" -> "initialize"
// (the name up to the first '@'), "_Name@12" / "@Name@12" / "Name@12" -> "Name". Plain names,
// and special C++ names such as "??0CFoo@@QAE@XZ", stay as they are.
QEM_PLATFORM_API std::string PlainProcName(std::string_view name);

// The file behind a module handle of either kind (code or data file), for the resource and version
// readers; empty for an unknown handle.
QEM_PLATFORM_API std::string ModulePath(HMODULE module);

// The file of the library or program that holds the address, without counting a reference (safe
// in a library's own static constructors); empty when no loaded file holds it.
QEM_PLATFORM_API std::string ModulePathOfAddress(const void* address);
// The same file by the name the loader holds (links in it not resolved): the folder a library
// was loaded from, where its companions lie beside it.
QEM_PLATFORM_API std::string LoadedNameOfAddress(const void* address);

// The bytes of a file loaded with LOAD_LIBRARY_AS_DATAFILE, read from the open file on the first
// request and kept until FreeLibrary retires the handle, so resource readers may point into them.
// Null for an unknown handle or a code module (no last error set), and null with the read's last
// error when the file cannot be read.
QEM_PLATFORM_API std::shared_ptr<const std::string> DataFileContents(HMODULE module);

}  // namespace platform
