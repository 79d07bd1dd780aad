// The PDF kit's viewer interface in Pdf2ImgAPI, on poppler-qt6: a viewer object owns a child
// widget of the given parent that shows one page of a PDF at a time (fit to the page, fit to the
// width, or a zoom), turned by a rotation, and that in the marking cursor mode lets the user drag
// a rectangle whose corners it hands to a callback. Objects are tokens of the handle table; an
// unknown token is refused. Everything runs on the user-interface thread; nothing throws out.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

class QWidget;

extern "C" {

// Fit modes.
inline constexpr int kPdfViewerFitNone = 0;   // the zoom of PdfViewerSetZoom
inline constexpr int kPdfViewerFitPage = 1;
inline constexpr int kPdfViewerFitWidth = 2;
// Cursor modes: 0 browses, 2 marks a rectangle.
inline constexpr int kPdfViewerCursorBrowse = 0;
inline constexpr int kPdfViewerCursorMarkRect = 2;

// Called when a rectangle was dragged in the marking mode: its corners in the widget's pixels,
// left and top first.
typedef void (*PdfViewerMarkRectFn)(DWORD viewer, float x1, float y1, float x2, float y2, void* context);

QEM_PLATFORM_API BOOL PdfViewerInitialize();
QEM_PLATFORM_API BOOL PdfViewerUnInitialize();
// A new viewer whose widget is a visible child of parent; 0 without a parent. Destroying deletes
// the widget.
QEM_PLATFORM_API DWORD PdfViewerCreateObjectA(QWidget* parent);
QEM_PLATFORM_API void PdfViewerDestroyObject(DWORD viewer);
QEM_PLATFORM_API QWidget* PdfViewerGetHwnd(DWORD viewer);
// Opens the file with the password ("" or null for none): TRUE when it opened and is unlocked;
// page 1 is shown.
QEM_PLATFORM_API BOOL PdfViewerOpenA(DWORD viewer, const char* path, const char* password);
QEM_PLATFORM_API BOOL PdfViewerClose(DWORD viewer);
QEM_PLATFORM_API int PdfViewerGetPageCount(DWORD viewer);
// The page shown (from 1; 0 without a document); SetPage refuses pages outside the document.
QEM_PLATFORM_API int PdfViewerGetPage(DWORD viewer);
QEM_PLATFORM_API BOOL PdfViewerSetPage(DWORD viewer, int page);
// Rotation in degrees, a multiple of 90 (others are rounded down to one), over the page's own.
QEM_PLATFORM_API int PdfViewerGetRotate(DWORD viewer);
QEM_PLATFORM_API BOOL PdfViewerSetRotate(DWORD viewer, int degrees);
QEM_PLATFORM_API int PdfViewerGetFitMode(DWORD viewer);
QEM_PLATFORM_API BOOL PdfViewerSetFitMode(DWORD viewer, int mode);
// Pixels per point in fit mode 0 (0.05 to 20).
QEM_PLATFORM_API BOOL PdfViewerSetZoom(DWORD viewer, float zoom);
QEM_PLATFORM_API BOOL PdfViewerSetCursorMode(DWORD viewer, int mode);
QEM_PLATFORM_API int PdfViewerGetCursorMode(DWORD viewer);
QEM_PLATFORM_API BOOL PdfViewerSetOnMarkRect(DWORD viewer, PdfViewerMarkRectFn callback, void* context);
// A point of the widget in the shown page's coordinates (points, origin at the bottom left of
// the unrotated page), in place; page receives the page shown. FALSE without a document.
QEM_PLATFORM_API BOOL PdfViewerConvertPt(DWORD viewer, float* x, float* y, int* page);

}  // extern "C"
