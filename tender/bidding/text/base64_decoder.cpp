// Base64 decoding of embedded images.
#include "tender/bidding/text/base64_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tendrix {

namespace {

// Both marks lie above 63, so they cannot be mistaken for a 6-bit value, and one test for less
// than 64 sorts out both.
constexpr unsigned char kInvalid = 0xFF;
constexpr unsigned char kPad = 0xFE;

// Every byte: its 6-bit value, the pad mark or invalid; the alphabet and "=" with the top bit
// set map like the plain characters.
const std::array<unsigned char, 256>& table() {
  static const std::array<unsigned char, 256> map = [] {
    std::array<unsigned char, 256> t{};
    t.fill(kInvalid);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i) {
      t[static_cast<unsigned char>(alphabet[i])] = i;
      t[static_cast<unsigned char>(alphabet[i]) | 0x80] = i;
    }
    t['='] = kPad;
    t['=' | 0x80] = kPad;
    return t;
  }();
  return map;
}

// Leaves at least need bytes, all zero; earlier content is lost either way. A need of 4096 on an
// empty buffer gives 8192 bytes.
void ensure(std::vector<unsigned char>& buffer, std::size_t need) {
  if (buffer.size() < need) buffer.assign(Base64Decoder::capacityFor(need), 0);
  else std::fill(buffer.begin(), buffer.end(), 0);
}

bool skipped(unsigned char c) { return (c >= 7 && c <= 13) || c == 32; }

}  // namespace

void Base64Decoder::decode(const char* text) {
  if (text) decode(text, std::strlen(text));
}

void Base64Decoder::decode(const char* text, std::size_t n) {
  // Returns before anything is reset, so after a null text the result of an earlier call still
  // stands.
  if (!text) return;
  const auto& map = table();
  ensure(m_input, n);
  m_inputLength = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!skipped(c)) m_input[m_inputLength++] = c;
  }
  // n bytes are enough: four characters give at most three bytes, and a shorter last group gives
  // fewer bytes than it has characters.
  ensure(m_output, n);
  m_outputLength = 0;
  // One group of up to four characters: pads, invalid and missing places count as 0.
  const auto group = [&](std::size_t at, std::size_t count) {
    unsigned v[4] = {0, 0, 0, 0};
    // Missing places count as pads from the start; invalid characters do not, so they shorten
    // nothing.
    std::size_t pads = 4 - count;
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned char m = map[m_input[at + k]];
      if (m == kPad) ++pads;
      v[k] = m < 64 ? m : 0;
    }
    // "TWE=" has the values 19, 22, 4 and a pad: the bytes are 77, 97 and 0, and one pad leaves
    // the first two, "Ma".
    const unsigned char bytes[3] = {static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
                                    static_cast<unsigned char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)),
                                    static_cast<unsigned char>(((v[2] & 0x03) << 6) | v[3])};
    // The test for 3 or more also keeps the unsigned subtraction from wrapping when all four
    // places are pads.
    const std::size_t take = pads >= 3 ? 0 : 3 - pads;
    for (std::size_t k = 0; k < take; ++k) m_output[m_outputLength++] = bytes[k];
  };
  std::size_t at = 0;
  for (; at + 4 <= m_inputLength; at += 4) group(at, 4);
  if (at < m_inputLength) group(at, m_inputLength - at);
}

}  // namespace tendrix
