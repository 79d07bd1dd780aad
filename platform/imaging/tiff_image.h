// Page images of TIFF files (libtiff) and image files of any format Qt reads, as the viewer's
// pages and thumbnails need them. Errors are answers (an empty image, 0 pages), never throws.
#pragma once

#include <QImage>

#include <string>

#include "platform/os/export.h"

namespace platform::imaging {

// The directories of the TIFF file when every one of them and its pixels lie inside the file,
// else 0 (also for a file that is no TIFF, a truncated one, one whose directory chain loops,
// and a BigTIFF).
QEM_PLATFORM_API int TiffPageCount(const std::string& path) noexcept;
// Page index (from 0) of the TIFF file as 32-bit RGB, oriented by the page's Orientation tag;
// empty when the page or its pixels cannot be read.
QEM_PLATFORM_API QImage LoadTiffPage(const std::string& path, int index) noexcept;
// The page's resolution in dots per inch (XResolution, centimetres converted); 0 when the
// page states none.
QEM_PLATFORM_API int TiffPageResolution(const std::string& path, int index) noexcept;
// Any image file Qt reads (the rendered page images); empty when it cannot be read.
QEM_PLATFORM_API QImage LoadImageFile(const std::string& path) noexcept;

}  // namespace platform::imaging
