// In-memory Base64 (RFC 4648) of time-stamp receipts, service messages and MIME parts.
#pragma once

#include <cstddef>
#include <memory>

namespace tenmark {

// Decoding reads the text buffer and writes the data buffer, encoding the other way round;
// each call prepares both anew, so a codec is reused by calling again. Results stay valid until
// the next call. Buffers grow in 4096-byte steps and are zero past the result, so the text is
// always zero-terminated.
class Base64Codec {
 public:
  Base64Codec() = default;
  Base64Codec(const Base64Codec&) = delete;
  Base64Codec& operator=(const Base64Codec&) = delete;

  // White space (bytes 7 to 13 and 32) is dropped. A character outside the alphabet, or an '='
  // anywhere but as the one or two last characters of a complete group, gives no data (length
  // 0). A last group of 2 or 3 characters carries 1 or 2 bytes; a single one none.
  void decode(const char* text, std::size_t length);
  // A zero-terminated text; null does nothing.
  void decode(const char* text);
  // One line of text, "=" padded, no line breaks.
  void encode(const void* bytes, std::size_t length);

  const unsigned char* data() const { return m_data.get(); }
  std::size_t dataLength() const { return m_dataLength; }
  const char* text() const { return m_text ? m_text.get() : ""; }
  std::size_t textLength() const { return m_textLength; }

 private:
  std::unique_ptr<unsigned char[]> m_data;
  std::unique_ptr<char[]> m_text;
  std::size_t m_dataCapacity = 0;
  std::size_t m_textCapacity = 0;
  std::size_t m_dataLength = 0;
  std::size_t m_textLength = 0;
};

}  // namespace tenmark
