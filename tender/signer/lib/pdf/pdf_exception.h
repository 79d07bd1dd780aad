// The exception of the PDF library: a message and up to 200 bytes of the file around the fault.
#pragma once

#include <string>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/util/byte_string.h"

namespace tenmark {

class PdfCursor;

struct PdfException : public pelmo::Exception {
  explicit PdfException(const char* message);
  explicit PdfException(const std::string& message) : PdfException(message.c_str()) {}
  // Moves the cursor back to the start of the previous line and keeps the bytes around it.
  PdfException(PdfCursor& cursor, const std::string& message);

  pelmo::ByteString message;
  pelmo::ByteString context;
};

}  // namespace tenmark
