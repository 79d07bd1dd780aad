// Base64 readers: bare text or text between dash lines (PEM) into a byte sink.
#pragma once

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// Calls entry 0 of the sink when the table and the entry are set.
void writeOutput(PelmoOutput_C out, const void* data, int length);

// 0: nothing decoded (no sink, a character outside the alphabet, empty text); 1: the text ended
// with '=' or a dash line after data; otherwise the number of bytes written. Blanks and control
// characters are skipped; a line starting with '-' before any data is skipped. On success the
// sink last receives a write of length 0.
int decodeBase64(PelmoOutput_C sink, const CharRange* text);

// The same for text read from an input, in pieces of 1024 bytes, from startOffset.
int decodeBase64Input(PelmoOutput_C sink, PelmoInput_C input, unsigned startOffset);

// Base64 characters in, bytes out to a sink in pieces of up to 10000 bytes. Blanks and control
// characters are skipped; other characters outside the alphabet count in errorCount and are
// skipped; '=' is outside the alphabet (the readers stop before it). Bits left after the last
// character are dropped. The sink's write entry must exist.
class StreamBase64Decoder {
 public:
  static constexpr unsigned kBufferSize = 10000;
  explicit StreamBase64Decoder(PelmoOutput_C sink);
  StreamBase64Decoder(const StreamBase64Decoder&) = delete;
  StreamBase64Decoder& operator=(const StreamBase64Decoder&) = delete;
  ~StreamBase64Decoder() { flush(); }
  void put(char ch);
  // Hands the pending bytes to the sink, also when there are none.
  void flush();

  unsigned produced = 0;
  unsigned errorCount = 0;

 private:
  void emit(unsigned char byte);
  PelmoOutput_C m_sink;
  unsigned char m_buffer[kBufferSize];
  unsigned m_pending = 0;
  int m_validCount = 0;
  unsigned char m_carry = 0;
  unsigned char m_decodeTable[256];
};

}  // namespace pelmo
