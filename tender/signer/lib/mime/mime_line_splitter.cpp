#include "tender/signer/lib/mime/mime_line_splitter.h"

#include <cstring>

namespace tenmark {

void MimeLineSplitter::write(const char* data, std::size_t length) {
  const char* end = data + length;
  while (data < end) {
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    if (!lf) {
      m_pending.append(data, end);
      return;
    }
    const std::size_t count = static_cast<std::size_t>(lf - data) + 1;
    if (m_pending.empty()) {
      m_sink.writeLine(data, count);
    } else {
      m_pending.append(data, count);
      m_sink.writeLine(m_pending.data(), m_pending.size());
      m_pending.clear();
    }
    data += count;
  }
}

}  // namespace tenmark
