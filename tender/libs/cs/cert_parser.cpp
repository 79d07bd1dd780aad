// The certificate, Name, RSA key and extension schemas and their handlers.
#include "tender/libs/cs/cert_parser.h"

#include <algorithm>
#include <set>
#include <string>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/cs/attr_cert.h"

namespace pelmo::CertParser {
namespace {

using namespace ASNBuild;

// Returns a raw pointer that nothing owns yet. Each result has to be linked into a parent item or
// wrapped in a RefPtr.
template <class T>
T* make() {
  return PELMO_NEW T();
}

// Callers pass .get() of a temporary result straight to add or children, so the schemas rely on
// the parent item taking its own reference.
RefPtr<Item> sequenceOf(std::initializer_list<Item*> children, const char* name = nullptr) {
  auto* s = make<Sequence>();
  s->named(name);
  s->children(children);
  return RefPtr<Item>(s);
}

// Parameters: absent, NULL, OCTET STRING, INTEGER or a SEQUENCE of those.
Item* simpleParameter() {
  auto* c = make<Choice>();
  c->add(make<Null>());
  c->add(make<OctetString>());
  c->add(&make<Integer>()->named("Iter"));
  c->optional();
  return c;
}

// The parameters as a whole are optional: one simple value, or a SEQUENCE of repeated simple
// values. The OID item comes from the caller, who attaches a handler when the algorithm is to be
// recorded and passes a plain one when it only has to be read past.
Item* algorithmIdentifier(OID* oid) {
  auto* outer = make<Choice>();
  outer->add(simpleParameter());
  auto* list = make<Sequence>();
  list->named("Parameters");
  Item* repeated = simpleParameter();
  repeated->repeating();
  list->setFirstChild(repeated);
  outer->add(list);
  outer->optional();
  oid->named("Oid");
  auto* s = make<Sequence>();
  s->named("AlgorithmIdentifier");
  s->children({oid, outer});
  return s;
}

// State shared by the handlers during one read. currentOid is a hand-over slot: the handler of an
// OID fills it, and the handler of the value behind it takes and clears it. current names the
// NameArray that receives attributes, and null means they are dropped. The ranges are offsets into
// block, so the input being read must hold the same bytes at the same positions.
struct Collector {
  RefPtr<SharedBytes> block;
  NameArray* current = nullptr;
  MainCert* owner = nullptr;  // set while the subject is read
  OIDVector currentOid;
  MainCert* target = nullptr;
  std::set<OIDVector> seenExtensions;
  bool critical = false;

  // The element with its header. With the header at 100, content at 104 and a content length of
  // 300, the range is 100 to 404. This form is used where the exact encoding counts, as for the
  // signed part and the DNs.
  ByteRange whole(const ASNItem& i) const {
    return {block, i.tag.number, i.elementStart, i.offset + static_cast<uint32_t>(i.contentLength)};
  }
  // The same end as whole(), but starting behind the tag and length bytes.
  ByteRange content(const ASNItem& i) const {
    return {block, i.tag.number, i.offset, i.offset + static_cast<uint32_t>(i.contentLength)};
  }
  // The first content byte of a BIT STRING counts the unused bits and is left out: content at 500
  // with length 257 gives 501 to 757, which is 256 bytes. Empty content gives an empty range,
  // since otherwise the start would lie behind the end.
  ByteRange bits(const ASNItem& i) const {
    if (i.contentLength < 1) return {block, 0, i.offset, i.offset};
    return {block, 0, i.offset + 1, i.offset + static_cast<uint32_t>(i.contentLength)};
  }
};

// The Name schema whose attribute handlers feed the collector.
Item* nameSchema(Collector& c, const char* name) {
  // Both handlers keep a reference to the collector, so it must outlive the schema.
  auto* type = make<OID>();
  type->onRead([&c](const ASNItem& item) { item.readOID(c.currentOid); });
  auto* value = make<String>();
  value->onRead([&c](const ASNItem& item) {
    // The OID is taken and cleared before anything can return, so a type is used for one value
    // only and cannot leak into a later one.
    const OIDVector oid = c.currentOid;
    c.currentOid.clear();
    if (!c.current) return;
    const ByteRange range = c.content(item);
    // Every attribute is kept here under its OID, including those the table below does not know.
    c.current->addEncoded(oid, range);
    static const struct {
      const char* dotted;
      int code;
    } kRows[] = {{"2.5.4.6", kCountry},       {"2.5.4.8", kState},     {"2.5.4.7", kLocality},
                 {"2.5.4.10", kOrganization}, {"2.5.4.11", kOrganizationalUnit},
                 {"0.2.262.1.10.7.20", kNameDistinguisher}, {"2.5.4.3", kCommonName},
                 {"1.2.840.113549.1.9.1", kEmail}, {"2.5.4.12", kTitle}, {"2.5.4.43", kInitials},
                 {"2.5.4.9", kStreet},        {"2.5.4.20", kPhone},   {"2.5.4.5", kSerialNumber},
                 {"2.5.4.4", kSurname},       {"2.5.4.42", kGivenName}};
    // A match returns from the handler, so the pseudonym test below the loop sees only OIDs that
    // are not in the table.
    for (const auto& row : kRows) {
      if (oid != OIDVector::fromDotted(row.dotted)) continue;
      c.current->addAttribute(row.code, range);
      // owner is null while an issuer or a standalone name is read. A serialNumber attribute there
      // is still added to the name, but does not overwrite the subject's fields.
      if (c.owner) {
        if (row.code == kSerialNumber) c.owner->subjectSerialNumber = range;
        if (row.code == kSurname) c.current->surname = range;
        if (row.code == kGivenName) c.current->givenName = range;
      }
      return;
    }
    if (c.owner && oid == OIDVector::fromDotted("2.5.4.65")) c.owner->pseudonym = range;
  });
  // Both levels repeat because an RDN is a SET that can hold several attributes:
  // CN=A+serialNumber=1 is one SET with two SEQUENCEs, while CN=A,serialNumber=1 is two SETs with
  // one each.
  auto* attribute = make<Sequence>();
  attribute->named("Sequence").repeating();
  attribute->children({type, value});
  auto* rdn = make<Sequence>();
  rdn->withTag(ASNTag::universal(17)).named("NameEntry").repeating();
  rdn->setFirstChild(attribute);
  auto* n = make<Sequence>();
  n->named(name);
  n->setFirstChild(rdn);
  return n;
}

// Skips k headers at the start of a range; a header that cannot be read leaves it as it was.
ByteRange skipHeaders(ByteRange r, int k) {
  // Only start and asnType move; end stays. An authority key identifier 30 16 80 14 followed by 20
  // bytes, with k = 2, advances by 2 and again by 2, leaving the 20 key bytes and asnType 0, the
  // number of the [0] tag skipped last.
  for (int i = 0; i < k; ++i) {
    try {
      const unsigned char* base = r.block->bytes.data();
      ASNTag t;
      int32_t n = 0;
      const unsigned char* content = parseTag(t, base + r.start, base + r.end, n);
      r.asnType = t.number;
      r.start = static_cast<uint32_t>(content - base);
    } catch (const ASNException&) {
      // Headers skipped in earlier rounds stay skipped: if the second one fails, the range starts
      // behind the first.
      return r;
    }
  }
  return r;
}

// Reads one certificate once. The handlers capture this and write straight into the MainCert, so
// the object must stay in place during run(), and the set of seen extensions is valid for a single
// certificate.
class Parser {
 public:
  explicit Parser(MainCert& cert) : m_cert(cert) {
    m_c.target = &cert;
    m_c.block = cert.sharedData;
    buildExtensionSchemas();
    buildCertificate();
  }
  // The body runs before the members are released, so the raw pointers in m_selfLinked still point
  // to items that the schema members hold.
  ~Parser() {
    for (Item* i : m_selfLinked) i->unlink();
  }
  bool run() {
    // The input runs over the very block the ranges refer to, which makes item offsets usable as
    // range offsets without conversion.
    MemoryRangeInput input(m_c.block->bytes.data(), static_cast<unsigned>(m_c.block->bytes.size()));
    return readDocument(input, m_root.get(), nullptr);
  }

 private:
  // Notes an item for unlinking in the destructor. It takes no reference, so the item must also
  // become part of a schema held by a member.
  template <class T>
  T* keep(T* item) {
    m_selfLinked.push_back(item);
    return item;
  }

  void buildExtensionSchemas() {
    auto* usage = make<Bitstring>();
    usage->onRead([this](const ASNItem& item) {
      ByteString v;
      if (!item.readValue(v)) return;
      int value = 0;
      // Byte 0 is the count of unused bits and is passed over. The first usage byte becomes the
      // low byte: content 01 06 (keyCertSign and cRLSign) gives 0x06, and 07 80 80 gives 0x8080.
      // Stopping after four bytes keeps the shift at 24 or less.
      for (std::size_t i = 1; i < v.size() && i <= 4; ++i) value |= v[i] << (8 * (i - 1));
      m_cert.keyUsage = value;
    });
    m_keyUsage = usage;

    auto* constraint = keep(make<Any>());
    constraint->optional().repeating();
    constraint->onRead([this](const ASNItem& item) {
      // The cA BOOLEAN, tag 1, also arrives here and is not recorded. For 30 06 01 01 FF 02 01 00
      // the path length becomes the single byte 00.
      if (item.tag.number == 2) m_cert.pathLength = m_c.content(item), m_cert.pathLength.asnType = 2;
    });
    m_basicConstraints = make<Untagged>();
    m_basicConstraints->setFirstChild(constraint);

    auto* altName = keep(make<Any>());
    altName->optional().repeating();
    altName->onRead([this](const ASNItem& item) {
      ByteRange r = m_c.content(item);
      // GeneralName tags are context numbers such as 1 or 6 and say nothing about the string type,
      // so the range is marked as PrintableString (19) instead.
      r.asnType = 19;
      if (item.tag.number == 1) m_cert.issuerName.add(r, "RFC822Name");
      if (item.tag.number == 6) m_cert.issuerName.add(r, "URL");
    });
    m_issuerAltNames = make<Untagged>();
    m_issuerAltNames->setFirstChild(altName);

    auto* url = keep(make<Any>());
    url->optional().repeating();
    url->onRead([this](const ASNItem& item) {
      const ByteRange r = m_c.content(item);
      m_cert.crlDistributionUrls.push_back("URL=" + std::string(reinterpret_cast<const char*>(r.data()), r.size()));
    });
    Item* inner = url;
    // The four levels are the list of points, one DistributionPoint, its distributionPoint [0] and
    // fullName [0]. The repeating item inside them then meets the GeneralNames, so several URLs in
    // one fullName are all collected.
    for (int i = 0; i < 4; ++i) {
      auto* level = make<Untagged>();
      level->setFirstChild(inner);
      inner = level;
    }
    m_distributionPoints = inner;
  }

  // Sorts an extension by the OID its extnId handler left behind. Values that are simple to cut
  // out are stored here and an empty result is returned; for the others the returned schema, whose
  // handlers fill the certificate, describes the content of the OCTET STRING.
  RefPtr<Item> extensionValue(const ASNItem& item) {
    const OIDVector oid = m_c.currentOid;
    m_c.currentOid.clear();
    // Taken and reset before the first return, so the flag cannot carry over to the next
    // extension.
    const bool critical = m_c.critical;
    m_c.critical = false;
    if (item.tag.number != 4) return {};
    const ByteRange content = m_c.content(item);
    const std::string dotted = oid.toString();
    if (dotted == "2.5.29.15") return m_keyUsage;
    if (dotted == "2.5.29.19") {
      // The schema's handler sets the path length only when an INTEGER is present, so without one
      // it stays unset.
      m_cert.pathLength.unset();
      return m_basicConstraints;
    }
    if (dotted == "1.3.36.8.3.4") { m_cert.monetaryLimit = content; return {}; }
    if (dotted == "2.5.29.9") { m_cert.subjectDirectoryAttributes = content; return {}; }
    if (dotted == "2.5.29.35") { m_cert.authorityKeyId = skipHeaders(content, 2); return {}; }
    if (dotted == "2.5.29.31") {
      // The URL handler appends, so the list has to start empty.
      m_cert.crlDistributionUrls.clear();
      return m_distributionPoints;
    }
    if (dotted == "2.5.29.14") {
      // Steps over the two header bytes of the inner OCTET STRING: 04 14 and 20 bytes leave the 20
      // bytes. The min keeps start from passing end when the content is shorter than two bytes.
      m_cert.subjectKeyId = {m_c.block, 0, std::min(content.start + 2, content.end), content.end};
      return {};
    }
    if (dotted == "1.3.6.1.5.5.7.1.3") {
      m_cert.qcStatements = content;
      m_cert.qcStatements.asnType = 4;
      readQcStatements(content);
      return {};
    }
    if (dotted == "2.16.840.1.113730.1.8") { m_cert.caPolicyUrl = skipHeaders(content, 2); return {}; }
    if (dotted == "1.3.36.8.3.1") { m_cert.certGenerationDate = skipHeaders(content, 1); return {}; }
    if (dotted == "1.3.36.8.3.8") {
      m_cert.restriction = skipHeaders(content, 1);
      m_cert.restricted = 1;
      return {};
    }
    if (dotted == "0.2.262.1.10.12.0") {
      // A FALSE flag must not clear a restriction set by 1.3.36.8.3.8.
      if (content.size() >= 3 && content.data()[2] == 0xFF) m_cert.restricted = 1;
      return {};
    }
    if (dotted == "2.5.29.18") {
      m_cert.issuerName.clearNamedValues();
      return m_issuerAltNames;
    }
    if (dotted == "2.5.29.17") {
      // An e-mail address from the alternative names joins the subject's attributes. This depends
      // on the subject standing before the extensions, because its handler clears subjectName.
      ByteRange email = readGeneralNames(m_cert.subjectName, content);
      if (!email.empty()) {
        email.asnType = 19;
        m_cert.subjectName.addAttribute(kEmail, email);
      }
      return {};
    }
    if (critical) m_cert.unknownCritical = 1;
    return {};
  }

  // Runs a separate read over a copy of the extension's content. Item offsets therefore count from
  // the start of that copy and must not be turned into ranges on the certificate's block.
  void readQcStatements(const ByteRange& content) {
    auto block = RefPtr<SharedBytes>(PELMO_NEW SharedBytes);
    block->bytes.assign(content.data(), content.data() + content.size());
    auto* retention = make<Integer>();
    retention->onRead([this](const ASNItem& item) {
      int v = 0;
      if (item.readInt(v)) m_cert.retentionPeriod = v;
    });
    auto* limit = make<Sequence>();
    limit->onRead([this](const ASNItem& item) {
      ByteString tlv;
      // The limit is streamed out with its header into a block of its own, and the range covers
      // that block from 0 to its size, typed as SEQUENCE (16).
      item.streamWithHeader(byteStringSink(tlv));
      auto own = RefPtr<SharedBytes>(PELMO_NEW SharedBytes);
      own->bytes.assign(tlv.begin(), tlv.end());
      m_cert.monetaryLimit = {own, 16, 0, static_cast<uint32_t>(tlv.size())};
    });
    // The statement's OID selects what follows it: an INTEGER for the retention period, a SEQUENCE
    // for the limit. The compliance statement carries no value, so meeting its OID is enough to
    // set the flag.
    auto* id = make<OIDEx>();
    id->map(OIDVector::fromDotted("0.4.0.1862.1.3"), retention);
    id->map(OIDVector::fromDotted("0.4.0.1862.1.2"), limit);
    id->onRead([this, id](const ASNItem& item) {
      item.readOID(id->value);
      if (id->value == OIDVector::fromDotted("0.4.0.1862.1.1")) m_cert.qcCompliance = 1;
    });
    auto* statement = make<Sequence>();
    statement->optional().repeating();
    statement->setFirstChild(id);
    RefPtr<Item> statements = sequenceOf({statement});
    MemoryInput input(ByteString(block->bytes.data(), block->bytes.size()));
    readDocument(input, statements.get(), nullptr);
    statement->unlink();
  }

  void buildCertificate() {
    auto* version = make<Integer>();
    version->named("Version").onRead([this](const ASNItem& item) { m_cert.version = m_c.content(item); });
    // A version 1 certificate omits the [0] field, so it has to be optional.
    RefPtr<Item> versionField = makeExplicit(version, 0);
    versionField->optional();

    auto* serial = make<Integer>();
    serial->named("SerialNumber").onRead([this](const ASNItem& item) {
      m_cert.serialNumber = m_c.content(item);
      m_cert.serialNumber.asnType = 0;
    });

    // The handler on the outer SEQUENCE must run before those of the attributes inside: it empties
    // the name and points current at it. The subject below works the same way and also sets owner.
    Item* issuer = nameSchema(m_c, "Issuer");
    issuer->onRead([this](const ASNItem& item) {
      m_cert.issuer = m_c.whole(item);
      m_cert.issuerName.clear();
      m_c.current = &m_cert.issuerName;
      m_c.owner = nullptr;
    });
    auto* notBefore = make<Time>();
    notBefore->named("notBefore").onRead([this](const ASNItem& item) { m_cert.notBefore = m_c.content(item); });
    auto* notAfter = make<Time>();
    notAfter->named("notAfter").onRead([this](const ASNItem& item) { m_cert.notAfter = m_c.content(item); });
    RefPtr<Item> validity = sequenceOf({notBefore, notAfter}, "Validity");

    Item* subject = nameSchema(m_c, "Subject");
    subject->onRead([this](const ASNItem& item) {
      m_cert.subject = m_c.whole(item);
      m_cert.subjectName.clear();
      m_c.current = &m_cert.subjectName;
      m_c.owner = &m_cert;
    });
    auto* key = make<Bitstring>();
    key->named("publicKey").onRead([this](const ASNItem& item) { m_cert.publicKey = m_c.bits(item); });
    RefPtr<Item> keyInfo = sequenceOf({algorithmIdentifier(make<OID>()), key}, "PublicKeyInfo");

    // RFC 5280 4.1: issuerUniqueID [1] and subjectUniqueID [2] stand before the extensions.
    auto* issuerUid = make<Bitstring>();
    issuerUid->named("issuerUniqueID").withTag({1, 0x81}).optional();
    auto* subjectUid = make<Bitstring>();
    subjectUid->named("subjectUniqueID").withTag({2, 0x82}).optional();

    auto* extnId = make<OID>();
    extnId->onRead([this](const ASNItem& item) {
      item.readOID(m_c.currentOid);
      // The critical BOOLEAN is left out when false, so its handler may not run and the default
      // has to be set here.
      m_c.critical = false;
      // RFC 5280 4.2: a certificate must not include more than one instance of an extension.
      if (!m_c.seenExtensions.insert(m_c.currentOid).second) throw ASNException("duplicate extension");
      const std::string dotted = m_c.currentOid.toString();
      // The OID itself tells the validity model, so its bytes are stored and not the extension's
      // value.
      if (dotted == "1.3.6.1.4.1.8301.3.5.1" || dotted == "1.3.6.1.4.1.8301.3.5.2")
        m_cert.validityModel = m_c.content(item);
    });
    auto* critical = make<Boolean>();
    critical->optional().onRead([this](const ASNItem& item) {
      ByteString v;
      m_c.critical = item.readValue(v) && !v.empty() && v[0] != 0;
    });
    auto* value = make<OctetString>();
    value->optional().onRead([this](const ASNItem& item) { return extensionValue(item); });
    auto* extension = keep(make<Sequence>());
    extension->named("Extension").repeating();
    extension->children({extnId, critical, value});
    RefPtr<Item> extensions = sequenceOf({extension}, "Extensions");
    RefPtr<Item> extensionsField = makeExplicit(extensions.get(), 3);
    extensionsField->optional();

    auto* signatureOid = make<OID>();
    // The recorded algorithm is the one outside the signed part. The one inside TBS is read by a
    // schema without a handler.
    signatureOid->onRead([this](const ASNItem& item) { m_cert.signatureAlgorithm = m_c.content(item); });
    RefPtr<Item> signatureAlgorithm = sequenceOf({signatureOid}, "SignatureAlgorithm");
    auto* signature = make<Any>();
    signature->named("Signature").onRead([this](const ASNItem& item) { m_cert.signatureValue = m_c.bits(item); });

    RefPtr<Item> tbs = sequenceOf({versionField.get(), serial, algorithmIdentifier(make<OID>()), issuer,
                                   validity.get(), subject, keyInfo.get(), issuerUid, subjectUid,
                                   extensionsField.get()},
                                  "TBS");
    // The header is included because the signature is computed over the complete TBS encoding.
    tbs->onRead([this](const ASNItem& item) { m_cert.tbsCertificate = m_c.whole(item); });
    m_root = sequenceOf({tbs.get(), signatureAlgorithm.get(), signature}, "Certificate");
    m_keep = {m_root, m_keyUsage, m_basicConstraints, m_issuerAltNames, m_distributionPoints};
  }

  MainCert& m_cert;
  // Declared before the schemas and so destroyed after them, as the name handlers refer to it.
  Collector m_c;
  RefPtr<Item> m_root, m_keyUsage, m_basicConstraints, m_issuerAltNames, m_distributionPoints;
  std::vector<RefPtr<Item>> m_keep;
  std::vector<Item*> m_selfLinked;
};

// The holder's or issuer's names: [4] Name, or an otherName [0] { OID, [0] Name }; only the
// first GeneralName is read.
Item* nameChoice(Item* name) {
  auto* choice = make<Choice>();
  choice->named("NameChoice");
  // The same name item hangs under both alternatives, so one set of attribute handlers serves
  // either form. The [4] is explicit because Name is itself a CHOICE, which cannot be tagged
  // implicitly.
  choice->add(makeExplicit(name, 4).get());
  auto* withOid = make<Sequence>();
  withOid->withTag({0, 0xA0}).named("NameWithOID");
  withOid->children({make<OID>(), makeExplicit(name, 0).get()});
  choice->add(withOid);
  return choice;
}

// Holder and issuer share a single Name schema; the handler of the enclosing element decides
// through m_c.current which NameArray is filled. m_c.owner stays null, so the fields meant for a
// certificate's subject are not touched.
class AttributeParser {
 public:
  explicit AttributeParser(AttrCert& cert) : m_cert(cert) {
    m_c.block = cert.sharedData;
    RefPtr<Item> name = nameSchema(m_c, "Name");

    // The holder [0] comes in two forms: EXPLICIT, [0] { SEQUENCE { GeneralNames, serial } },
    // and RFC 5755's IMPLICIT baseCertificateID, [0] { GeneralNames, serial }. In both the
    // first element is a SEQUENCE; the first GeneralName (or the inner SEQUENCE) tells them apart.
    auto serialOf = [this] {
      // Called twice, as the serial sits at different depths. In A0 { 30 { 30 { names } serial } }
      // it is found inside the inner SEQUENCE, in A0 { 30 { names } serial } behind it. Both are
      // optional, and whichever is present sets holderSerialNumber.
      auto* s = make<Integer>();
      s->named("SerialNumber").optional().onRead([this](const ASNItem& i) { m_cert.holderSerialNumber = m_c.content(i); });
      return s;
    };
    auto* names = make<Choice>();
    // In the explicit form the inner SEQUENCE holds a GeneralNames SEQUENCE, which this first
    // alternative opens. In the implicit form the inner SEQUENCE already is the GeneralNames, so
    // the second expects a GeneralName directly.
    names->add(sequenceOf({nameChoice(name.get())}).get());
    names->add(nameChoice(name.get()));
    auto* inner = make<Sequence>();
    inner->children({names, serialOf()});
    auto* subject = make<Sequence>();
    subject->withTag({0, 0xA0}).named("Subject").onRead([this](const ASNItem&) {
      m_cert.holderName.clear();
      m_c.current = &m_cert.holderName;
    });
    subject->children({inner, serialOf()});
    RefPtr<Item> holder = subject;

    auto* issuer = make<Sequence>();
    issuer->named("Issuer").onRead([this](const ASNItem&) {
      m_cert.issuerName.clear();
      m_c.current = &m_cert.issuerName;
    });
    issuer->setFirstChild(nameChoice(name.get()));

    auto* algorithm = make<OID>();
    // Here the algorithm inside the signed part is recorded, unlike in the certificate parser; the
    // one behind Info is read past.
    algorithm->onRead([this](const ASNItem& i) { m_cert.signatureAlgorithm = m_c.content(i); });
    auto* serial = make<Integer>();
    serial->named("SerialNumber").onRead([this](const ASNItem& i) { m_cert.serialNumber = m_c.content(i); });
    auto* notBefore = make<Time>();
    notBefore->named("notBefore").onRead([this](const ASNItem& i) { m_cert.notBefore = m_c.content(i); });
    auto* notAfter = make<Time>();
    notAfter->named("notAfter").onRead([this](const ASNItem& i) { m_cert.notAfter = m_c.content(i); });
    RefPtr<Item> validity = sequenceOf({notBefore, notAfter}, "Validity");

    auto* text = make<String>();
    // The range takes its asnType from the tag that was read, so the kind of string is kept with
    // the text.
    text->onRead([this](const ASNItem& i) { m_cert.limitation = m_c.content(i); });
    auto* values = make<Sequence>();
    values->withTag(ASNTag::universal(17)).named(nullptr);
    values->setFirstChild(text);
    RefPtr<Item> limitation = sequenceOf({sequenceOf({make<OID>(), values}).get()}, "Limitation");

    auto* extension = make<Sequence>();
    extension->named("Extension").repeating();
    extension->children({make<OID>(), &make<Boolean>()->optional(), &make<OctetString>()->optional()});
    RefPtr<Item> extensions = sequenceOf({extension}, "Extensions");
    extensions->checked(false).optional();

    RefPtr<Item> info = sequenceOf({holder.get(), issuer, algorithmIdentifier(algorithm), serial, validity.get(),
                                    limitation.get(), extensions.get()},
                                   "Info");
    info->onRead([this](const ASNItem& i) {
      m_cert.attributeInfo = m_c.whole(i);
      m_cert.attributeInfo.asnType = 16;
    });
    auto* signature = make<Bitstring>();
    signature->onRead([this](const ASNItem& i) {
      m_cert.signatureValue = m_c.bits(i);
      m_cert.signatureValue.asnType = 3;
    });
    // Info is one alternative of a choice, so the algorithm and signature behind it are chained to
    // it and not listed as children of the root.
    info->setNext(algorithmIdentifier(make<OID>()));
    info->next()->setNext(signature);

    m_root = make<Sequence>();
    m_root->named("AttributeCert");
    m_wrapper = make<OID>();
    m_wrapper->setNext(m_root.get());  // a wrapper SEQUENCE { OID, attribute certificate }
    // The first element decides. An OID leads through m_wrapper back to the root, which then reads
    // the inner SEQUENCE and finds Info there; without a wrapper, Info matches at once. The root
    // thus contains itself.
    auto* branch = make<BranchChoice>();
    branch->add(m_wrapper.get());
    branch->add(info.get());
    m_root->setFirstChild(branch);
  }
  ~AttributeParser() { m_wrapper->unlink(); }  // the wrapper's link back to the root
  bool run() {
    // The input is a copy of the block with identical positions, so item offsets still fit ranges
    // on sharedData.
    MemoryInput input(ByteString(m_c.block->bytes.data(), m_c.block->bytes.size()));
    return readDocument(input, m_root.get(), nullptr);
  }

 private:
  AttrCert& m_cert;
  Collector m_c;
  RefPtr<Item> m_root, m_wrapper;
};

}  // namespace

// False on a mismatch or an exception. The handlers write as they go, so after false the AttrCert
// may be partly filled and must not be used.
bool parseAttributeCertificate(AttrCert& cert) {
  try {
    AttributeParser parser(cert);
    return parser.run();
  } catch (const std::exception&) {
    return false;
  }
}

// Building the schemas happens inside the try as well, so an exception there also ends in false.
// As with attribute certificates, fields read before a failure stay set.
bool parse(MainCert& cert) {
  try {
    Parser parser(cert);
    return parser.run();
  } catch (const std::exception&) {
    return false;
  }
}

// The name's bytes are copied into a new block that the ranges refer to, so der need not outlive
// the call. names is not cleared first: attributes are added to what it already holds.
bool parseName(NameArray& names, const unsigned char* der, std::size_t length) {
  try {
    Collector c;
    c.block = RefPtr<SharedBytes>(PELMO_NEW SharedBytes);
    c.block->bytes.assign(der, der + length);
    c.current = &names;
    RefPtr<Item> root = nameSchema(c, "Name");
    MemoryInput input(ByteString(der, length));
    const bool ok = readDocument(input, root.get(), nullptr);
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

// Expects the key bits to be a SEQUENCE of modulus and exponent. An empty key returns before
// either output is used, but each number is streamed as soon as it is read, so modulus may already
// have received data when the result is false.
bool readRsaPublicKey(const MainCert& cert, PelmoOutput_C modulus, PelmoOutput_C exponent) {
  if (cert.publicKey.empty()) return false;
  try {
    auto* n = make<Integer>();
    n->onRead([modulus](const ASNItem& item) { item.streamValue(modulus); });
    auto* e = make<Integer>();
    e->onRead([exponent](const ASNItem& item) { item.streamValue(exponent); });
    RefPtr<Item> root = sequenceOf({n, e});
    MemoryInput input(ByteString(cert.publicKey.data(), cert.publicKey.size()));
    return readDocument(input, root.get(), nullptr);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pelmo::CertParser
