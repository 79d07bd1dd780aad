// Encoding trees: nodes that write DER (or BER with indefinite lengths), the visitor that builds
// a tree from a template walk or a read, and the PKCS#1 v1.5 signature block.
#pragma once

#include <ostream>
#include <string>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_item.h"

namespace pelmo {

class ASNTree final : public ASNBuild::Visitor {
 public:
  class Node;
  // The position after which the next node goes into parent's children.
  struct Cursor {
    Node* parent = nullptr;
    Node* last = nullptr;
  };

  class Node final : public RefCounted {
   public:
    Node() = default;
    // Links the new node after cursor.last (or first under cursor.parent) and moves the cursor.
    Node(Cursor& cursor, const ASNItem& item, const ASNBuild::Descriptor& descriptor);
    ~Node() override;

    // -1 when this node is indefinite; children's sizes with headers, else the content length.
    int32_t encodedSize(bool withHeader) const;
    bool write(PelmoOutput_C sink, bool withHeader) const;
    void detach();
    void clearChildren();
    // Takes the child list out; the children keep their sibling links, lose their parent.
    RefPtr<Node> releaseChildren();
    Cursor cursorAtStart() { return {this, nullptr}; }

    Node* parent() const { return m_parent; }
    Node* firstChild() const { return m_firstChild.get(); }
    Node* nextSibling() const { return m_next.get(); }
    const ASNItem& content() const { return m_content; }
    ASNItem& content() { return m_content; }
    const std::string& name() const { return m_name; }
    // One line per node: indent, tag, "[" value size "] : ", name, and for a leaf its value (an
    // OID's name, else its octets in hexadecimal, a long one on lines of its own); children
    // follow with two more blanks. A null node prints "0x0".
    static void dump(std::ostream& out, const Node* node, const std::string& indent);

   private:
    void insertAt(Cursor& cursor);
    Node* m_parent = nullptr;
    RefPtr<Node> m_firstChild;
    RefPtr<Node> m_next;
    ASNItem m_content;
    std::string m_name;
  };

  ASNTree() = default;
  ~ASNTree() override { m_root.clearChildren(); }

  void start() override;
  void enter() override;
  void leave() override;
  void visit(const ASNItem& record, const ASNBuild::Descriptor& descriptor) override;

  Node& root() { return m_root; }
  // Receives exactly the next node made.
  void captureNext(RefPtr<Node>* slot) { m_capture = slot; }
  RefPtr<Node> takeTopLevel();

 private:
  Node m_root;
  std::vector<Cursor> m_stack{Cursor{&m_root, nullptr}};
  RefPtr<Node>* m_capture = nullptr;
};

namespace ASNBuild {
// Writes the tree's first top-level node with its header; false for an empty tree and for a
// tree holding a tag number of 32 or more (which cannot be written; part may have been written).
bool putData(ASNTree& tree, PelmoOutput_C sink);
}  // namespace ASNBuild

// EMSA-PKCS1-v1_5 (RFC 8017 9.2) for the data (a digest): T = DigestInfo { digestAlgorithm,
// NULL, OCTET STRING data } when digestAlgorithm has components, else the data. k = 0 passes
// T unchanged; otherwise 00 01 FF.. 00 T of exactly k octets. False (nothing written) when k
// leaves fewer than eight FF octets (k < |T| + 11), which RFC 8017 forbids.
struct SignatureRequest {
  PelmoOutput_C sink;
  const unsigned char* data;
  unsigned length;
  unsigned k;
};
bool makeSignatureBlock(const OIDVector& digestAlgorithm, const SignatureRequest& request);

// A PelmoOutput_C that appends to a ByteString.
PelmoOutput_C byteStringSink(ByteString& target);

}  // namespace pelmo
