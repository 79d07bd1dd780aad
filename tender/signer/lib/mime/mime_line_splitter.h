// Cuts the bytes written to it into lines (each up to and including its LF) for a line sink; a
// trailing piece without LF waits for the next write. Complete lines in a write are handed on
// in place, without a copy.
#pragma once

#include <string>

#include "tender/signer/lib/mime/text_encoder.h"

namespace tenmark {

class MimeLineSplitter {
 public:
  static constexpr std::size_t kInitialCapacity = 65536;
  explicit MimeLineSplitter(LineSink& sink) : m_sink(sink) { m_pending.reserve(kInitialCapacity); }

  void write(const char* data, std::size_t length);
  // The piece that has no LF yet.
  const std::string& pending() const { return m_pending; }

 private:
  LineSink& m_sink;
  std::string m_pending;
};

}  // namespace tenmark
