// The streaming Base64 encoder of attachment contents: standard alphabet, "=" padding, lines of
// a fixed length, each ended with CR LF and handed to the sink as it fills.
#pragma once

#include <cstddef>

#include "tender/libs/util/pelmo_c.h"

namespace tenmark {

// Receives the encoder's lines.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void writeLine(const char* data, std::size_t length) = 0;
};

class TextEncoder {
 public:
  // Lines longer than kMaxLineLength are cut to it (with a trace line).
  static constexpr int kMaxLineLength = 1022;

  TextEncoder(LineSink& sink, int lineLength);
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  void write(const void* data, std::size_t length);
  // The pending group with padding, and the last line when it is not empty.
  void flush();
  // {this, table}: entry 0 writes, for a file-content hook.
  PelmoOutput_C asOutput();

 private:
  void put(char c) {
    m_line[m_fill++] = c;
    if (m_fill == m_lineLength) endLine();
  }
  void putGroup(const unsigned char* group);
  void endLine();

  LineSink& m_sink;
  int m_lineLength;
  unsigned char m_pending[3] = {};
  int m_pendingCount = 0;
  char m_line[1024];
  int m_fill = 0;
};

}  // namespace tenmark
