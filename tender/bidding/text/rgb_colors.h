// Colours in the rich text: the six-digit colour names of the styles, and rgb() expressions
// of GAEB style attributes turned into them (the rich-text engine reads only the names).
#pragma once

#include <QString>

namespace tendrix {

// "#rrggbb" in lower-case hexadecimal; components outside 0 to 255 are clamped.
QString colorName(int red, int green, int blue);
// The first rgb(r, g, b) expression (components as numbers or percentages of 255, truncated)
// becomes its colour name, and so does every identical expression; a different expression
// later in the text stays as it is.
QString convertRgbColors(const QString& text);

}  // namespace tendrix
