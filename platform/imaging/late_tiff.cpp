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

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kLibrary = "libtiff.so.6";

struct TiffTable {
  void* handle = nullptr;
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

template <class F>
bool Bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

TiffTable Open() {
  TiffTable t;
  std::string error;
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : "not found";
  } else if (!(Bind(handle, "TIFFOpen", t.open) && Bind(handle, "TIFFClose", t.close) &&
               Bind(handle, "TIFFVGetField", t.vGetField) &&
               Bind(handle, "TIFFVGetFieldDefaulted", t.vGetFieldDefaulted) &&
               Bind(handle, "TIFFIsTiled", t.isTiled) &&
               Bind(handle, "TIFFNumberOfStrips", t.numberOfStrips) &&
               Bind(handle, "TIFFNumberOfTiles", t.numberOfTiles) &&
               Bind(handle, "TIFFReadDirectory", t.readDirectory) &&
               Bind(handle, "TIFFSetDirectory", t.setDirectory) &&
               Bind(handle, "TIFFReadRGBAImageOriented", t.readRGBAImageOriented) &&
               Bind(handle, "TIFFSetErrorHandler", t.setErrorHandler) &&
               Bind(handle, "TIFFSetWarningHandler", t.setWarningHandler))) {
    t = TiffTable{};
    error = "it lacks a function this program calls";
    dlclose(handle);
  } else {
    t.handle = handle;  // kept for the life of the process: open files point into it
  }
  if (!error.empty()) std::fprintf(stderr, "quillbox: %s could not be loaded: %s\n", kLibrary, error.c_str());
  return t;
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
