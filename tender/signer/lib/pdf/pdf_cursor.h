// The byte scanner of the PDF library: the whole file in memory with a position, and the line,
// token, string and number reads of the reader and the form-field reader.
#pragma once

#include <cstddef>

#include "tender/libs/util/byte_string.h"

namespace tenmark {

// Bytes 0x80 to 0xFF count as below 0x20 (the classes are tested on the signed byte).
inline bool pdfBelow(unsigned char byte, int limit) {
  return static_cast<signed char>(byte) < limit;
}

class PdfCursor {
 public:
  // Copies the bytes; the byte after them reads 0.
  void load(const void* data, std::size_t length);
  void load(const pelmo::ByteString& bytes) { load(bytes.data(), bytes.size()); }

  std::size_t size() const { return m_data.size(); }
  std::size_t position() const { return m_position; }
  // Clamped to the end of the data.
  void setPosition(std::size_t position) { m_position = position < size() ? position : size(); }
  bool atEnd() const { return m_position >= size(); }
  // The byte at the position (0 at the end).
  unsigned char peek() const { return m_data[m_position < size() ? m_position : size()]; }
  const pelmo::ByteString& data() const { return m_data; }
  pelmo::ByteString& data() { return m_data; }

  const pelmo::ByteString& objectKey() const { return m_objectKey; }
  void setObjectKey(const pelmo::ByteString& key) { m_objectKey = key; }

  pelmo::ByteString& readLine(pelmo::ByteString& out, bool keepPosition = false);
  void skipToNextLine();
  void backToPreviousLine();
  void skipWhitespace();
  void skipWhitespaceAndComments();
  pelmo::ByteString& nextToken(pelmo::ByteString& token, bool skipComments = false);
  // Called just after "(" and "<".
  void readLiteral(pelmo::ByteString& out);
  void readHexString(pelmo::ByteString& out);
  void readStream(pelmo::ByteString& out, std::size_t length);
  void readInt(long& out);
  void readWord(pelmo::ByteString& out);
  // A mismatch is written to standard error and leaves the cursor at the previous line's start.
  void check(const char* token);
  void trimTrailingZeros();

 private:
  pelmo::ByteString m_data;
  std::size_t m_position = 0;
  pelmo::ByteString m_objectKey;
};

// Hex digits to bytes; white space is skipped, an odd last digit is the high half. Throws
// std::invalid_argument for any other byte.
pelmo::ByteString hexDecode(const pelmo::ByteString& text);

}  // namespace tenmark
