// The verifier's pictures, drawn from their shapes: the result's check mark (all files right),
// exclamation mark (problems) or cross (critical), each 48 pixels, and the window's magnifier.
#pragma once

#include <QColor>
#include <QPixmap>

namespace pelmocheck {

// The discs' colours: a test finds the pictures by them.
inline constexpr QRgb kOkGreen = 0x2e9a3a;
inline constexpr QRgb kProblemAmber = 0xe8a010;
inline constexpr QRgb kCriticalRed = 0xd02020;
inline constexpr int kStatusPictureSize = 48;

// A white check mark on a green disc.
QPixmap okPicture();
// A white exclamation mark on an amber disc.
QPixmap problemsPicture();
// A white cross on a red disc.
QPixmap criticalPicture();
// A magnifying glass of `size` pixels: a light lens in a dark ring, its handle to the lower right.
QPixmap magnifierPicture(int size);

}  // namespace pelmocheck
