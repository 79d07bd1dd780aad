// TIFF pages through libtiff's RGBA interface, which handles every photometric kind,
// compression, byte order and tiling libtiff knows.
#include "platform/imaging/tiff_image.h"

#include <tiffio.h>

#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <memory>
#include <vector>

#include "platform/os/fault.h"

namespace {

// libtiff reports its errors and warnings on standard error by default: a file that is no
// TIFF is an answer here, not a message.
void QuietHandler(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile OpenTiff(const std::string& path) {
  static const bool quiet = [] {
    TIFFSetErrorHandler(&QuietHandler);
    TIFFSetWarningHandler(&QuietHandler);
    return true;
  }();
  static_cast<void>(quiet);
  return TiffFile(TIFFOpen(path.c_str(), "r"));
}

// Pixels of more than this many bytes are not decoded (a page of 16384 x 16384).
constexpr std::uint64_t kMaximumPixels = 16384ull * 16384ull;

// Whether every strip or tile of the current directory lies inside the file: a truncated file
// has directories whose pixels are gone.
bool PixelsInsideFile(TIFF* tiff, std::uint64_t fileSize) {
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint64_t* offsets = nullptr;
  std::uint64_t* counts = nullptr;
  if (!TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      !offsets || !counts || pieces == 0)
    return false;
  for (std::uint32_t i = 0; i < pieces; ++i) {
    if (offsets[i] > fileSize || counts[i] > fileSize - offsets[i]) return false;
  }
  return true;
}

// The directories of a classic TIFF's chain as the file holds them, walked iteratively with the
// offsets seen; -1 when an offset leaves the file or comes again (a loop), and for a BigTIFF,
// which the viewer does not show.
int ChainLength(const std::string& path, std::uint64_t fileSize) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[8] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
  const bool little = header[0] == 'I';
  auto value = [little](const unsigned char* p, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint32_t>(p[little ? i : size - 1 - i]) << (8 * i);
    return v;
  };
  if (value(header + 2, 2) != 42) return -1;
  std::set<std::uint32_t> seen;
  std::uint32_t offset = value(header + 4, 4);
  while (offset != 0) {
    if (offset + 2ull > fileSize || !seen.insert(offset).second) return -1;
    unsigned char count[2] = {};
    file.seekg(offset);
    if (!file.read(reinterpret_cast<char*>(count), 2)) return -1;
    const std::uint64_t next = offset + 2ull + 12ull * value(count, 2);
    if (next + 4 > fileSize) return -1;
    unsigned char link[4] = {};
    file.seekg(static_cast<std::streamoff>(next));
    if (!file.read(reinterpret_cast<char*>(link), 4)) return -1;
    offset = value(link, 4);
  }
  return static_cast<int>(seen.size());
}

}  // namespace

namespace platform::imaging {

int TiffPageCount(const std::string& path) noexcept {
  try {
    TiffFile tiff = OpenTiff(path);
    if (!tiff) return 0;
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error) return 0;
    int pages = 0;
    // libtiff refuses a directory chain that loops (TIFFReadDirectory fails on a seen offset).
    do {
      std::uint32_t width = 0, height = 0;
      if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
          !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
          !PixelsInsideFile(tiff.get(), fileSize))
        return 0;
      ++pages;
    } while (TIFFReadDirectory(tiff.get()) == 1);
    // A chain that ends in an unreadable directory is damaged, not shorter.
    return ChainLength(path, fileSize) == pages ? pages : 0;
  } catch (...) {
    return platform::Caught(__func__, 0);
  }
}

QImage LoadTiffPage(const std::string& path, int index) noexcept {
  try {
    TiffFile tiff = OpenTiff(path);
    if (!tiff || index < 0 || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index))) return {};
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        static_cast<std::uint64_t>(width) * height > kMaximumPixels)
      return {};
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
      return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
      const std::uint32_t* source = raster.data() + static_cast<std::size_t>(y) * width;
      for (std::uint32_t x = 0; x < width; ++x)
        line[x] = qRgb(TIFFGetR(source[x]), TIFFGetG(source[x]), TIFFGetB(source[x]));
    }
    return image;
  } catch (...) {
    return platform::Caught(__func__, QImage());
  }
}

int TiffPageResolution(const std::string& path, int index) noexcept {
  try {
    TiffFile tiff = OpenTiff(path);
    if (!tiff || index < 0 || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index))) return 0;
    float resolution = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &resolution) || resolution <= 0) return 0;
    std::uint16_t unit = RESUNIT_INCH;
    static_cast<void>(TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit));
    if (unit == RESUNIT_CENTIMETER) resolution *= 2.54f;
    return static_cast<int>(resolution + 0.5f);
  } catch (...) {
    return platform::Caught(__func__, 0);
  }
}

QImage LoadImageFile(const std::string& path) noexcept {
  try {
    return QImage(QString::fromLocal8Bit(path.c_str()));
  } catch (...) {
    return platform::Caught(__func__, QImage());
  }
}

}  // namespace platform::imaging
