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
void printMessage(const char* a, const char* b);
// "assert at : <file>[<line>]" and a line end, to standard output.
void assertAt(const char* file, int line);

// The process-wide diagnostic stream of the document code, null (the default) when none is set.
// When one is set, traceStream writes "<source>[<line>] " to it and gives it, and the caller
// appends its message and a line end; when none is set the caller writes nothing.
std::ostream* traceStream(const char* source, int line);
void setTraceStream(std::ostream* stream);

}  // namespace pelmo
