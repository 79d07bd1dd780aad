// Writes 8-bit RGB pixels as a PNG file (zlib's deflate, no filter): screenshots taken in process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qem::testing {

// rgb holds width * height * 3 bytes, row by row from the top; false when the file cannot be
// written.
bool WritePngFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace qem::testing
