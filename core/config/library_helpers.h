// Thin wrappers over the library calls, and the temporary folder, as the core library uses them.
#pragma once

#include "platform/os/library.h"
#include "platform/os/types.h"

// The module handle of the library (LoadLibraryA: the name as Windows spells it, "x.dll" finds
// x.so), or null with the last error set.
HMODULE CqemLoadLibrary(const char* fileName) noexcept;

// The address of an export (decorated names map to their plain C names), or null.
FARPROC CqemGetProcAddress(HMODULE module, const char* name) noexcept;

// FreeLibrary's nonzero/zero result.
BOOL CqemFreeLibrary(HMODULE module) noexcept;

// The temporary folder, with its trailing separator, into buffer (size bytes, callers pass 260).
// 0x21000001, or the last-error status; a buffer too small gives ERROR_INSUFFICIENT_BUFFER's
// status and an empty buffer.
DWORD CqemGetTempPath(DWORD size, char* buffer) noexcept;
