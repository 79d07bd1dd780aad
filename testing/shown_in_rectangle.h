// What a PDF page shows inside a rectangle as poppler draws and reads it: the dark pixels of
// pdftoppm's rendering and the text pdftotext finds there, for tests of visible signatures.
#pragma once

#include <string>

namespace qem::testing {

struct ShownInRectangle {
  int pixels = 0;      // pixels of the rectangle's inside (its outermost pixel row left out)
  int darkPixels = 0;  // of them, those darker than middle grey
  std::string text;    // pdftotext's text of the area (with its diagnostics, if any)
};

// rect: x1 y1 x2 y2 in points from the page's lower left corner, as a field's /Rect gives it;
// workBase: a path prefix for the rendering's file. A rendering that fails leaves 0 pixels.
ShownInRectangle ShownIn(const std::string& pdf, int page, const double (&rect)[4],
                         const std::string& workBase);

}  // namespace qem::testing
