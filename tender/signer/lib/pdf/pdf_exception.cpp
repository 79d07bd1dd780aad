/*
 * Builds the library's exceptions, copying bytes around the fault from the cursor when one is
 * given.
 */
#include "tender/signer/lib/pdf/pdf_exception.h"

#include "tender/signer/lib/pdf/pdf_cursor.h"

namespace tenmark {

namespace {
constexpr std::size_t kContextReach = 100;
}

PdfException::PdfException(const char* message) : pelmo::Exception(message ? message : ""), message(message) {}

PdfException::PdfException(PdfCursor& cursor, const std::string& text) : PdfException(text) {
  cursor.backToPreviousLine();
  const std::size_t at = cursor.position();
  // A line start below 100 keeps no context; at 250 the copy covers 150 up to 350, or to the
  // data's end.
  if (at < kContextReach) return;
  const std::size_t end = std::min(at + kContextReach, cursor.size());
  for (std::size_t i = at - kContextReach; i < end; ++i) {
    const unsigned char byte = cursor.data()[i];
    context += static_cast<char>(byte == '\r' ? '\n' : byte);
  }
}

}  // namespace tenmark
