// The PDF kit's extract library PDFParser (staged as PDFParser.so): a document object opens a
// PDF and walks the text fragments of each page with their positions. The callers bind it by
// name. Documents, pages, contents and texts are tokens of the handle table: an unknown token
// is refused (0, null or FALSE); a page's tokens live until the document turns to another
// page or closes. Nothing throws out of an entry.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

extern "C" {

// Start and end of a session; TRUE.
QEM_PLATFORM_API BOOL ExpaInitialize();
QEM_PLATFORM_API BOOL ExpaUnInitialize();

// A new document object; 0 when none can be made.
QEM_PLATFORM_API DWORD ExpaDocCreateObject();
// Closes and releases the object and every token of its pages.
QEM_PLATFORM_API void ExpaDocDestroyObject(DWORD document);
// Opens the file (or the bytes) with the password ("" or null for none), closing what the
// object held: TRUE when it opened.
QEM_PLATFORM_API BOOL ExpaDocOpenA(DWORD document, const char* path, const char* password);
QEM_PLATFORM_API BOOL ExpaDocOpenMemA(DWORD document, const void* data, DWORD length, const char* password);
QEM_PLATFORM_API BOOL ExpaDocClose(DWORD document);
// The PDF version of the open document (0 when none is open).
QEM_PLATFORM_API int ExpaDocGetMajorVersion(DWORD document);
QEM_PLATFORM_API int ExpaDocGetMinorVersion(DWORD document);
QEM_PLATFORM_API int ExpaDocGetPageCount(DWORD document);
// Turns to the page (counted from 1): FALSE outside the document.
QEM_PLATFORM_API BOOL ExpaDocSetPageNo(DWORD document, int page);
// The current page; its content; the content's next text fragment (0 after the last).
QEM_PLATFORM_API DWORD ExpaDocGetPage(DWORD document);
QEM_PLATFORM_API DWORD ExpaPageGetContent(DWORD page);
QEM_PLATFORM_API DWORD ExpaContentGetNextText(DWORD content);
// The fragment's text as UTF-16 units (not terminated beyond its length) and its length.
QEM_PLATFORM_API int ExpaTextGetStringLength(DWORD text);
QEM_PLATFORM_API const char16_t* ExpaTextGetUnicodeString(DWORD text);
// The fragment's box in the page's user space (origin bottom left, points): left, bottom,
// right, top.
QEM_PLATFORM_API const float* ExpaTextGetPosition(DWORD text);

}  // extern "C"
