// LoadStringA / LoadStringW: numbered texts of a language module loaded as a data file.
//
// A language module is a code-free file of numbered string tables (format: README.md), loaded
// with LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE). Code modules and the program
// carry no string tables here.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

// Copies text number uID into lpBuffer (cchBufferMax units, zero included) and returns the
// units copied without the zero; a longer text is cut to cchBufferMax - 1 units.
// cchBufferMax 0: lpBuffer receives a read-only pointer to the text (zero-terminated, valid until
// the module is freed) and the text's full length is returned.
// Returns 0 with:
//   ERROR_RESOURCE_NAME_NOT_FOUND  the module has no text of that number
//   ERROR_RESOURCE_TYPE_NOT_FOUND  the module holds no string tables (a code module, the program
//                                  (null), or a data file that is not a language module)
//   ERROR_BAD_FORMAT               a language module whose index or texts lie outside the file
//   ERROR_INVALID_HANDLE           an unknown or freed handle
//   ERROR_INVALID_PARAMETER        a null buffer or a negative size
QEM_PLATFORM_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                                 int cchBufferMax) noexcept;

// As LoadStringW, with the text in UTF-8 (the "ANSI" code page): at most cchBufferMax - 1 bytes,
// never cutting a character, plus the zero; returns the bytes copied. cchBufferMax 0 gives 0
// with ERROR_INVALID_PARAMETER (only the wide form hands out pointers).
QEM_PLATFORM_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer,
                                 int cchBufferMax) noexcept;
