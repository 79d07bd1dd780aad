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

// A date of the document information: year 1900 when the document gives none. The fields are
// universal time (offset 0).
struct ExpaDate {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int offsetMinutes;
};

// Texts of the document information (UTF-8), valid until the document closes; "" when absent.
QEM_PLATFORM_API const char* ExpaDocGetTitleA(DWORD document);
QEM_PLATFORM_API const char* ExpaDocGetAuthorA(DWORD document);
QEM_PLATFORM_API const char* ExpaDocGetSubjectA(DWORD document);
QEM_PLATFORM_API const char* ExpaDocGetKeywordsA(DWORD document);
// TRUE with the date filled; FALSE for an unknown token or without an open document.
QEM_PLATFORM_API BOOL ExpaDocGetCreationDate(DWORD document, ExpaDate* date);
QEM_PLATFORM_API BOOL ExpaDocGetModDate(DWORD document, ExpaDate* date);

// The font resources of the whole document, in the order pdffonts lists them: the first (0
// without fonts) and each following (0 after the last). Font tokens live until the document
// closes.
QEM_PLATFORM_API DWORD ExpaDocGetFirstFontResource(DWORD document);
QEM_PLATFORM_API DWORD ExpaDocGetNextFontResource(DWORD document);
QEM_PLATFORM_API const char* ExpaFontGetBaseName(DWORD font);
// The font's type as pdffonts names it ("Type 1", "TrueType", ...).
QEM_PLATFORM_API const char* ExpaFontGetType(DWORD font);
// The character set when the font names one; null otherwise.
QEM_PLATFORM_API const char* ExpaFontGetCharSet(DWORD font);
// Values of ExpaFontGetFontFileType: not embedded, or the kind of program embedded (/FontFile:
// Type 1, /FontFile2: TrueType, /FontFile3: compact or OpenType).
constexpr int kExpaFontNotEmbedded = 0;
constexpr int kExpaFontFile = 1;
constexpr int kExpaFontFile2 = 2;
constexpr int kExpaFontFile3 = 3;
QEM_PLATFORM_API int ExpaFontGetFontFileType(DWORD font);

// The images of the current page's content, in the order of their resource names: rewinds the
// walk (TRUE), then the next image (0 after the last). Image tokens live with the page's.
QEM_PLATFORM_API BOOL ExpaContentResetContent(DWORD content, int images);
QEM_PLATFORM_API DWORD ExpaContentGetNextImage(DWORD content);
QEM_PLATFORM_API int ExpaImageGetWidth(DWORD image);
QEM_PLATFORM_API int ExpaImageGetHeight(DWORD image);
QEM_PLATFORM_API int ExpaImageGetBitsPerComponent(DWORD image);
// The colour space as pdfimages -list names it ("rgb", "gray", "cmyk", "index", "icc", "-").
QEM_PLATFORM_API const char* ExpaImageGetColorSpace(DWORD image);
// The image's /Alternates: their number and each (0-based) as an image token.
QEM_PLATFORM_API int ExpaImageGetAlternateCount(DWORD image);
QEM_PLATFORM_API DWORD ExpaImageGetAlternate(DWORD image, int index);
// Stores the image as a file (option 0): a /DCTDecode image as its JPEG data, an 8-bit grey or
// RGB image as a binary PGM or PPM of its decoded samples. FALSE (nothing left at the path)
// for other images or when the file cannot be written.
QEM_PLATFORM_API BOOL ExpaImageStoreA(DWORD image, const char* path, int option);

// The font of a text fragment (its base name, "" when the kit names none) and its size in points.
QEM_PLATFORM_API const char* ExpaTextGetFontBaseName(DWORD text);
QEM_PLATFORM_API double ExpaTextGetFontSize(DWORD text);

// The annotations of the current page (/Annots), counted from 0: their number, each as a token,
// its /NM and /Subtype (without the slash; "" when absent) and its /Contents as UTF-16 units,
// terminated (empty when absent).
QEM_PLATFORM_API int ExpaPageGetAnnotationCount(DWORD page);
QEM_PLATFORM_API DWORD ExpaPageGetAnnotation(DWORD page, int index);
QEM_PLATFORM_API const char* ExpaAnnotationGetName(DWORD annotation);
QEM_PLATFORM_API const char* ExpaAnnotationGetSubtype(DWORD annotation);
QEM_PLATFORM_API const char16_t* ExpaAnnotationGetContentsW(DWORD annotation);

}  // extern "C"
