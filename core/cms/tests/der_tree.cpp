// A DER tree for tests: single-byte tags, definite lengths.
#include "core/cms/tests/der_tree.h"

#include <stdexcept>

namespace qem::cms::test {

namespace {

// Turns DER bytes into a tree of nodes and back. ParseAt reads one element, moves the caller's
// position past it and recurses until a constructed element's content is used up; Parse returns
// the first element and ignores bytes after it. Encode computes lengths anew from the current
// content, so a test can change value or kids without patching enclosing lengths.
DerNode ParseAt(const Bytes& b, size_t& pos, size_t end) {
  if (pos + 2 > end) throw std::runtime_error("DER cut off");
  DerNode node;
  node.tag = b[pos++];
  size_t length = b[pos++];
  if (length == 0x80) throw std::runtime_error("indefinite length");
  if (length > 0x80) {
    const size_t n = length & 0x7F;
    length = 0;
    for (size_t i = 0; i < n; ++i) length = (length << 8) | b.at(pos++);
  }
  if (pos + length > end) throw std::runtime_error("DER element too long");
  node.constructed = (node.tag & 0x20) != 0;
  if (node.constructed) {
    size_t p = pos;
    while (p < pos + length) node.kids.push_back(ParseAt(b, p, pos + length));
  } else {
    node.value.assign(b.begin() + static_cast<long>(pos),
                      b.begin() + static_cast<long>(pos + length));
  }
  pos += length;
  return node;
}

}  // namespace

DerNode DerNode::Parse(const Bytes& der) {
  size_t pos = 0;
  return ParseAt(der, pos, der.size());
}

Bytes DerNode::Encode() const {
  Bytes content;
  if (constructed) {
    for (const DerNode& kid : kids) {
      const Bytes k = kid.Encode();
      content.insert(content.end(), k.begin(), k.end());
    }
  } else {
    content = value;
  }
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    // The length goes big-endian without leading zeros, after a byte that counts its bytes: 300
    // gives 82 01 2C.
    Bytes len;
    for (size_t v = n; v > 0; v >>= 8) len.insert(len.begin(), static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// constructed stays false whatever the tag, so Encode writes value and ignores kids.
DerNode Primitive(unsigned char tag, Bytes value) {
  DerNode node;
  node.tag = tag;
  node.value = std::move(value);
  return node;
}

}  // namespace qem::cms::test
