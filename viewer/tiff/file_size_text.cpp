// The one written form of a file size.
#include "viewer/tiff/file_size_text.h"

#include <cstdio>

#include "platform/os/number_text.h"

namespace qem::viewer {

namespace {

// Writes a byte count as a scaled value with one decimal followed by the exact count in groups of
// three. Grouping runs from the right, so inserted dots don't shift the positions still to come,
// and stops before 0 so that no text starts with a dot: 2048 gets its dot at 1.
std::string GroupedByThousands(std::int64_t size) {
  std::string digits = std::to_string(size);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ".");
  return digits;
}

}  // namespace

std::string FormatFileSize(std::int64_t size) {
  if (size < 1025) return std::to_string(size) + " Byte";
  const char* unit = "kByte";
  double scaled = static_cast<double>(size) / 1024.0;
  if (size >= 0x40000001LL) {
    unit = "GByte";
    scaled = static_cast<double>(size) / (1024.0 * 1024.0 * 1024.0);
  } else if (size >= 0x100001LL) {
    unit = "MByte";
    scaled = static_cast<double>(size) / (1024.0 * 1024.0);
  }
  std::string shown = platform::FormatFixed(scaled, 1);
  // Has to happen before the grouped count is appended, or its dots would become commas too.
  for (char& c : shown)
    if (c == '.') c = ',';
  return shown + " " + unit + " (" + GroupedByThousands(size) + " Byte)";
}

}  // namespace qem::viewer
