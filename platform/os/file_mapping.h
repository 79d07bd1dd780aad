// File mappings backed by anonymous memory: shared with children by inheritance and, when named,
// with every process of the session.
//
// A mapping is a memfd. A named one is recorded in the session table (internal/session_table.h)
// like the named sync objects, in the same namespace; another process opens the same memory by
// name. An inheritable mapping handle (bInheritHandle in the security attributes) reaches a child
// started by CreateProcessA with bInheritHandles: the child passes the handle value it was told
// (on its command line, say) to MapViewOfFile, which finds the inherited descriptor there. A name
// lasts while some process holds a handle to the mapping; views keep their memory after the last
// handle closed, but not the name.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

// Makes a mapping of dwMaximumSizeHigh:Low bytes (zero-filled), or with a name that exists,
// answers a new handle to that one with ERROR_ALREADY_EXISTS (its size and protection stay).
// hFile must be INVALID_HANDLE_VALUE (memory, not a file; ERROR_NOT_SUPPORTED otherwise).
// flProtect: PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY, optionally with SEC_COMMIT.
// Errors: ERROR_INVALID_PARAMETER for a size of 0 or an unknown protection, ERROR_INVALID_HANDLE
// when an event, mutex or semaphore has the name, ERROR_FILENAME_EXCED_RANGE for a name over 260
// characters, ERROR_NOT_ENOUGH_MEMORY when the session table is full. Null on failure.
QEM_PLATFORM_API HANDLE CreateFileMappingA(HANDLE hFile,
                                           LPSECURITY_ATTRIBUTES lpFileMappingAttributes,
                                           DWORD flProtect, DWORD dwMaximumSizeHigh,
                                           DWORD dwMaximumSizeLow, LPCSTR lpName) noexcept;

// Opens a named mapping; dwDesiredAccess as for MapViewOfFile decides whether views may write.
// Errors: ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE when another kind of object has the name,
// ERROR_INVALID_PARAMETER for a null name.
QEM_PLATFORM_API HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                         LPCSTR lpName) noexcept;

// Maps dwNumberOfBytesToMap bytes (0: to the end) from the offset, which must be a multiple of the
// page size (ERROR_MAPPED_ALIGNMENT; Windows' 64 KiB granularity always is). FILE_MAP_READ reads,
// FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS also writes (ERROR_ACCESS_DENIED on a read-only mapping),
// FILE_MAP_COPY gives a private copy. A view outlives the handle; UnmapViewOfFile ends it.
// Errors: ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER for a range past the end.
QEM_PLATFORM_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                      DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                      SIZE_T dwNumberOfBytesToMap) noexcept;

// Ends a view by the address MapViewOfFile answered; ERROR_INVALID_ADDRESS for any other.
QEM_PLATFORM_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) noexcept;
