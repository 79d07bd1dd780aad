// ASN.1 identifier and length octets: reading, encoding, and tags written as text.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace pelmo {

struct ASNTag {
  int number = 0;      // tag number (low five bits, or the high-tag-number form's value)
  int identifier = 0;  // the first identifier octet as encoded

  ASNTag() = default;
  ASNTag(int n, int id) : number(n), identifier(id) {}
  static ASNTag fromIdentifier(unsigned char octet) { return {octet & 0x1F, octet}; }
  // Universal tag: the constructed bit is added for SEQUENCE (16) and SET (17) only.
  static ASNTag universal(int n) { return {n, (n == 16 || n == 17) ? n | 0x20 : n}; }
  static ASNTag withConstructed(int n, bool constructed) { return {n, constructed ? n | 0x20 : n}; }
  bool constructed() const { return (identifier & 0x20) != 0; }

  // Identifier plus length octets for a content length (-1: indefinite); throws as encode does.
  int headerSize(int32_t length) const;
  // Encodes identifier and length octets and hands them to write(context, octets, count) at once.
  void writeHeader(void* context, void (*write)(void*, const char*, int), int32_t length) const;
};

// Universal type name of a tag number ("SEQUENCE", "*****UNKNOWN_TAG:40").
std::string typeName(int number);
// Type name followed by the identifier as "[%x]": SEQUENCE[30], EOC[a0].
std::ostream& operator<<(std::ostream& out, const ASNTag& tag);
std::string tagText(const ASNTag& tag);

// Reads identifier and length at p (before end) and returns the position of the first content
// octet. Throws ASNException "parseType" (no identifier octet), "parseLength 1" (no length
// octet), "parseLength 2" (long-form octets reach the end of the data, or more than four of
// them, or a value of 2^31 or more, which a signed 32-bit length cannot carry). length is -1 for
// the indefinite form.
const unsigned char* parseType(const unsigned char* p, const unsigned char* end, ASNTag& tag);
const unsigned char* parseLength(const unsigned char* p, const unsigned char* end, int32_t& length);
const unsigned char* parseTag(ASNTag& tag, const unsigned char* p, const unsigned char* end,
                              int32_t& length);

// Octets (1 to 4) that hold the value big-endian without leading zero octets.
int lengthByteCount(uint32_t value);

// Identifier and length octets in a 256-octet buffer.
class TagLengthEncoder {
 public:
  // Appends the header; throws "TagLengthEncoder : t > 255" for tag numbers of 32 and above.
  int encode(const ASNTag& tag, int32_t length);
  const unsigned char* data() const { return m_buffer; }
  int count() const { return m_count; }

 private:
  unsigned char m_buffer[256];
  int m_count = 0;
};

}  // namespace pelmo
