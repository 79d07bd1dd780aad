// A byte string written to a file as a whole (the print batch file).
#pragma once

#include <cstddef>
#include <string>

namespace tenmark {

// The bytes written: all of them, or 0 when the file could not be written, in which case the
// old file is kept. The content goes through a temporary file renamed over the path.
std::size_t writeStringToFile(const std::string& content, const char* path);

}  // namespace tenmark
