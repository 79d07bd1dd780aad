// The few DER pieces the component writes and reads: definite lengths, TLVs, small integers.
#pragma once

#include <cstddef>
#include <string>

namespace xmlsig_component {

inline std::string Length(size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

inline std::string Tlv(unsigned char tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) + Length(content.size()) + content;
}

inline std::string Integer(long value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  } while (value > 0);
  if (static_cast<unsigned char>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
  return Tlv(0x02, bytes);
}

// One TLV of text at at (advanced past it): its tag, or -1 when no whole TLV is there. Only
// single-byte tags and definite lengths of up to four bytes.
inline int NextTlv(const std::string& text, size_t& at, std::string& content) {
  if (at + 2 > text.size()) return -1;
  const int tag = static_cast<unsigned char>(text[at]);
  size_t pos = at + 1;
  size_t length = static_cast<unsigned char>(text[pos++]);
  if (length & 0x80) {
    const size_t count = length & 0x7F;
    if (count == 0 || count > 4 || pos + count > text.size()) return -1;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<unsigned char>(text[pos++]);
  }
  if (length > text.size() - pos) return -1;
  content = text.substr(pos, length);
  at = pos + length;
  return tag;
}

}  // namespace xmlsig_component
