// A DER tree for tests: parse definite-length DER, change elements, encode again.
#pragma once

#include <cstddef>
#include <vector>

namespace qem::cms::test {

using Bytes = std::vector<unsigned char>;

struct DerNode {
  unsigned char tag = 0;
  Bytes value;                // primitive content
  std::vector<DerNode> kids;  // constructed content
  bool constructed = false;

  static DerNode Parse(const Bytes& der);
  Bytes Encode() const;
  DerNode& operator[](std::size_t i) { return kids.at(i); }
};

// A primitive element.
DerNode Primitive(unsigned char tag, Bytes value);

}  // namespace qem::cms::test
