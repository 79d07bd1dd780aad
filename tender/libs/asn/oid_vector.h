// Object identifiers held by value (at most 19 components), the OID name tree and the map from
// signature algorithms to their digests.
#pragma once

#include <string>

#include "tender/libs/util/byte_string.h"

namespace pelmo {

class OIDVector {
 public:
  static constexpr unsigned kMaxComponents = 19;

  OIDVector() = default;
  explicit OIDVector(unsigned component);
  // Throws "OIDVector::lenError : <len> : OIDVector::OIDVector (const unsigned * p, unsigned len"
  // for more than 19 components.
  OIDVector(const unsigned* p, unsigned len);
  // Decimal numbers separated by blanks ("1 2 840"); null gives the empty value. A dotted text
  // repeats 0 until the twentieth append throws.
  explicit OIDVector(const char* spaced);
  static OIDVector fromDotted(const char* dotted);

  unsigned size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  const unsigned* components() const { return m_components; }
  // Throws "OIDVector::lenError : 20 : resize" when a twentieth component would result.
  void append(unsigned component);
  OIDVector operator+(unsigned component) const;
  // Index above 19 throws with "operator[] const".
  unsigned operator[](unsigned index) const;
  void clear() { m_count = 0; }

  bool operator==(const OIDVector& o) const;
  bool operator!=(const OIDVector& o) const { return !(*this == o); }
  // Fewer components first; equal counts compare from the last component backwards.
  bool operator<(const OIDVector& o) const;

  std::string toString() const;      // 1.2.840.113549
  std::string toSpacedText() const;  // 1 2 840 113549, each as "%d"

  // DER content octets of an OBJECT IDENTIFIER; false when the content ends inside a group or
  // would give more than 19 components (the value is then empty).
  bool decode(const unsigned char* content, unsigned count);
  // Appends the content octets; nothing for fewer than two components.
  void encode(ByteString& out) const;

  // Throws ASNException when value is above 19.
  static void lenError(unsigned value, const char* place);

 private:
  unsigned m_components[20] = {};
  unsigned m_count = 0;
};

// The digest of a signature algorithm; any other identifier unchanged.
const OIDVector& signatureDigestOid(const OIDVector& oid);

namespace OIDNameTree {
void insert(const unsigned* path, unsigned count, const std::string& name);
void insert(const OIDVector& path, const std::string& name);
// The name of the deepest named entry with the numbers after it as "+n" ("pkcs1+99", "+3+5").
std::string nameOf(const OIDVector& oid);
// Distinct names in the tree, for tests.
unsigned nameCount();
}  // namespace OIDNameTree

}  // namespace pelmo
