// The escaped form, bounded inflation and the Up predictor.
#include "pdf/stream_filters.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "pdf/pdf_ids.h"

// Turns bytes into printable text and back, inflates zlib data under a size limit and undoes
// row-wise differences. The escaped form keeps printable ASCII and writes each other byte, and the
// backslash, as a backslash with three octal digits, so the decoder can step by a fixed four
// characters. Inflation and the predictor are independent of the escapes and keep no state between
// calls.
std::string EscapeBytes(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = p[i];
    if (b == '\\' || b < 0x20 || b > 0x7E) {
      // Four characters and the terminating zero: byte 10 becomes \012 and the backslash itself
      // \134.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%.3o", b);
      text.append(escape, 4);
    } else {
      text.push_back(static_cast<char>(b));
    }
  }
  return text;
}

std::size_t DecodeOctalEscapes(unsigned char* output, std::size_t capacity, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = static_cast<unsigned char>(text[i]);
    // \101 gives 1 * 64 + 0 * 8 + 1 = 65. A backslash with fewer than three characters behind it
    // is taken as a plain byte.
    if (text[i] == '\\' && i + 3 < text.size()) {
      // Not checked to be digits: the form only ever holds what EscapeBytes wrote.
      value = (static_cast<unsigned>(text[i + 1] - '0') * 64u +
               static_cast<unsigned>(text[i + 2] - '0') * 8u + static_cast<unsigned>(text[i + 3] - '0')) &
              0xFFu;
      i += 3;
    }
    // Counting goes on without an output or past its capacity, so the result is the full size
    // needed.
    if (output && count < capacity) output[count] = static_cast<unsigned char>(value);
    ++count;
  }
  return count;
}

std::string DecodeOctalEscapes(std::string_view text) {
  // The first pass only measures; the second fills a string of exactly that size.
  std::string bytes(DecodeOctalEscapes(nullptr, 0, text), '\0');
  DecodeOctalEscapes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text);
  return bytes;
}

std::string InflateBounded(std::string_view input) {
  // An empty input counts as one byte here, and the first room below adds one, so the room does
  // not start at 0, where doubling would never enlarge it.
  const std::int64_t cap = std::min<std::int64_t>(
      qem::pdf::kMaxInflatedBytes,
      qem::pdf::kMaxInflateRatio * static_cast<std::int64_t>(std::max<std::size_t>(input.size(), 1)));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  std::string output;
  // Ordinary object and cross-reference streams inflate in one pass of ten times their size.
  std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(cap), input.size() * 10 + 1);
  for (;;) {
    if (output.size() == room) {
      if (static_cast<std::int64_t>(room) >= cap) {
        // More than the cap: no data at all rather than a part of it.
        inflateEnd(&z);
        return {};
      }
      room = static_cast<std::size_t>(std::min<std::int64_t>(cap, static_cast<std::int64_t>(room) * 2));
    }
    const std::size_t before = output.size();
    output.resize(room);
    // Growing the string may move it, so the output pointer is set anew for each pass; zlib keeps
    // its own place in the input.
    z.next_out = reinterpret_cast<Bytef*>(output.data() + before);
    z.avail_out = static_cast<uInt>(room - before);
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    output.resize(room - z.avail_out);
    // Corrupt or truncated data give what was produced.
    if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
    if (output.size() < room) break;  // no further progress possible: the input is used up
  }
  inflateEnd(&z);
  return output;
}

std::string RemoveUpPredictor(std::string_view data, std::int64_t columns) {
  if (columns <= 0) return std::string(data);
  // Limiting the columns to the data's size keeps a huge declared width from allocating a huge
  // row.
  const std::size_t c = static_cast<std::size_t>(std::min<std::int64_t>(columns, static_cast<std::int64_t>(data.size())));
  std::string out;
  out.reserve(data.size());
  std::string previous(c, '\0');
  bool first = true;
  // Each row is one leading byte, skipped without being looked at, and c data bytes. With 2
  // columns, 02 01 05 02 01 01 gives 01 05 and then 02 06.
  for (std::size_t row = 0; row < data.size(); row += c + 1) {
    // The last row may be short, even empty when only its leading byte is left.
    const std::size_t n = std::min(c, data.size() - row - 1);
    std::string current(data.substr(row + 1, n));
    if (!first) {
      for (std::size_t i = 0; i < n; ++i) {
        current[i] = static_cast<char>(static_cast<unsigned char>(current[i]) +
                                       static_cast<unsigned char>(previous[i]));
      }
    }
    first = false;
    std::copy(current.begin(), current.end(), previous.begin());
    out.append(current);
  }
  return out;
}
