// Page image operations of the viewer's page commands: a turned copy, a grey copy, and a black
// and white copy by a threshold. Errors are answers (an empty image), never throws.
#pragma once

#include <QImage>

#include "platform/os/export.h"

namespace platform::imaging {

// Turned clockwise by 90, 180 or 270 degrees (other values: an empty image).
QEM_PLATFORM_API QImage RotatedCopy(const QImage& image, int degrees) noexcept;
// The grey copy (8-bit luminance shown as RGB).
QEM_PLATFORM_API QImage GreyCopy(const QImage& image) noexcept;
// Black and white by the luminance against 128 + threshold (threshold -126 to 127, clamped).
QEM_PLATFORM_API QImage ThresholdCopy(const QImage& image, int threshold) noexcept;

}  // namespace platform::imaging
