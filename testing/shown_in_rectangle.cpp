// The inside of a rectangle of a page: pdftoppm at 72 dpi (a pixel per point), pdftotext cut
// to the same area.
#include "testing/shown_in_rectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "testing/command.h"
#include "testing/files.h"

namespace qem::testing {

// Corners of rect may come in either order. A failed rendering or an unreadable image returns
// early, before any pixel is counted or text is read.
ShownInRectangle ShownIn(const std::string& pdf, int page, const double (&rect)[4],
                         const std::string& workBase) {
  ShownInRectangle shown;
  const std::string number = std::to_string(page);
  if (RunCommand({"pdftoppm", "-r", "72", "-gray", "-f", number, "-l", number, "-singlefile", pdf,
                  workBase})
          .exitCode != 0)
    return shown;
  // With -singlefile, pdftoppm adds no page number to the name, just the extension.
  const std::string image = ReadFileOrEmpty(workBase + ".pgm");
  int width = 0, height = 0, maxValue = 0, consumed = 0;
  // %n is not counted in sscanf's result, so 3 means all header numbers were read.
  if (std::sscanf(image.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3)
    return shown;
  // One whitespace byte separates the header from the pixels.
  const std::size_t start = static_cast<std::size_t>(consumed) + 1;
  if (image.size() < start + static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return shown;
  // Page points to pixels: the rendering's rows run from the page's top.
  const int left = static_cast<int>(std::ceil(std::min(rect[0], rect[2]))) + 1;
  const int right = static_cast<int>(std::floor(std::max(rect[0], rect[2]))) - 1;
  // On a page 200 points high, y from 50 to 100 gives rows 101 to 149.
  const int top = height - static_cast<int>(std::floor(std::max(rect[1], rect[3]))) + 1;
  const int bottom = height - static_cast<int>(std::ceil(std::min(rect[1], rect[3]))) - 1;
  for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y)
    for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
      ++shown.pixels;
      // Without the unsigned cast, light grays above 127 could turn negative and count as dark.
      const auto gray =
          static_cast<unsigned char>(image[start + static_cast<std::size_t>(y * width + x)]);
      shown.darkPixels += gray < maxValue / 2;
    }
  // A rectangle too thin to have an inside would give pdftotext a size of zero or less.
  if (right < left || bottom < top) return shown;
  shown.text =
      RunCommand({"pdftotext", "-f", number, "-l", number, "-r", "72", "-x", std::to_string(left),
                  "-y", std::to_string(top), "-W", std::to_string(right - left + 1), "-H",
                  std::to_string(bottom - top + 1), pdf, "-"})
          .output;
  return shown;
}

}  // namespace qem::testing
