// Diagnostic text output of the tendering libraries: standard output only, never a log file.
#pragma once

#include <cstddef>
#include <iosfwd>

namespace pelmo {

// The code page 1252 to code page 850 entry for bytes 0x80 to 0xFF; other bytes unchanged.
// Standard output is UTF-8 on this platform, so the library writes bytes unchanged and keeps
// this table only for a console that wants code page 850.
unsigned char toConsoleChar(unsigned char byte);

// Writes length bytes to the stream unchanged.
void writeChars(std::ostream& out, const char* text, std::size_t length);

// a (if set), then " : " and b (if b is set), then a line end, to standard output.
void printPair(const char* a, const char* b);

}  // namespace pelmo
