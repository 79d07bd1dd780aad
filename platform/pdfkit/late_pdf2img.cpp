// The binder of late_pdf2img.h: each entry of the page-image library forwarded through a table
// filled once from the library opened with dlopen (RTLD_LOCAL: its symbols stay out of the
// program's scope, so these definitions never resolve to themselves).
#include "platform/pdfkit/late_pdf2img.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/late_library.h"
#include "platform/os/library.h"
#include "platform/pdfkit/pdf2img.h"
#include "platform/pdfkit/pdf_viewer.h"

namespace {

// Forwards the C entries of pdf2img.h and pdf_viewer.h to the library that implements them. Each
// entry asks Kit() for one shared table; the first such call runs Open(), which takes the file to
// load from LibraryFile() and fills the table's pointers by symbol name. After that a call costs a
// null test and an indirect call. An entry whose pointer is null answers its failure value
// instead. The table is constant once built, so the outcome of the first load, good or bad, holds
// until the process ends.
constexpr const char* kLibrary = "Pdf2ImgAPI.so";

// The pointer types come from the header declarations through decltype, so a changed signature
// there carries over here. Null is the state the entries test for, hence the default on each
// pointer. A further entry needs three matching pieces: a field here, a BindLate line in Open()
// and a forwarding definition below. The struct has no destructor, so the end of the table does
// not itself close the handle.
struct Pdf2ImgTable {
  void* handle = nullptr;
  std::string error;
  decltype(&Pdf2ImgInitialize) initialize = nullptr;
  decltype(&Pdf2ImgUnInitialize) unInitialize = nullptr;
  decltype(&Pdf2ImgCreateObject) createObject = nullptr;
  decltype(&Pdf2ImgDestroyObject) destroyObject = nullptr;
  decltype(&Pdf2ImgOpenA) open = nullptr;
  decltype(&Pdf2ImgClose) close = nullptr;
  decltype(&Pdf2ImgGetPageCount) getPageCount = nullptr;
  decltype(&Pdf2ImgCreateImageA) createImage = nullptr;
  decltype(&Pdf2ImgCloseImage) closeImage = nullptr;
  decltype(&Pdf2ImgSetRotateMode) setRotateMode = nullptr;
  decltype(&Pdf2ImgSetResolution) setResolution = nullptr;
  decltype(&Pdf2ImgRenderPage) renderPage = nullptr;
  decltype(&PdfViewerInitialize) viewerInitialize = nullptr;
  decltype(&PdfViewerUnInitialize) viewerUnInitialize = nullptr;
  decltype(&PdfViewerCreateObjectA) viewerCreateObject = nullptr;
  decltype(&PdfViewerDestroyObject) viewerDestroyObject = nullptr;
  decltype(&PdfViewerGetHwnd) viewerGetHwnd = nullptr;
  decltype(&PdfViewerOpenA) viewerOpen = nullptr;
  decltype(&PdfViewerClose) viewerClose = nullptr;
  decltype(&PdfViewerGetPageCount) viewerGetPageCount = nullptr;
  decltype(&PdfViewerGetPage) viewerGetPage = nullptr;
  decltype(&PdfViewerSetPage) viewerSetPage = nullptr;
  decltype(&PdfViewerGetRotate) viewerGetRotate = nullptr;
  decltype(&PdfViewerSetRotate) viewerSetRotate = nullptr;
  decltype(&PdfViewerGetFitMode) viewerGetFitMode = nullptr;
  decltype(&PdfViewerSetFitMode) viewerSetFitMode = nullptr;
  decltype(&PdfViewerSetZoom) viewerSetZoom = nullptr;
  decltype(&PdfViewerSetCursorMode) viewerSetCursorMode = nullptr;
  decltype(&PdfViewerGetCursorMode) viewerGetCursorMode = nullptr;
  decltype(&PdfViewerSetOnMarkRect) viewerSetOnMarkRect = nullptr;
  decltype(&PdfViewerConvertPt) viewerConvertPt = nullptr;
};

// The library as the loader finds it for the program: first on LD_LIBRARY_PATH, else the suite's
// own beside the platform's libraries (where the programs' run path points). Named by its file
// there, because a dlopen wrapped by a sanitizer's runtime searches without the caller's run path.
std::string LibraryFile() {
  // Walks the colon-separated list by hand. For "/a::/b" the folders are "/a", an empty one that
  // is skipped, and "/b". Without the variable the search goes straight to the folder of the
  // platform library.
  if (const char* paths = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest = paths;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      // Without a further colon the count is npos, and substr then yields all that is left: the
      // last folder.
      const std::string_view folder = rest.substr(0, colon);
      std::error_code ignored;
      // The error_code overload makes a folder that cannot be examined count as not having the
      // file, where the other overload would throw. A hit returns the bare name, not this path:
      // without a slash in the name, dlopen does its own search, which covers LD_LIBRARY_PATH.
      if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / kLibrary, ignored))
        return kLibrary;
      // The npos case must be handled apart: npos + 1 wraps to 0, substr(0) would give the same
      // text again, and the loop would not end.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // The address of a function of the platform library serves to find the file that library was
  // loaded from.
  const std::filesystem::path platformLibrary =
      platform::LoadedNameOfAddress(reinterpret_cast<const void*>(&platform::LoadedNameOfAddress));
  const std::filesystem::path beside = platformLibrary.parent_path() / kLibrary;
  std::error_code ignored;
  // The emptiness test comes first because an empty name has an empty parent: beside would then be
  // the bare file name, and exists would look in the working directory.
  return !platformLibrary.empty() && std::filesystem::exists(beside, ignored) ? beside.string() : kLibrary;
}

Pdf2ImgTable Open() {
  // Kept in a named local so that the text behind c_str() lives through the whole call below.
  const std::string file = LibraryFile();
  // The chain stops at the first name BindLate answers false for: later pointers are not bound,
  // and that false goes back to OpenLateTable. The compiler cannot check a string against its
  // field. PdfViewerGetPage and PdfViewerGetRotate, for one, have the same signature, so swapping
  // their names would compile and give wrong answers.
  return platform::OpenLateTable<Pdf2ImgTable>(file.c_str(), [](Pdf2ImgTable& t, void* h) {
    return platform::BindLate(h, "Pdf2ImgInitialize", t.initialize) &&
           platform::BindLate(h, "Pdf2ImgUnInitialize", t.unInitialize) &&
           platform::BindLate(h, "Pdf2ImgCreateObject", t.createObject) &&
           platform::BindLate(h, "Pdf2ImgDestroyObject", t.destroyObject) &&
           platform::BindLate(h, "Pdf2ImgOpenA", t.open) && platform::BindLate(h, "Pdf2ImgClose", t.close) &&
           platform::BindLate(h, "Pdf2ImgGetPageCount", t.getPageCount) &&
           platform::BindLate(h, "Pdf2ImgCreateImageA", t.createImage) &&
           platform::BindLate(h, "Pdf2ImgCloseImage", t.closeImage) &&
           platform::BindLate(h, "Pdf2ImgSetRotateMode", t.setRotateMode) &&
           platform::BindLate(h, "Pdf2ImgSetResolution", t.setResolution) &&
           platform::BindLate(h, "Pdf2ImgRenderPage", t.renderPage) &&
           platform::BindLate(h, "PdfViewerInitialize", t.viewerInitialize) &&
           platform::BindLate(h, "PdfViewerUnInitialize", t.viewerUnInitialize) &&
           platform::BindLate(h, "PdfViewerCreateObjectA", t.viewerCreateObject) &&
           platform::BindLate(h, "PdfViewerDestroyObject", t.viewerDestroyObject) &&
           platform::BindLate(h, "PdfViewerGetHwnd", t.viewerGetHwnd) &&
           platform::BindLate(h, "PdfViewerOpenA", t.viewerOpen) &&
           platform::BindLate(h, "PdfViewerClose", t.viewerClose) &&
           platform::BindLate(h, "PdfViewerGetPageCount", t.viewerGetPageCount) &&
           platform::BindLate(h, "PdfViewerGetPage", t.viewerGetPage) &&
           platform::BindLate(h, "PdfViewerSetPage", t.viewerSetPage) &&
           platform::BindLate(h, "PdfViewerGetRotate", t.viewerGetRotate) &&
           platform::BindLate(h, "PdfViewerSetRotate", t.viewerSetRotate) &&
           platform::BindLate(h, "PdfViewerGetFitMode", t.viewerGetFitMode) &&
           platform::BindLate(h, "PdfViewerSetFitMode", t.viewerSetFitMode) &&
           platform::BindLate(h, "PdfViewerSetZoom", t.viewerSetZoom) &&
           platform::BindLate(h, "PdfViewerSetCursorMode", t.viewerSetCursorMode) &&
           platform::BindLate(h, "PdfViewerGetCursorMode", t.viewerGetCursorMode) &&
           platform::BindLate(h, "PdfViewerSetOnMarkRect", t.viewerSetOnMarkRect) &&
           platform::BindLate(h, "PdfViewerConvertPt", t.viewerConvertPt);
  });
}

// The function-local static is initialised once even when several threads make the first call
// together; the others wait until Open() is done. A table without a library is kept like a good
// one, so a later call does not try again.
const Pdf2ImgTable& Kit() {
  static const Pdf2ImgTable table = Open();
  return table;
}

}  // namespace

namespace platform::pdfkit {

// Goes through Kit() as the entries do, so this may be the call that loads the library. The text
// is returned as a copy.
std::string LatePdf2ImgError() { return Kit().error; }

}  // namespace platform::pdfkit

extern "C" {

// The pattern of the entries below: both Kit() calls give the same constant table, so the pointer
// tested is the pointer called.
BOOL Pdf2ImgInitialize() { return Kit().initialize ? Kit().initialize() : FALSE; }
BOOL Pdf2ImgUnInitialize() { return Kit().unInitialize ? Kit().unInitialize() : FALSE; }
// 0 is also the documented answer when no object can be made, so a caller that checks for it
// covers a library that did not load.
DWORD Pdf2ImgCreateObject() { return Kit().createObject ? Kit().createObject() : 0; }
// With no return value, a call without the library passes silently.
void Pdf2ImgDestroyObject(DWORD object) {
  if (Kit().destroyObject) Kit().destroyObject(object);
}
BOOL Pdf2ImgOpenA(DWORD object, const char* path, const char* password) {
  return Kit().open ? Kit().open(object, path, password) : FALSE;
}
BOOL Pdf2ImgClose(DWORD object) { return Kit().close ? Kit().close(object) : FALSE; }
int Pdf2ImgGetPageCount(DWORD object) { return Kit().getPageCount ? Kit().getPageCount(object) : 0; }
BOOL Pdf2ImgCreateImageA(DWORD object, const char* imagePath) {
  return Kit().createImage ? Kit().createImage(object, imagePath) : FALSE;
}
BOOL Pdf2ImgCloseImage(DWORD object) { return Kit().closeImage ? Kit().closeImage(object) : FALSE; }
BOOL Pdf2ImgSetRotateMode(DWORD object, int mode) {
  return Kit().setRotateMode ? Kit().setRotateMode(object, mode) : FALSE;
}
BOOL Pdf2ImgSetResolution(DWORD object, int dpi) {
  return Kit().setResolution ? Kit().setResolution(object, dpi) : FALSE;
}
BOOL Pdf2ImgRenderPage(DWORD object, int page) {
  return Kit().renderPage ? Kit().renderPage(object, page) : FALSE;
}

// The viewer entries use the same table as the image entries, so whichever group is called first
// loads the library for both.
BOOL PdfViewerInitialize() { return Kit().viewerInitialize ? Kit().viewerInitialize() : FALSE; }
BOOL PdfViewerUnInitialize() { return Kit().viewerUnInitialize ? Kit().viewerUnInitialize() : FALSE; }
DWORD PdfViewerCreateObjectA(QWidget* parent) {
  return Kit().viewerCreateObject ? Kit().viewerCreateObject(parent) : 0;
}
void PdfViewerDestroyObject(DWORD viewer) {
  if (Kit().viewerDestroyObject) Kit().viewerDestroyObject(viewer);
}
QWidget* PdfViewerGetHwnd(DWORD viewer) { return Kit().viewerGetHwnd ? Kit().viewerGetHwnd(viewer) : nullptr; }
BOOL PdfViewerOpenA(DWORD viewer, const char* path, const char* password) {
  return Kit().viewerOpen ? Kit().viewerOpen(viewer, path, password) : FALSE;
}
BOOL PdfViewerClose(DWORD viewer) { return Kit().viewerClose ? Kit().viewerClose(viewer) : FALSE; }
int PdfViewerGetPageCount(DWORD viewer) { return Kit().viewerGetPageCount ? Kit().viewerGetPageCount(viewer) : 0; }
int PdfViewerGetPage(DWORD viewer) { return Kit().viewerGetPage ? Kit().viewerGetPage(viewer) : 0; }
BOOL PdfViewerSetPage(DWORD viewer, int page) {
  return Kit().viewerSetPage ? Kit().viewerSetPage(viewer, page) : FALSE;
}
// Without the library the int getters answer 0, and the number alone does not tell why;
// LatePdf2ImgError() does.
int PdfViewerGetRotate(DWORD viewer) { return Kit().viewerGetRotate ? Kit().viewerGetRotate(viewer) : 0; }
BOOL PdfViewerSetRotate(DWORD viewer, int degrees) {
  return Kit().viewerSetRotate ? Kit().viewerSetRotate(viewer, degrees) : FALSE;
}
int PdfViewerGetFitMode(DWORD viewer) { return Kit().viewerGetFitMode ? Kit().viewerGetFitMode(viewer) : 0; }
BOOL PdfViewerSetFitMode(DWORD viewer, int mode) {
  return Kit().viewerSetFitMode ? Kit().viewerSetFitMode(viewer, mode) : FALSE;
}
BOOL PdfViewerSetZoom(DWORD viewer, float zoom) {
  return Kit().viewerSetZoom ? Kit().viewerSetZoom(viewer, zoom) : FALSE;
}
BOOL PdfViewerSetCursorMode(DWORD viewer, int mode) {
  return Kit().viewerSetCursorMode ? Kit().viewerSetCursorMode(viewer, mode) : FALSE;
}
int PdfViewerGetCursorMode(DWORD viewer) {
  return Kit().viewerGetCursorMode ? Kit().viewerGetCursorMode(viewer) : 0;
}
// Callback and context are passed on as they are; nothing of them is kept here.
BOOL PdfViewerSetOnMarkRect(DWORD viewer, PdfViewerMarkRectFn callback, void* context) {
  return Kit().viewerSetOnMarkRect ? Kit().viewerSetOnMarkRect(viewer, callback, context) : FALSE;
}
// Without the library x, y and page are left untouched, so the result must be checked before they
// are read.
BOOL PdfViewerConvertPt(DWORD viewer, float* x, float* y, int* page) {
  return Kit().viewerConvertPt ? Kit().viewerConvertPt(viewer, x, y, page) : FALSE;
}

}  // extern "C"
