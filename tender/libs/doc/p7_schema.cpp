/*
 * Describes the ASN.1 shape of a SignerInfo and a RecipientInfo as linked template items, and
 * reads DER through them. Each reader builds a local Schema, hangs handlers on the items whose
 * values it wants, links the items into a tree and runs readDocument, during which the handlers
 * fill the caller's struct. The handlers hold references to locals and to that struct, so a
 * template must not outlive the call that built it. The remaining helpers turn tree nodes and byte
 * strings into DER or content octets for callers such as the time-stamp code.
 */
#include "tender/libs/doc/p7_schema.h"

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/util/base64.h"

namespace pelmo::doc {

using namespace ASNBuild;

// The slot is armed before the visit is forwarded, because captureNext refers to the node that the
// forwarded visit is about to add. A descriptor with flag bit 0 set leaves its slot unarmed here,
// but its visit still reaches the tree.
void CaptureTree::visit(const ASNItem& record, const Descriptor& descriptor) {
  if (!(descriptor.flags & 1)) {
    const auto it = m_slots.find(descriptor.serial);
    if (it != m_slots.end()) m_tree.captureNext(it->second);
  }
  m_tree.visit(record, descriptor);
}

// Items refer to one another as children, siblings and alternatives, so the links are cut while
// m_items still holds a reference to every one of them. The references themselves go afterwards,
// when the vector is destroyed.
Schema::~Schema() {
  for (auto& item : m_items) item->unlink();
}

// The low five bits of the identifier are the tag number: 0xA0 gives number 0 and 0xA1 gives
// number 1, while the full octet keeps the class and constructed bits.
Sequence& Schema::constructed(int identifier, const char* name) {
  return make<Sequence>(ASNTag(identifier & 0x1F, identifier), name);
}

// The parameters may be absent, a NULL, an OCTET STRING, an INTEGER, or a SEQUENCE repeating those
// three. The same three items serve both choices, so a handler set through ivOut belongs to an
// OCTET STRING standing alone as well as to one inside "Parameters". The returned references stay
// owned by this Schema.
Sequence& Schema::algorithm(const char* name, OID** oidOut, OctetString** ivOut) {
  auto& seq = make<Sequence>(ASNTag::universal(16), name);
  auto& oid = make<OID>();
  oid.named("Oid");
  auto& null = make<Null>();
  auto& octets = make<OctetString>();
  auto& iter = make<Integer>();
  iter.named("Iter");
  auto& inner = make<Choice>();
  inner.add(&null);
  inner.add(&octets);
  inner.add(&iter);
  inner.repeating();
  auto& parameters = make<Sequence>(ASNTag::universal(16), "Parameters");
  parameters.setFirstChild(&inner);
  auto& choice = make<Choice>();
  choice.add(&null);
  choice.add(&octets);
  choice.add(&iter);
  choice.add(&parameters);
  choice.optional();
  seq.children({&oid, &choice});
  if (oidOut) *oidOut = &oid;
  if (ivOut) *ivOut = &octets;
  return seq;
}

// The tag is taken from the element's own first bytes, so the item announces what it will write.
// The parsed length in n is not kept, since fill hands over the complete element.
RawElement::RawElement(const char* name, ByteString der) : m_der(std::move(der)) {
  m_descriptor.name = name;
  ASNTag t;
  int32_t n = 0;
  parseTag(t, m_der.begin(), m_der.end(), n);
  m_tag = t;
}

void RawElement::fill(ASNItem& record) const {
  if (!record.setObjectData(m_der.begin(), m_der.end())) throw ASNException("RawElement : bad element");
}

namespace {

// Converts each dotted string once and returns a reference into the map. A std::map does not move
// its entries on insertion, so a reference from one call stays valid when a later call adds
// another OID, as in the chained comparisons below.
const OIDVector& oidOf(const char* dotted) {
  static std::map<std::string, OIDVector> cache;
  auto it = cache.find(dotted);
  if (it == cache.end()) it = cache.emplace(dotted, OIDVector::fromDotted(dotted)).first;
  return it->second;
}

// Copies header and content from the source again, starting at the element's first octet: a
// 2-octet header with 5 content octets gives 7 bytes. A negative contentLength means the end is
// unknown, so no size can be computed and the read is refused.
ByteString elementBytes(const SeekableInput& source, const ASNItem& item) {
  if (item.contentLength < 0) throw ASNException("indefinite length inside a SignerInfo");
  ByteString out;
  out.resize(static_cast<std::size_t>(item.headerLength + item.contentLength));
  if (source.read(item.elementStart, out.data(), static_cast<unsigned>(out.size())) != out.size())
    throw ASNException("short element");
  return out;
}

}  // namespace

// The fields are filled while the document is being read, so on false the struct may hold part of
// the values and should be discarded.
bool readSignerInfo(const ByteString& der, SignerValues& out) {
  Schema s;
  RefPtr<MemoryInput> source(PELMO_NEW MemoryInput(der));
  auto& root = s.make<Sequence>(ASNTag::universal(16), "SignerInfo");
  auto& version = s.make<Integer>();
  version.named("Version").onRead([&](const ASNItem& i) { i.readInt(out.version); });
  auto& issuerAndSerial = s.make<Sequence>(ASNTag::universal(16), "IssuerAndSerialNumber");
  auto& name = s.make<Sequence>(ASNTag::universal(16), "Name");
  name.onRead([&](const ASNItem& i) { out.issuer = elementBytes(*source, i); });
  // The whole Name is kept as one element: its bytes are what is compared.
  name.checked(true);
  auto& serial = s.make<Integer>();
  serial.named("SerialNumber").onRead([&](const ASNItem& i) { i.readValue(out.serial); });
  issuerAndSerial.children({&name, &serial});
  OID* digestOid = nullptr;
  auto& digestAlg = s.algorithm("DigestAlgorithmIdenfier", &digestOid);
  digestOid->onRead([&](const ASNItem& i) { i.readOID(out.digestAlgorithm); });

  // Attributes: [0] IMPLICIT, or the [2] EXPLICIT form some signers write.
  auto& attributeSet = s.constructed(0xA0, "AttributeSet");
  // The handler sits on the inner [0] element, which both forms share. The stored bytes therefore
  // begin with 0xA0 even when a [2] wrapper surrounds them, and a verifier can rely on that first
  // octet.
  attributeSet.onRead([&](const ASNItem& i) {
    out.hasAttributes = true;
    out.attributes = elementBytes(*source, i);
  });
  auto& attribute = s.make<Sequence>(ASNTag::universal(16), "Sequence");
  attribute.repeating();
  auto& type = s.make<OID>();
  auto& valueSet = s.make<Sequence>(ASNTag::universal(17), "Set");
  auto& value = s.make<Any>();
  value.named("Data");
  // The attribute's OID is kept in the item itself. It comes before the value set in the SEQUENCE,
  // so the value handler finds the type of its own attribute there.
  type.onRead([&type](const ASNItem& i) { i.readOID(type.value); });
  value.onRead([&](const ASNItem& i) {
    const OIDVector& t = type.value;
    // The value is stored according to the attribute type just read: 1.9.3 is contentType, 1.9.5
    // signingTime and 1.9.4 messageDigest. Values of other types are passed over here, though
    // their bytes remain part of out.attributes.
    if (t == oidOf("1.2.840.113549.1.9.3")) {
      i.readOID(out.contentType);
    } else if (t == oidOf("1.2.840.113549.1.9.5")) {
      i.readTime(out.signingTime);
    } else if (t == oidOf("1.2.840.113549.1.9.4")) {
      out.hasMessageDigest = true;
      i.readValue(out.messageDigest);
    } else if (t == oidOf("1.2.840.113549.1.9.16.2.12") || t == oidOf("1.2.840.113549.1.9.16.2.19") ||
               t == oidOf("1.2.840.113549.1.9.16.2.47")) {
      out.signingCertificateType = t;
      i.readValue(out.signingCertificate);
    }
  });
  valueSet.setFirstChild(&value);
  attribute.setFirstChild(&type);
  type.setNext(&valueSet);
  attributeSet.setFirstChild(&attribute);
  auto& explicitSet = s.make<Explicit>(&attributeSet, 2);
  auto& attributes = s.make<Choice>();
  attributes.add(&attributeSet);
  attributes.add(&explicitSet);
  attributes.optional();

  OID* encOid = nullptr;
  auto& encAlg = s.algorithm("EncryptionAlgorithmIdentifier", &encOid);
  encOid->onRead([&](const ASNItem& i) { i.readOID(out.encryptionAlgorithm); });
  auto& encrypted = s.make<Primitive>(4, "EncryptedDigest", false);
  // A SignerInfo without a signature still matches the template, so callers have to test
  // hasEncryptedDigest before using encryptedDigest.
  encrypted.optional().onRead([&](const ASNItem& i) {
    out.hasEncryptedDigest = true;
    i.readValue(out.encryptedDigest);
  });
  root.children({&version, &issuerAndSerial, &digestAlg, &attributes, &encAlg, &encrypted});
  // A match without issuer bytes counts as a failure, because the issuer is needed to find the
  // certificate.
  return readDocument(*source, &root, nullptr) && !out.issuer.empty();
}

// Works like readSignerInfo, but none of the four top-level fields is optional, so a RecipientInfo
// without its encrypted key does not match.
bool readRecipientInfo(const ByteString& der, RecipientValues& out) {
  Schema s;
  RefPtr<MemoryInput> source(PELMO_NEW MemoryInput(der));
  auto& root = s.make<Sequence>(ASNTag::universal(16), "RecipientInfo");
  auto& version = s.make<Integer>();
  version.named("Version").onRead([&](const ASNItem& i) { i.readInt(out.version); });
  auto& issuerAndSerial = s.make<Sequence>(ASNTag::universal(16), "IssuerAndSerialNumber");
  auto& name = s.make<Sequence>(ASNTag::universal(16), "Name");
  name.onRead([&](const ASNItem& i) { out.issuer = elementBytes(*source, i); });
  auto& serial = s.make<Integer>();
  serial.named("SerialNumber").onRead([&](const ASNItem& i) { i.readValue(out.serial); });
  issuerAndSerial.children({&name, &serial});
  OID* algOid = nullptr;
  auto& alg = s.algorithm("keyEncryptionAlgorithmIdenttifier", &algOid);
  algOid->onRead([&](const ASNItem& i) { i.readOID(out.keyEncryptionAlgorithm); });
  auto& key = s.make<OctetString>();
  key.named("EncryptedKey").onRead([&](const ASNItem& i) { i.readValue(out.encryptedKey); });
  root.children({&version, &issuerAndSerial, &alg, &key});
  return readDocument(*source, &root, nullptr) && !out.issuer.empty();
}

ByteString nodeBytes(const ASNTree::Node& node) {
  ByteString out;
  node.write(byteStringSink(out), true);
  return out;
}

// A node without children streams its own value; otherwise the children are walked depth first,
// which drops the segment headers. Segments of 3 and 2 octets thus give 5 octets. The first failed
// write ends the walk.
bool streamContent(const ASNTree::Node& node, PelmoOutput_C sink) {
  if (!node.firstChild()) return node.content().streamValue(sink);
  for (const ASNTree::Node* c = node.firstChild(); c; c = c->nextSibling())
    if (!streamContent(*c, sink)) return false;
  return true;
}

// The identifier is a single octet, so tag numbers above 30 cannot be expressed.
ByteString derElement(int identifier, const ByteString& content) {
  ByteString out;
  out += static_cast<char>(identifier);
  const std::size_t n = content.size();
  // Lengths below 128 take one octet. Longer ones are collected low octet first and written in
  // reverse after a count octet: 300 is 0x012C, collected as 2C 01 and written as 82 01 2C.
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    unsigned char digits[8];
    int count = 0;
    for (std::size_t v = n; v; v >>= 8) digits[count++] = static_cast<unsigned char>(v);
    out += static_cast<char>(0x80 | count);
    while (count) out += static_cast<char>(digits[--count]);
  }
  out += content;
  return out;
}

// Leading zero octets go, but the last octet always stays: 00 8F becomes 8F and 00 00 becomes 00.
// The sign octet is lost on the way, so the result is a magnitude and not valid INTEGER content
// when its top bit is set.
ByteString minimalUnsigned(const ByteString& content) {
  std::size_t i = 0;
  while (i + 1 < content.size() && content[i] == 0) ++i;
  // The length is given explicitly because a C string constructor would stop at the zero octet and
  // yield nothing.
  if (content.empty()) return ByteString("\0", 1);
  return ByteString(content.data() + i, content.size() - i);
}

}  // namespace pelmo::doc
