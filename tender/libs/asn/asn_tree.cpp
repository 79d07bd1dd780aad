// Encoding tree nodes, the tree-building visitor and the PKCS#1 v1.5 block.
#include "tender/libs/asn/asn_tree.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/oid_vector.h"
#include "tender/libs/util/base64.h"

namespace pelmo {
namespace {

// Builds a tree of encodable nodes from a visitor walk, writes it with computed lengths, and uses
// it to form the PKCS#1 v1.5 block. A walk calls start, visit for a node, enter to go below the
// node just made, and leave to come back; a stack of cursors remembers where the next node goes at
// each level. A parent owns its first child and each sibling owns the next, while parent pointers
// are plain and have to be cleared when a node leaves its list.
void appendBytes(void* context, const char* data, int length) {
  if (length > 0) static_cast<ByteString*>(context)->appendBytes(data, static_cast<std::size_t>(length));
}
const void* const kByteStringSink[4] = {reinterpret_cast<const void*>(&appendBytes), nullptr, nullptr,
                                        nullptr};

using WriteFn = void (*)(void*, const char*, int);
WriteFn writeOf(PelmoOutput_C sink) {
  return sink.functions ? reinterpret_cast<WriteFn>(const_cast<void*>(sink.functions[0])) : nullptr;
}

}  // namespace

// The sink keeps only the address of target, so target must outlive it.
PelmoOutput_C byteStringSink(ByteString& target) { return {&target, kByteStringSink}; }

ASNTree::Node::Node(Cursor& cursor, const ASNItem& item, const ASNBuild::Descriptor& descriptor)
    : m_content(item), m_name(descriptor.name ? descriptor.name : "") {
  insertAt(cursor);
}

void ASNTree::Node::insertAt(Cursor& cursor) {
  m_parent = cursor.parent;
  if (cursor.last) {
    // The last node must still be a child of the cursor's parent, or the new node would sit in one
    // list and name another parent. Detaching that last node makes a cursor stale in this way,
    // since its parent becomes null.
    if (cursor.last->m_parent != cursor.parent) {
      std::ostringstream s;
      s << "ASNTree::Node::insert_new_node : " << static_cast<const void*>(cursor.last->m_parent) << " <> "
        << static_cast<const void*>(cursor.parent);
      m_parent = nullptr;
      throw ASNException(s.str());
    }
    // Taking over the successor first keeps the rest of the list when a node goes into the middle.
    m_next = cursor.last->m_next;
    cursor.last->m_next = this;
  } else if (cursor.parent) {
    // Without a last node the new one goes in front of any children already there.
    m_next = cursor.parent->m_firstChild;
    cursor.parent->m_firstChild = this;
  }
  cursor.last = this;
}

ASNTree::Node::~Node() {
  if (m_parent) detach();
  clearChildren();
}

void ASNTree::Node::detach() {
  Node* parent = m_parent;
  if (!parent) return;
  RefPtr<Node> self = this;  // unlinking drops the parent's reference
  if (parent->m_firstChild.get() == this) {
    parent->m_firstChild = m_next;
  } else {
    for (Node* s = parent->m_firstChild.get(); s; s = s->m_next.get())
      if (s->m_next.get() == this) {
        s->m_next = m_next;
        break;
      }
  }
  m_next.reset();
  // Cleared before self lets go of its reference, so a destructor run at that point does not try
  // to detach again.
  m_parent = nullptr;
}

RefPtr<ASNTree::Node> ASNTree::Node::releaseChildren() {
  RefPtr<Node> first = std::move(m_firstChild);
  for (Node* c = first.get(); c; c = c->m_next.get()) c->m_parent = nullptr;
  return first;
}

void ASNTree::Node::clearChildren() {
  RefPtr<Node> child = std::move(m_firstChild);
  while (child) {
    // The next sibling is moved out before the child is released, so a long list is freed in this
    // loop and not by destructors nested one per sibling. A child referenced elsewhere survives
    // without a parent.
    RefPtr<Node> next = std::move(child->m_next);
    child->m_parent = nullptr;
    child = std::move(next);
  }
}

int32_t ASNTree::Node::encodedSize(bool withHeader) const {
  if (m_content.contentLength == -1) return -1;
  int64_t size = 0;
  if (m_firstChild) {
    for (const Node* c = m_firstChild.get(); c; c = c->m_next.get()) {
      const int32_t s = c->encodedSize(true);
      // One indefinite child makes each enclosing level indefinite as well, because no total can
      // be given for it.
      if (s < 0) return -1;
      size += s;
    }
  } else {
    size = m_content.contentLength;
  }
  if (size > 0x7FFFFFFF) throw ASNException("encodedSize : too large");
  // For an AlgorithmIdentifier with a 5-octet OID and a NULL, the children give (5 + 2) + (0 + 2)
  // = 9, and the header makes it 11.
  if (withHeader) size += m_content.tag.headerSize(static_cast<int32_t>(size));
  return static_cast<int32_t>(size);
}

bool ASNTree::Node::write(PelmoOutput_C sink, bool withHeader) const {
  const int32_t len = encodedSize(false);
  if (withHeader) m_content.tag.writeHeader(sink.context, writeOf(sink), len);
  if (m_firstChild) {
    for (const Node* c = m_firstChild.get(); c; c = c->m_next.get()) c->write(sink, true);
    // Closes the 80 length octet written for -1. This also applies to a node whose own
    // contentLength is definite but which has an indefinite descendant.
    if (len == -1) writeOutput(sink, "\0\0", 2);
    return true;
  }
  return m_content.streamValue(sink);
}

void ASNTree::start() {
  m_capture = nullptr;
  m_root.clearChildren();
  m_stack.assign(1, Cursor{&m_root, nullptr});
}

// The node visited last becomes the parent, so visit must come before enter. The cursor underneath
// keeps its position, and after leave the next node follows that parent as a sibling.
void ASNTree::enter() { m_stack.push_back(Cursor{m_stack.back().last, nullptr}); }

void ASNTree::leave() {
  // The bottom cursor is never popped, because visit and enter use back() without a check.
  if (m_stack.size() > 1) m_stack.pop_back();
}

void ASNTree::visit(const ASNItem& record, const ASNBuild::Descriptor& descriptor) {
  RefPtr<Node> node(PELMO_NEW Node(m_stack.back(), record, descriptor));
  if (m_capture) {
    *m_capture = node;
    // Cleared after one use, so later nodes do not overwrite the slot.
    m_capture = nullptr;
  }
}

RefPtr<ASNTree::Node> ASNTree::takeTopLevel() {
  RefPtr<Node> first = m_root.releaseChildren();
  // The old cursors may point to nodes that now belong to the caller, so the next visit has to
  // start afresh under the root.
  m_stack.assign(1, Cursor{&m_root, nullptr});
  return first;
}

namespace ASNBuild {
bool putData(ASNTree& tree, PelmoOutput_C sink) {
  ASNTree::Node* first = tree.root().firstChild();
  try {
    return first && first->write(sink, true);
  } catch (const ASNException&) {
    // A tree read from outside may hold a tag number the writer cannot encode (32 and up).
    return false;
  }
}
}  // namespace ASNBuild

bool makeSignatureBlock(const OIDVector& digestAlgorithm, const SignatureRequest& request) {
  ByteString t;
  if (!digestAlgorithm.empty()) {
    ASNBuild::Sequence info;
    ASNBuild::Sequence algorithm;
    ASNBuild::OID oid(digestAlgorithm);
    ASNBuild::Null null;
    ASNBuild::OctetString digest;
    digest.value = ByteString(request.data, request.length);
    algorithm.children({&oid, &null});
    info.children({&algorithm, &digest});
    ASNTree tree;
    ASNBuild::tryWalk(&info, tree);
    ASNBuild::putData(tree, byteStringSink(t));
    algorithm.unlink();
    info.unlink();
    oid.unlink();
    null.unlink();
  } else {
    t.appendBytes(request.data, request.length);
  }
  if (request.k == 0) {
    writeOutput(request.sink, t.data(), static_cast<int>(t.size()));
    return true;
  }
  // Tested before any output. A 20-octet SHA-1 digest gives a T of 35 octets, so k must be at
  // least 46; with k = 128 the loop below adds 90 FF octets.
  if (request.k < t.size() + 11) return false;
  ByteString block;
  block += '\0';
  block += '\x01';
  while (t.size() + block.size() + 1 < request.k) block += '\xFF';
  block += '\0';
  block += t;
  writeOutput(request.sink, block.data(), static_cast<int>(block.size()));
  return true;
}

namespace {
// A diagnostic listing, not a copy: a leaf shows at most this many octets (then "...").
constexpr unsigned kDumpedOctets = 1024;
}  // namespace

void ASNTree::Node::dump(std::ostream& out, const Node* node, const std::string& indent) {
  if (!node) {
    out << indent << "0x0\n";
    return;
  }
  std::string value;
  const ASNItem& c = node->content();
  if (!node->firstChild() && c.contentLength > 0) {
    OIDVector oid;
    if (c.tag.number == 6 && c.readOID(oid)) value = OIDNameTree::nameOf(oid);
    // Also reached for an OID that did not decode or has no text, which is then shown as octets.
    if (value.empty()) {
      const unsigned n = std::min(static_cast<unsigned>(c.contentLength), kDumpedOctets);
      std::vector<unsigned char> bytes(n);
      const unsigned got = c.read(c.offset, bytes.data(), n);
      static const char hex[] = "0123456789abcdef";
      for (unsigned i = 0; i < got; ++i) {
        value += hex[bytes[i] >> 4];
        value += hex[bytes[i] & 15];
        value += ' ';
      }
      // Compared with the octets actually read, so the dots mark a short read as well as the cap.
      if (static_cast<unsigned>(c.contentLength) > got) value += "...";
    }
    // Each octet takes three characters: ten fit on the line with exactly 30, eleven move to a new
    // one.
    if (value.size() > 30) value = "\n" + value;
  }
  out << indent << c.tag << "[" << node->encodedSize(false) << "] : " << node->name() << value << "\n";
  for (const Node* child = node->firstChild(); child; child = child->nextSibling()) dump(out, child, indent + "  ");
}

}  // namespace pelmo
