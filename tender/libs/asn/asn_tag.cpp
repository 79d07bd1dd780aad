// Identifier and length octets (ITU-T X.690 8.1.2, 8.1.3).
#include "tender/libs/asn/asn_tag.h"

#include <cstdio>
#include <ostream>
#include <sstream>

#include "tender/libs/asn/asn_exception.h"

namespace pelmo {

// Turns identifier and length octets into an ASNTag and a signed length, and back again. parseTag
// chains parseType and parseLength, each of which returns the position after the octets it
// consumed and throws when they run out. For output, headerSize and writeHeader both run a fresh
// TagLengthEncoder, so the size computed for a header agrees with the octets written. A length of
// -1 stands for the indefinite form in both directions.
std::string typeName(int number) {
  switch (number) {
    case 0: return "EOC";
    case 1: return "BOOLEAN";
    case 2: return "INTEGER";
    case 3: return "BITSTRING";
    case 4: return "OCTET_STRING";
    case 5: return "NULL";
    case 6: return "OBJECT_IDENTIFIER";
    case 7: return "OBJECT_DESCRIPTOR";
    case 8: return "EXTERNAL";
    case 9: return "REAL";
    case 10: return "ENUMERATED";
    case 12: return "UTF8_STRING";
    case 16: return "SEQUENCE";
    case 17: return "SET";
    case 18: return "NUMERIC_STRING";
    case 19: return "PRINTABLE_STRING";
    case 20: return "T61STRING";
    case 21: return "VIDEOTEXT_STRING";
    case 22: return "IA5STRING";
    case 23: return "UTC_TIME";
    case 24: return "GENERALIZED_TIME";
    case 25: return "GRAPHIC_STRING";
    case 26: return "VISIBLE_STRING";
    case 27: return "GENERAL_STRING";
    case 30: return "UNICODE_STRING";
    case 256: return "UNICODE_STRING_X";
    default: return "*****UNKNOWN_TAG:" + std::to_string(number);
  }
}

std::ostream& operator<<(std::ostream& out, const ASNTag& tag) {
  char id[16];
  std::snprintf(id, sizeof id, "[%x]", static_cast<unsigned>(tag.identifier));
  return out << typeName(tag.number) << id;
}

std::string tagText(const ASNTag& tag) {
  std::ostringstream s;
  s << tag;
  return s.str();
}

const unsigned char* parseType(const unsigned char* p, const unsigned char* end, ASNTag& tag) {
  if (p >= end) throw ASNException("parseType");
  tag.identifier = *p;
  tag.number = *p & 0x1F;
  ++p;
  // A value of 31 in the low five bits announces the high-tag-number form: seven bits per octet,
  // with the top bit set on all but the last. So 1F 81 00 gives number 128, while identifier stays
  // 1F.
  if (tag.number != 31) return p;
  uint32_t number = 0;
  for (;;) {
    if (p >= end) throw ASNException("parseType");
    const unsigned char octet = *p++;
    number = (number << 7) | (octet & 0x7F);
    if (!(octet & 0x80)) break;
  }
  tag.number = static_cast<int>(number);
  return p;
}

const unsigned char* parseLength(const unsigned char* p, const unsigned char* end, int32_t& length) {
  if (p >= end) throw ASNException("parseLength 1");
  const unsigned char first = *p;
  if (!(first & 0x80)) {
    length = first;
    return p + 1;
  }
  // Tested before the long form, where 0x80 would mean no length octets and come out as length 0.
  if (first == 0x80) {
    length = -1;
    return p + 1;
  }
  const int k = first & 0x7F;
  // More than four octets, or a value that does not fit a signed 32-bit length, would be read
  // as a different (wrapped or negative) length.
  if (k > 4 || end - (p + 1) <= k) throw ASNException("parseLength 2");
  uint32_t value = 0;
  // Big-endian, so 82 01 2C gives 300.
  for (int i = 1; i <= k; ++i) value = (value << 8) | p[i];
  if (value > 0x7FFFFFFFu) throw ASNException("parseLength 2");
  length = static_cast<int32_t>(value);
  return p + 1 + k;
}

const unsigned char* parseTag(ASNTag& tag, const unsigned char* p, const unsigned char* end,
                              int32_t& length) {
  return parseLength(parseType(p, end, tag), end, length);
}

int lengthByteCount(uint32_t value) {
  // Starts at four and drops one for each leading zero octet, but never the last: 300 (0x12C)
  // needs two octets and 0 still takes one.
  int n = 4;
  for (int shift = 24; shift > 0 && (value >> shift) == 0; shift -= 8) --n;
  return n;
}

int TagLengthEncoder::encode(const ASNTag& tag, int32_t length) {
  // Checked before anything is stored. The cast to unsigned makes a negative number fail as well.
  if (static_cast<unsigned>(tag.number) >= 32) throw ASNException("TagLengthEncoder : t > 255");
  m_buffer[m_count++] = static_cast<unsigned char>(tag.identifier);
  if (length == -1) {
    m_buffer[m_count++] = 0x80;
  } else if (length >= 0 && length < 128) {
    m_buffer[m_count++] = static_cast<unsigned char>(length);
  } else {
    const uint32_t v = static_cast<uint32_t>(length);
    const int n = lengthByteCount(v);
    // The long form starts with the count of length octets: 300 becomes 82 01 2C, whereas 127 is
    // the single octet 7F.
    m_buffer[m_count++] = static_cast<unsigned char>(0x80 + n);
    for (int i = n - 1; i >= 0; --i) m_buffer[m_count++] = static_cast<unsigned char>(v >> (8 * i));
  }
  return m_count;
}

int ASNTag::headerSize(int32_t length) const {
  TagLengthEncoder e;
  return e.encode(*this, length);
}

void ASNTag::writeHeader(void* context, void (*write)(void*, const char*, int), int32_t length) const {
  TagLengthEncoder e;
  // Encoding is finished before write is called, so a tag that makes it throw leaves the sink
  // untouched.
  e.encode(*this, length);
  if (write) write(context, reinterpret_cast<const char*>(e.data()), e.count());
}

}  // namespace pelmo
