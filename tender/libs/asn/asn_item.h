// One ASN.1 element: where its content lies in an input, read lazily, and the setters that give
// an item a value of its own for writing.
#pragma once

#include <cstdint>

#include "tender/libs/asn/asn_tag.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/input.h"
#include "tender/libs/util/pelmo_c.h"

namespace CryptoPP {
class Integer;
}

namespace pelmo {

class ASNItem : public InputAdapter {
 public:
  uint32_t offset = 0;  // first content octet in the input
  ASNTag tag;
  int32_t contentLength = 0;  // -1: indefinite
  int32_t headerLength = 0;
  uint32_t elementStart = 0;  // identifier octet in the input

  // The content. Definite: false, before allocating, when the content runs past the input, and
  // false on a short read. Indefinite: the joined segments up to end-of-contents, only for an
  // input below 10000 octets.
  bool readValue(ByteString& out) const;
  // Passes the content to the sink in pieces of at most 65536 octets; false on a short read.
  bool streamValue(PelmoOutput_C sink) const;
  bool readOID(OIDVector& out) const;
  bool readInteger(CryptoPP::Integer& out) const;
  // Low 32 bits of the unsigned content value.
  bool readInt(int& out) const;
  bool readTime(DateTime& out) const;
  // Header (writeHeader) then content.
  bool streamWithHeader(PelmoOutput_C sink) const;

  // A copy of the octets with the given tag number (0x20 added for 16 and 17).
  void setPrimitive(const ByteString& octets, int tagNumber);
  void setOctetString(const ByteString& octets) { setPrimitive(octets, 4); }
  void setOID(const OIDVector& oid);
  // GeneralizedTime "YYYYMMDDhhmmssZ".
  void setTime(const DateTime& time);
  // One whole DER element: tag and length parsed, everything after the header becomes the
  // content input. A malformed header leaves the item as it was; false then.
  bool setObjectData(const unsigned char* begin, const unsigned char* end);
  // A copy of [first, last) as the input, content at position.
  void setData(const unsigned char* first, const unsigned char* last, uint32_t position);
  void setInput(SeekableInput* input) { InputAdapter::operator=(input); }
};

namespace ASNUtil {
// "%.4d%.2d%.2d%.2d%.2d%.2d"; returns the length.
int formatTime(char* buffer, const DateTime& time);
}  // namespace ASNUtil

}  // namespace pelmo
