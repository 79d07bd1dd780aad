// The user's default printer: read and set by name. The print paths make the chosen printer the
// default before they hand files to programs that print on the default printer.
#pragma once

#include <QString>

#include <cstdint>

namespace tenmark {

// Writes the default printer's name with its terminating zero into buffer; length is the
// buffer's size on entry and the size needed on exit. False when there is no default printer
// or the buffer is too small.
bool defaultPrinterName(char* buffer, uint32_t& length);
// The same as text; empty when there is none.
QString defaultPrinter();
// Makes the named printer the user's default (the user's lpoptions, as "lpoptions -d" does).
// False for a null or malformed name, a printer the print system does not know, or a file that
// cannot be written; nothing changes then.
bool setDefaultPrinter(const char* name);

}  // namespace tenmark
