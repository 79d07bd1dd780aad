// Base64 tables and the group loops.
#include "tender/signer/lib/util/base64_codec.h"

#include <array>
#include <cstring>

namespace tenmark {
namespace {

// Converts between Base64 text and bytes in two buffers that the codec owns. Decoding first copies
// the text without white space into the text buffer, then turns groups of four characters into
// three bytes. Encoding copies the input into the data buffer and writes the text from there. Both
// pass their buffers through prepare first and zero what lies past the result.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks have their top two bits set while alphabet values stop at 63, so a single test with
// 0xC0 finds either one.
constexpr unsigned char kOutside = 254, kPad = 255;

// Every entry 254; the alphabet gets 0 to 63 and '=' 255. The original's table also took each
// character with its top bit set; those are outside the alphabet here, so 8-bit text is no Base64.
const std::array<unsigned char, 256>& decodeTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t;
    t.fill(kOutside);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    t['='] = kPad;
    return t;
  }();
  return table;
}

bool isWhiteSpace(unsigned char c) { return (c >= 7 && c <= 13) || c == 32; }

// Makes room for n bytes plus a terminator, in 4096-byte steps.
template <class T>
void prepare(std::unique_ptr<T[]>& buffer, std::size_t& capacity, std::size_t n) {
  // A capacity equal to n is too small because the terminator needs a byte: n = 4096 gives 8192.
  // New storage replaces the old without copying, so earlier contents are lost.
  if (!buffer || capacity <= n) {
    capacity = (n / 4096 + 1) * 4096;
    buffer = std::make_unique_for_overwrite<T[]>(capacity);
  }
}

}  // namespace

void Base64Codec::decode(const char* text) {
  if (text) decode(text, std::strlen(text));
}

void Base64Codec::decode(const char* text, std::size_t length) {
  const auto& table = decodeTable();
  prepare(m_text, m_textCapacity, length);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!isWhiteSpace(c)) m_text[kept++] = static_cast<char>(c);
  }
  std::memset(m_text.get() + kept, 0, m_textCapacity - kept);
  m_textLength = kept;
  prepare(m_data, m_dataCapacity, length);
  m_dataLength = 0;

  const auto* in = reinterpret_cast<const unsigned char*>(m_text.get());
  // Padding may end the last complete group only.
  std::size_t pads = 0;
  while (pads < kept && pads < 3 && in[kept - 1 - pads] == '=') ++pads;
  std::size_t body = kept - pads;
  // Three '=' at the end are refused here. An '=' further forward stays in the body, where its
  // table value 255 fails the 0xC0 test.
  bool valid = pads <= 2 && (pads == 0 || kept % 4 == 0);
  const std::size_t whole = body / 4;
  unsigned char* out = m_data.get();
  for (std::size_t g = 0; valid && g < whole; ++g, in += 4, out += 3) {
    const unsigned a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
    if ((a | b | c | d) & 0xC0) valid = false;
    // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, giving 0x4D616E, the bytes of
    // "Man".
    const unsigned v = a << 18 | b << 12 | c << 6 | d;
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
  }
  std::size_t produced = whole * 3;
  const std::size_t rest = body % 4;
  if (valid && rest) {
    unsigned v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // Absent characters count as zero bits: "TQ==" has a body of 2, v is 0x4D0000 and one byte,
      // 0x4D, is kept.
      const unsigned x = i < rest ? table[in[i]] : 0;
      if (x & 0xC0) valid = false;
      v = v << 6 | (x & 0x3F);
    }
    out[0] = static_cast<unsigned char>(v >> 16);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v);
    produced += rest - 1;  // 2 characters carry 1 byte, 3 carry 2, a single one none
  }
  if (!valid) produced = 0;
  m_dataLength = produced;
  // Also wipes the bytes that groups before a bad character had already written.
  std::memset(m_data.get() + produced, 0, m_dataCapacity - produced);
}

void Base64Codec::encode(const void* bytes, std::size_t length) {
  prepare(m_data, m_dataCapacity, length);
  if (length) std::memcpy(m_data.get(), bytes, length);
  std::memset(m_data.get() + length, 0, m_dataCapacity - length);
  m_dataLength = length;
  // Twice the length covers four characters for every three bytes from 2 bytes up; a single byte
  // needs 4, which the smallest buffer of 4096 holds.
  prepare(m_text, m_textCapacity, 2 * length);

  const unsigned char* in = m_data.get();
  char* out = m_text.get();
  std::size_t left = length;
  for (; left >= 3; left -= 3, in += 3, out += 4) {
    const unsigned v = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
  }
  if (left) {
    const unsigned v = unsigned(in[0]) << 16 | (left == 2 ? unsigned(in[1]) << 8 : 0u);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
    out += 4;
  }
  m_textLength = static_cast<std::size_t>(out - m_text.get());
  std::memset(out, 0, m_textCapacity - m_textLength);
}

}  // namespace tenmark
