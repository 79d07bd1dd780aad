// libtiff bound on its first use: the library's functions this library calls are defined here
// and forwarded through a table filled once from libtiff opened with dlopen (RTLD_LOCAL: its
// symbols stay out of the program's scope, so these definitions never resolve to themselves).
// They are hidden: callers outside this library keep libtiff's own.
//
// A start that shows no TIFF page then does not map libtiff and the six libraries behind it
// (WebP, LERC, JBIG, JPEG, deflate, LZMA). When the library cannot be opened, every call answers
// its failure (null, 0; the handler setters answer no previous handler) and the reason goes to
// standard error once: a TIFF is then refused as unreadable.
#pragma GCC visibility push(hidden)
#include <tiffio.h>
#pragma GCC visibility pop

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os/late_library.h"

namespace {

constexpr const char* kLibrary = "libtiff.so.6";

struct TiffTable {
  void* handle = nullptr;
  std::string error;
  TIFF* (*open)(const char*, const char*) = nullptr;
  void (*close)(TIFF*) = nullptr;
  int (*vGetField)(TIFF*, uint32_t, va_list) = nullptr;
  int (*vGetFieldDefaulted)(TIFF*, uint32_t, va_list) = nullptr;
  int (*isTiled)(TIFF*) = nullptr;
  uint32_t (*numberOfStrips)(TIFF*) = nullptr;
  uint32_t (*numberOfTiles)(TIFF*) = nullptr;
  int (*readDirectory)(TIFF*) = nullptr;
  int (*setDirectory)(TIFF*, tdir_t) = nullptr;
  int (*readRGBAImageOriented)(TIFF*, uint32_t, uint32_t, uint32_t*, int, int) = nullptr;
  TIFFErrorHandler (*setErrorHandler)(TIFFErrorHandler) = nullptr;
  TIFFErrorHandler (*setWarningHandler)(TIFFErrorHandler) = nullptr;
};

TiffTable Open() {
  return platform::OpenLateTable<TiffTable>(kLibrary, [](TiffTable& t, void* h) {
    return platform::BindLate(h, "TIFFOpen", t.open) && platform::BindLate(h, "TIFFClose", t.close) &&
           platform::BindLate(h, "TIFFVGetField", t.vGetField) &&
           platform::BindLate(h, "TIFFVGetFieldDefaulted", t.vGetFieldDefaulted) &&
           platform::BindLate(h, "TIFFIsTiled", t.isTiled) &&
           platform::BindLate(h, "TIFFNumberOfStrips", t.numberOfStrips) &&
           platform::BindLate(h, "TIFFNumberOfTiles", t.numberOfTiles) &&
           platform::BindLate(h, "TIFFReadDirectory", t.readDirectory) &&
           platform::BindLate(h, "TIFFSetDirectory", t.setDirectory) &&
           platform::BindLate(h, "TIFFReadRGBAImageOriented", t.readRGBAImageOriented) &&
           platform::BindLate(h, "TIFFSetErrorHandler", t.setErrorHandler) &&
           platform::BindLate(h, "TIFFSetWarningHandler", t.setWarningHandler);
  });
}

const TiffTable& Tiff() {
  static const TiffTable table = Open();
  return table;
}

}  // namespace

extern "C" {

TIFF* TIFFOpen(const char* path, const char* mode) { return Tiff().open ? Tiff().open(path, mode) : nullptr; }

void TIFFClose(TIFF* tif) {
  if (tif && Tiff().close) Tiff().close(tif);
}

int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  if (!Tiff().vGetField) return 0;
  va_list args;
  va_start(args, tag);
  const int found = Tiff().vGetField(tif, tag, args);
  va_end(args);
  return found;
}

int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  if (!Tiff().vGetFieldDefaulted) return 0;
  va_list args;
  va_start(args, tag);
  const int found = Tiff().vGetFieldDefaulted(tif, tag, args);
  va_end(args);
  return found;
}

int TIFFIsTiled(TIFF* tif) { return Tiff().isTiled ? Tiff().isTiled(tif) : 0; }
uint32_t TIFFNumberOfStrips(TIFF* tif) { return Tiff().numberOfStrips ? Tiff().numberOfStrips(tif) : 0; }
uint32_t TIFFNumberOfTiles(TIFF* tif) { return Tiff().numberOfTiles ? Tiff().numberOfTiles(tif) : 0; }
int TIFFReadDirectory(TIFF* tif) { return Tiff().readDirectory ? Tiff().readDirectory(tif) : 0; }
int TIFFSetDirectory(TIFF* tif, tdir_t directory) {
  return Tiff().setDirectory ? Tiff().setDirectory(tif, directory) : 0;
}
int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation,
                              int stop) {
  return Tiff().readRGBAImageOriented ? Tiff().readRGBAImageOriented(tif, width, height, raster, orientation, stop)
                                      : 0;
}
TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) {
  return Tiff().setErrorHandler ? Tiff().setErrorHandler(handler) : nullptr;
}
TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) {
  return Tiff().setWarningHandler ? Tiff().setWarningHandler(handler) : nullptr;
}

}  // extern "C"
