// The PDF kit's page-image library Pdf2ImgAPI (staged as Pdf2ImgAPI.so), on poppler-qt6: an
// object opens a PDF with its password and renders one page at a time into an image file whose
// format follows its extension ("bmp", "png", "tif"). Objects are tokens of the handle table:
// an unknown token is refused (0 or FALSE). Nothing throws out of an entry.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

extern "C" {

// Start and end of a session; TRUE.
QEM_PLATFORM_API BOOL Pdf2ImgInitialize();
QEM_PLATFORM_API BOOL Pdf2ImgUnInitialize();

// A new object; 0 when none can be made. Destroying closes what it held.
QEM_PLATFORM_API DWORD Pdf2ImgCreateObject();
QEM_PLATFORM_API void Pdf2ImgDestroyObject(DWORD object);
// Opens the file with the password ("" or null for none): TRUE when it opened and is unlocked.
QEM_PLATFORM_API BOOL Pdf2ImgOpenA(DWORD object, const char* path, const char* password);
QEM_PLATFORM_API BOOL Pdf2ImgClose(DWORD object);
// Pages of the open document; 0 when none is open.
QEM_PLATFORM_API int Pdf2ImgGetPageCount(DWORD object);
// The file the next RenderPage writes; CloseImage forgets it.
QEM_PLATFORM_API BOOL Pdf2ImgCreateImageA(DWORD object, const char* imagePath);
QEM_PLATFORM_API BOOL Pdf2ImgCloseImage(DWORD object);
// Rotate mode 1 turns each page by its own /Rotate; 0 ignores it.
QEM_PLATFORM_API BOOL Pdf2ImgSetRotateMode(DWORD object, int mode);
// Rendering resolution in dots per inch (default 96, 10 to 1200).
QEM_PLATFORM_API BOOL Pdf2ImgSetResolution(DWORD object, int dpi);
// Renders page (from 1) into the image file: FALSE outside the document or when it cannot be
// written.
QEM_PLATFORM_API BOOL Pdf2ImgRenderPage(DWORD object, int page);

}  // extern "C"
