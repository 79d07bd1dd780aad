// The escaped form, bounded inflation and the Up predictor.
#include "pdf/syntax/stream_filters.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "pdf/syntax/pdf_ids.h"

std::string EscapeBytes(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = p[i];
    if (b == '\\' || b < 0x20 || b > 0x7E) {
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
    if (text[i] == '\\' && i + 3 < text.size()) {
      // Not checked to be digits: the form only ever holds what EscapeBytes wrote.
      value = (static_cast<unsigned>(text[i + 1] - '0') * 64u +
               static_cast<unsigned>(text[i + 2] - '0') * 8u + static_cast<unsigned>(text[i + 3] - '0')) &
              0xFFu;
      i += 3;
    }
    if (output && count < capacity) output[count] = static_cast<unsigned char>(value);
    ++count;
  }
  return count;
}

std::string DecodeOctalEscapes(std::string_view text) {
  std::string bytes(DecodeOctalEscapes(nullptr, 0, text), '\0');
  DecodeOctalEscapes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text);
  return bytes;
}

std::string InflateBounded(std::string_view input) {
  // The ratio is measured against the input used so far, so a bomb is found after its first
  // megabyte instead of after the cap (zlib needs about a second for 256 MiB of such output).
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  std::string output;
  for (;;) {
    const std::size_t before = output.size();
    output.resize(before + kChunk);
    z.next_out = reinterpret_cast<Bytef*>(output.data() + before);
    z.avail_out = static_cast<uInt>(kChunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    output.resize(before + kChunk - z.avail_out);
    const auto produced = static_cast<std::int64_t>(output.size());
    if (produced > qem::pdf::kMaxInflatedBytes ||
        (produced > static_cast<std::int64_t>(kChunk) &&
         produced > qem::pdf::kMaxInflateRatio * static_cast<std::int64_t>(z.total_in))) {
      inflateEnd(&z);
      return {};  // no data rather than a part of a bomb
    }
    // Corrupt or truncated data give what was produced.
    if (rc != Z_OK || (z.avail_out != 0 && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  return output;
}

std::string RemoveUpPredictor(std::string_view data, std::int64_t columns) {
  if (columns <= 0) return std::string(data);
  const std::size_t c = static_cast<std::size_t>(std::min<std::int64_t>(columns, static_cast<std::int64_t>(data.size())));
  std::string out;
  out.reserve(data.size());
  std::string previous(c, '\0');
  bool first = true;
  for (std::size_t row = 0; row < data.size(); row += c + 1) {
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
