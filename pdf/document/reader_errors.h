// Failures of the trailer and cross-reference readers: the code goes to the document that owns
// the reader, and a line naming the file offset goes to the readers' log.
#pragma once

#include <cstdint>

#include "pdf/syntax/item.h"

class CqemLog;

namespace qem::pdf {

// The log the readers write their failure lines to (no file unless one is set).
CqemLog& ReaderLog();

// Sets the code on the document (nothing without one) and logs the printf format with the offset.
void ReportReaderError(CPDFDoc* doc, std::uint32_t code, const char* format, PDFoffset offset);

// The readers' texts; each takes the offset as its one argument.
inline constexpr const char* kXrefStreamReadFault = "Fehler beim Lesen des cross-reference-streams an Adresse 0x%.8x !";
inline constexpr const char* kStartxrefReadFault = "Fehler beim Lesen des startxref-Wertes an Adresse 0x%.8x !";
inline constexpr const char* kEofReadFault = "Fehler beim Lesen von %%%%EOF an Adresse 0x%.8x !";
inline constexpr const char* kTrailerDictionaryReadFault = "Fehler beim Lesen des trailer-dictionary an Adresse 0x%.8x !";
inline constexpr const char* kTrailerStreamReadFault = "Fehler beim Lesen des trailer-streams an Adresse 0x%.8x !";

}  // namespace qem::pdf
