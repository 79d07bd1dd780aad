// The PDF kit's security library PdfSecureAPI (staged as PdfSecureAPI.so): a kit object opens
// a PDF file with its password and keeps it open for the kit's later work. The callers bind it
// by name; its entries are plain C names (GetProcAddress maps the decorated ones to them).
//
// A kit object is a token of the handle table; an unknown token is refused (0, or nothing
// done). Nothing throws out of an entry.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

using PdfSecureCreateObjectFn = DWORD (*)();
using PdfSecureOpenAFn = BOOL (*)(DWORD object, const char* path, const char* password);
using PdfSecureCloseFn = BOOL (*)(DWORD object);
using PdfSecureDestroyObjectFn = void (*)(DWORD object);
using PdfSecureObjectCountFn = DWORD (*)();

extern "C" {

// A new kit object without a document; 0 when none can be made.
QEM_PLATFORM_API DWORD PdfSecureCreateObject();

// Opens the file with the password (user or owner password; "" or null for none) into the
// object, closing what it held. TRUE when the file was opened and the password fits; FALSE for
// an unknown object, a null path, a file that cannot be read or is no PDF, or a wrong password.
QEM_PLATFORM_API BOOL PdfSecureOpenA(DWORD object, const char* path, const char* password);

// Closes the object's document; the object stays. FALSE for an unknown object.
QEM_PLATFORM_API BOOL PdfSecureClose(DWORD object);

// Closes and releases the object; its token is unknown afterwards.
QEM_PLATFORM_API void PdfSecureDestroyObject(DWORD object);

// The number of live kit objects (for tests that check none is left behind).
QEM_PLATFORM_API DWORD PdfSecureObjectCount();

}  // extern "C"
