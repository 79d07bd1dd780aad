/*
 * Wraps the ASN.1 library's text conversion; `::EncodedString` is the library's type, not this
 * namespace.
 */
#include "tender/signer/crypto/encoded_string_bytes.h"

#include "tender/libs/asn/asn_decoder.h"

namespace tenmark::EncodedString {

pelmo::ByteString toByteString(const ::EncodedString& value) {
  return pelmo::ByteString(pelmo::EncodedStringText::toString(value));
}

}  // namespace tenmark::EncodedString
