// Failures of the trailer and cross-reference readers, reported to their document and log.
#include "pdf/document/reader_errors.h"

#include <cstdio>

#include "core/base/log.h"
#include "pdf/document/document.h"

namespace qem::pdf {

CqemLog& ReaderLog() {
  static CqemLog log;
  return log;
}

void ReportReaderError(CPDFDoc* doc, std::uint32_t code, const char* format, PDFoffset offset) {
  if (doc) doc->SetLastErrorCode(code);
  char line[160];
  // The format's one argument is the offset as 32 bits (files of 2 GiB and more are refused).
  std::snprintf(line, sizeof line, format, static_cast<unsigned>(offset));
  ReaderLog().Write(line);
}

}  // namespace qem::pdf
