// The SignedData half of the PKCS#7 document: reading, the skeleton, two-step signing, output
// and verification.
#include "tender/libs/doc/p7.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/cs/main_cert.h"
#include "tender/libs/doc/p7_schema.h"
#include "tender/libs/util/base64.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/ver/hash_factory.h"

namespace pelmo {

using namespace ASNBuild;
using doc::CaptureTree;
using doc::Schema;

namespace {

const OIDVector kData = OIDVector::fromDotted("1.2.840.113549.1.7.1");
const OIDVector kSignedData = OIDVector::fromDotted("1.2.840.113549.1.7.2");
const OIDVector kEnvelopedData = OIDVector::fromDotted("1.2.840.113549.1.7.3");
const OIDVector kSha1 = OIDVector::fromDotted("1.3.14.3.2.26");
const OIDVector kSha256 = OIDVector::fromDotted("2.16.840.1.101.3.4.2.1");
const OIDVector kRsaEncryption = OIDVector::fromDotted("1.2.840.113549.1.1.1");
const OIDVector kOtherSigCert = OIDVector::fromDotted("1.2.840.113549.1.9.16.2.19");
const OIDVector kSigningCertificateV2 = OIDVector::fromDotted("1.2.840.113549.1.9.16.2.47");

// An element kept whole: one node, its bytes read from the input when written.
class Opaque final : public Sequence {
 public:
  // The low five bits of the identifier are the tag number, and the whole octet is kept beside it:
  // 0x30 gives number 16 (SEQUENCE), 0xA1 gives number 1 with the context class bits.
  Opaque(int identifier, const char* name) : Sequence(ASNTag(identifier & 0x1F, identifier), name) {
    m_descriptor.opaque = 1;
  }
};

// The OID that picks the element after it; keeps the value in its item and in the field.
OIDEx& contentTypeItem(Schema& s, OIDVector* field) {
  auto& item = s.make<OIDEx>();
  item.named("ContentType");
  // The lambda keeps a reference to item, which the Schema made, so the callback may run only
  // while that Schema is alive; readInto keeps both within one scope.
  item.onRead([&item, field](const ASNItem& i) {
    i.readOID(item.value);
    if (field) *field = item.value;
  });
  return item;
}

// ContentInfo { SignedData | EnvelopedData | data } as read; every capture bound to p.
Item& documentTemplate(Schema& s, P7& p, CaptureTree& t) {
  auto& data = s.make<OctetString>();
  data.named("Data");
  t.capture(data, &p.contentNode);
  auto& dataExplicit = s.make<Explicit>(&data, 0);
  // Optional because a detached signature carries no content; the read then does not set
  // contentNode, and the digest has to come from the caller. The same template serves the outer
  // data type and the inner one of SignedData, so content from either place lands in contentNode.
  dataExplicit.optional();

  // SignedData
  auto& signedData = s.make<Sequence>(ASNTag::universal(16), "SignedData");
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& digestAlgorithms = s.make<Sequence>(ASNTag::universal(17), "DigestAlgorithmIdentifiers");
  t.capture(digestAlgorithms, &p.digestAlgorithmsNode);
  OID* digestOid = nullptr;
  auto& digestAlgorithm = s.algorithm("DigestAlgorithmIdentifier", &digestOid);
  digestOid->onRead([&p](const ASNItem& i) { i.readOID(p.digestAlgorithm); });
  digestAlgorithm.repeating();
  digestAlgorithms.setFirstChild(&digestAlgorithm);
  auto& inner = s.make<Sequence>(ASNTag::universal(16), "ContentInfo");
  t.capture(inner, &p.encapContentInfoNode);
  auto& innerType = contentTypeItem(s, &p.innerContentType);
  innerType.map(kData, &dataExplicit);
  inner.setFirstChild(&innerType);
  auto& certificates = s.constructed(0xA0, "ExtendedCertificatesAndCertificates");
  certificates.optional();
  t.capture(certificates, &p.certificatesNode);
  auto& certificate = s.make<Opaque>(0x30, "Certificate");
  certificate.repeating();
  certificates.setFirstChild(&certificate);
  // Revocation lists ([1]) are carried along unread; a signature that brings them is still read.
  auto& crls = s.make<Opaque>(0xA1, "RevocationInfoChoices");
  crls.optional();
  auto& signerInfos = s.make<Sequence>(ASNTag::universal(17), "SignerInfos");
  t.capture(signerInfos, &p.signerInfosNode);
  // Each SignerInfo is kept as one node. verify takes its bytes and has doc::readSignerInfo parse
  // them, so a signer that is malformed inside fails alone and not the whole load.
  auto& signerInfo = s.make<Opaque>(0x30, "SignerInfo");
  signerInfo.repeating();
  signerInfos.setFirstChild(&signerInfo);
  signedData.children({&version, &digestAlgorithms, &inner, &certificates, &crls, &signerInfos});

  // EnvelopedData
  auto& enveloped = s.make<Sequence>(ASNTag::universal(16), "EnvelopedData");
  auto& envVersion = s.make<Integer>();
  envVersion.named("Version");
  auto& originator = s.make<Opaque>(0xA0, "OriginatorInfo");
  originator.optional();
  auto& recipientInfos = s.make<Sequence>(ASNTag::universal(17), "RecipientInfos");
  t.capture(recipientInfos, &p.recipientInfosNode);
  auto& recipientInfo = s.make<Opaque>(0x30, "RecipientInfo");
  recipientInfo.repeating();
  recipientInfos.setFirstChild(&recipientInfo);
  auto& encrypted = s.make<Sequence>(ASNTag::universal(16), "EncrypedContent");
  auto& encType = s.make<OID>();
  encType.onRead([&p](const ASNItem& i) { i.readOID(p.innerContentType); });
  OID* encOid = nullptr;
  OctetString* iv = nullptr;
  auto& encAlgorithm = s.algorithm("ContentEncryptionAlgorithmIdentifier", &encOid, &iv);
  encOid->onRead([&p](const ASNItem& i) { i.readOID(p.contentEncryptionAlgorithm); });
  iv->onRead([&p](const ASNItem& i) { i.readValue(p.contentEncryptionIV); });
  auto& encData = s.make<Any>();
  encData.named("Data");
  encData.optional();
  t.capture(encData, &p.encryptedContentNode);
  encrypted.children({&encType, &encAlgorithm, &encData});
  enveloped.children({&envVersion, &originator, &recipientInfos, &encrypted});

  auto& outer = s.make<Sequence>(ASNTag::universal(16), "ContentInfo");
  auto& outerType = contentTypeItem(s, &p.contentType);
  outerType.map(kData, &dataExplicit);
  outerType.map(kSignedData, &s.make<Explicit>(&signedData, 0));
  outerType.map(kEnvelopedData, &s.make<Explicit>(&enveloped, 0));
  outer.setFirstChild(&outerType);
  return outer;
}

// The template and the capture tree live only for this read. What outlasts it is what the captures
// and read callbacks put into p, and the root node held by documentNode. A failed read may leave
// some fields of p already set.
bool readInto(P7& p, SeekableInput& source) {
  Schema s;
  CaptureTree tree;
  Item& root = documentTemplate(s, p, tree);
  if (!readDocument(source, &root, &tree)) return false;
  p.documentNode = tree.root();
  return p.documentNode.get() != nullptr;
}

ByteString algorithmIdentifier(const OIDVector& oid) {
  ByteString encoded;
  oid.encode(encoded);
  // The two bytes are an explicit NULL for the parameters. Their length must be passed, since the
  // second byte is zero and a C string would end before it.
  return doc::derElement(0x30, doc::derElement(0x06, encoded) + ByteString("\x05\x00", 2));
}

ByteString bufferBytes(PelmoBuffer_C b) { return b.data ? ByteString(b.data, b.length) : ByteString(); }

// Gives an empty string for a null handle or a missing getBuffer, so callers test for empty where
// they need the value. The parts used here are 9 for the serial, 12 for the whole certificate in
// DER and 13 for the issuer name.
ByteString certPart(CertHandle cert, int part) {
  if (!cert.object || !cert.functions || !cert.functions->getBuffer) return {};
  return bufferBytes(cert.functions->getBuffer(cert.object, part));
}

ASNTree::Node* lastChild(ASNTree::Node* parent) {
  ASNTree::Node* last = nullptr;
  for (ASNTree::Node* c = parent->firstChild(); c; c = c->nextSibling()) last = c;
  return last;
}

// Appends one whole DER element as the last child; the parent holds the node.
ASNTree::Node* appendElement(ASNTree::Node* parent, const ByteString& der) {
  ASNItem item;
  if (!item.setObjectData(der.begin(), der.end())) throw ASNException("appendElement : bad element");
  ASNTree::Cursor cursor{parent, lastChild(parent)};
  return PELMO_NEW ASNTree::Node(cursor, item, Descriptor{});
}

// The time as RFC 5652 11.3 wants it: UTCTime for 1950 to 2049, GeneralizedTime otherwise.
ByteString timeElement(const DateTime& t) {
  char text[32];
  // The letter Z is written without any conversion, so t must already be in UTC. Noon on 5 March
  // 2049 gives "490305120000Z" under tag 0x17; the same day in 2050 gives "20500305120000Z" under
  // 0x18.
  if (t.year >= 1950 && t.year < 2050) {
    std::snprintf(text, sizeof text, "%.2d%.2d%.2d%.2d%.2d%.2dZ", t.year % 100, t.month, t.day, t.hour, t.minute,
                  t.second);
    return doc::derElement(0x17, ByteString(text));
  }
  std::snprintf(text, sizeof text, "%.4d%.2d%.2d%.2d%.2d%.2dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return doc::derElement(0x18, ByteString(text));
}

ByteString attribute(const char* type, const ByteString& value) {
  ByteString oid;
  OIDVector::fromDotted(type).encode(oid);
  return doc::derElement(0x30, doc::derElement(0x06, oid) + doc::derElement(0x31, value));
}

// Compares parsed names rather than bytes, so equality is whatever NameArray::equals decides. If
// either side does not parse, the names count as different, even when their bytes agree.
bool namesEqual(const ByteString& a, const ByteString& b) {
  NameArray first, second;
  if (!CertParser::parseName(first, a.data(), a.size())) return false;
  if (!CertParser::parseName(second, b.data(), b.size())) return false;
  return first.equals(second);
}

// Serials are compared without their padding: 00 A3 and A3 both become A3. A serial made of zero
// bytes only becomes empty.
ByteString withoutLeadingZeros(const ByteString& s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return ByteString(s.data() + i, s.size() - i);
}

// One DER element at p (before end): its tag, its content range and the position after it.
struct Element {
  ASNTag tag;
  const unsigned char* content = nullptr;
  const unsigned char* end = nullptr;
};
Element elementAt(const unsigned char* p, const unsigned char* end) {
  Element e;
  int32_t n = 0;
  e.content = parseTag(e.tag, p, end, n);
  // A negative length and one that runs past end are both refused, so content and end stay inside
  // the caller's range and a nested call can use them as its own bounds.
  if (n < 0 || n > end - e.content) throw ASNException("signing certificate : bad length");
  e.end = e.content + n;
  return e;
}

// True when the first certificate identifier of a signingCertificate, otherSigCert or
// signingCertificateV2 value names the certificate. value: the attribute value's content.
bool signingCertificateMatches(const OIDVector& type, const ByteString& value, const ByteString& certDer) {
  // value = SEQUENCE OF ESSCertID [, policies]; the first identifier's first element H.
  const Element list = elementAt(value.begin(), value.end());
  const Element id = elementAt(list.content, list.end);
  const Element h = elementAt(id.content, id.end);
  // The algorithm used when the hash stands directly as an OCTET STRING and names none: SHA-256
  // for signingCertificateV2, SHA-1 for the other two types.
  OIDVector algorithm = type == kSigningCertificateV2 ? kSha256 : kSha1;
  Element hash = h;
  if ((type == kOtherSigCert || type == kSigningCertificateV2) && h.tag.number == 16 && h.tag.constructed()) {
    // { AlgorithmIdentifier, hash } (OtherHashAlgAndValue, ESSCertIDv2)
    const Element first = elementAt(h.content, h.end);
    Element oid = first;
    if (first.tag.number == 16) oid = elementAt(first.content, first.end);
    if (oid.tag.number != 6) throw ASNException("oid expected");
    if (!algorithm.decode(oid.content, static_cast<unsigned>(oid.end - oid.content))) return false;
    hash = elementAt(first.end, h.end);
  }
  if (hash.tag.number != 4) return false;
  const ByteString expected(hash.content, static_cast<std::size_t>(hash.end - hash.content));
  const ByteString actual = digestOf(algorithm, certDer.data(), certDer.size());
  // digestOf gives an empty string for an algorithm it cannot hash with; without the test for
  // empty, a zero-length hash in the attribute would then match.
  return !actual.empty() && actual == expected;
}

CertHandle lookupCertificate(const std::vector<RefPtr<MainCert>>& index, const doc::SignerValues& signer, void* context,
                             const P7SignerVisitorFunctions* visitor) {
  const ByteString serial = withoutLeadingZeros(signer.serial);
  for (const auto& cert : index) {
    const PelmoBuffer_C certSerial = cert->getBuffer(9);
    // The serial is tested first, so names are parsed only for a certificate whose serial already
    // agrees. Both must match, since a serial is unique only within its issuer.
    if (withoutLeadingZeros(bufferBytes(certSerial)) == serial && namesEqual(bufferBytes(cert->getBuffer(13)), signer.issuer)) {
      cert->addRef();
      return cert->getHandle();
    }
  }
  // Asked only when the document carries no match. The visitor gets the serial as it stands in the
  // SignerInfo, leading zeros included. The handle it returns is given an extra reference, so the
  // caller releases it in the same way wherever the certificate came from.
  if (visitor && visitor->findCertificate) {
    CertHandle found = visitor->findCertificate(context, signer.issuer.c_str(), static_cast<int>(signer.issuer.size()),
                                                signer.serial.c_str(), static_cast<int>(signer.serial.size()));
    if (found.object && found.functions) {
      if (found.functions->addRef) found.functions->addRef(found.object);
      return found;
    }
  }
  return {nullptr, nullptr};
}

void releaseCert(CertHandle& cert) {
  if (cert.object && cert.functions && cert.functions->release) cert.functions->release(cert.object);
  cert = {nullptr, nullptr};
}

PelmoBuffer_C view(const ByteString& s) {
  return s.empty() ? PelmoBuffer_C{nullptr, 0} : PelmoBuffer_C{s.data(), static_cast<uint32_t>(s.size())};
}
PelmoOid_C view(const OIDVector& o) { return {o.components(), o.size()}; }

void progressBegin(ProgressHandle p, unsigned total) {
  if (p.functions && p.functions->begin) p.functions->begin(p.context, total);
}
void progressEnd(ProgressHandle p) {
  if (p.functions && p.functions->end) p.functions->end(p.context);
}

}  // namespace

namespace doc {
std::vector<RefPtr<MainCert>> certificateIndex(const ASNTree::Node* certificates) {
  std::vector<RefPtr<MainCert>> index;
  if (!certificates) return index;
  for (const ASNTree::Node* c = certificates->firstChild(); c; c = c->nextSibling()) {
    // The try block is inside the loop, so a certificate that cannot be parsed is noted and left
    // out while the rest still enter the index.
    try {
      const ByteString der = nodeBytes(*c);
      if (RefPtr<MainCert> cert = createMainCert(der.begin(), der.end())) index.push_back(cert);
    } catch (...) {
      pelmo::NoteCaught(__func__);
    }
  }
  return index;
}
CertHandle findCertificate(const std::vector<RefPtr<MainCert>>& index, const SignerValues& signer, void* context,
                           const P7SignerVisitorFunctions* visitor) {
  return lookupCertificate(index, signer, context, visitor);
}
void releaseCertificate(CertHandle& cert) { releaseCert(cert); }
ByteString certificatePart(CertHandle cert, int part) { return certPart(cert, part); }
bool signatureValid(CertHandle cert, const OIDVector& digestAlgorithm, const ByteString& digest, const ByteString& signature) {
  if (!cert.object || !cert.functions || !cert.functions->verifyData || digest.empty()) return false;
  return cert.functions->verifyData(cert.object, view(digestAlgorithm), digest.data(), static_cast<unsigned>(digest.size()), 0,
                                    signature.data(), static_cast<unsigned>(signature.size())) == 0;
}
}  // namespace doc

ByteString digestOf(const OIDVector& algorithm, const unsigned char* data, std::size_t length) {
  HashHandle h = createHash(algorithm);
  // An algorithm that createHash does not offer ends as an empty string and not as an exception.
  // prepareSigner and verify test for empty where the algorithm is the signer's choice.
  if (!h.functions) return {};
  h.functions->update(h.holder, data, static_cast<unsigned>(length));
  ByteString out;
  out.resize(h.functions->digestSize(h.holder));
  h.functions->final(h.holder, out.data());
  h.functions->release(h.holder);
  return out;
}

P7::~P7() {
  digestAlgorithmsNode.reset();
  for (CertHandle& c : recipients) releaseCert(c);
  documentNode.reset();
  recipientInfosNode.reset();
  signerInfosNode.reset();
  encryptedContentNode.reset();
  certificatesNode.reset();
  contentNode.reset();
  encapContentInfoNode.reset();
}

bool P7::load(PelmoInput_C input) {
  try {
    RefPtr<SeekableInput> source(PELMO_NEW InputAdapter(input));
    unsigned char first = 0;
    if (source->read(0, &first, 1) != 1) return false;
    // A document starts with the SEQUENCE tag 0x30, and its Base64 text cannot be mistaken for
    // that: the top six bits of 0x30 are 12, which encodes as 'M' (0x4D), and a PEM line starts
    // with '-' (0x2D). An empty input has already failed the read of one byte.
    if (first != 0x30) {
      // Base64 text (bare or between PEM lines) of a document.
      ByteString decoded;
      if (decodeBase64Input(byteStringSink(decoded), input, 0) == 0 || decoded.empty()) return false;
      source = PELMO_NEW MemoryInput(std::move(decoded));
    }
    return readInto(*this, *source);
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

bool P7::newSignedData() {
  try {
    digestAlgorithm = kSha1;
    // ContentInfo { signedData, [0] { SignedData { 1, { sha1 }, { data }, [0] {}, {} } } }
    ByteString signedData = ByteString("\x02\x01\x01", 3) + doc::derElement(0x31, algorithmIdentifier(digestAlgorithm));
    ByteString dataOid;
    kData.encode(dataOid);
    signedData += doc::derElement(0x30, doc::derElement(0x06, dataOid));
    // An empty [0] for the certificates and an empty SET for the signer infos. Both must be
    // present: reading the skeleton back is what sets certificatesNode and signerInfosNode, and
    // addCertificate, prepareSigner and addSignerInfo return false without the node they need.
    signedData += ByteString("\xA0\x00\x31\x00", 4);
    ByteString outerOid;
    kSignedData.encode(outerOid);
    const ByteString der = doc::derElement(
        0x30, doc::derElement(0x06, outerOid) + doc::derElement(0xA0, doc::derElement(0x30, signedData)));
    RefPtr<MemoryInput> source(PELMO_NEW MemoryInput(der));
    return readInto(*this, *source);
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

bool P7::addCertificate(CertHandle cert) {
  if (!certificatesNode) return false;
  const ByteString der = certPart(cert, 12);
  if (der.empty()) return false;
  try {
    appendElement(certificatesNode.get(), der);
    return true;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

ByteString P7::digestOfContent(const OIDVector& algorithm) const {
  if (!contentNode) return {};
  HashHandle h = createHash(algorithm);
  if (!h.functions) return {};
  // A lambda without captures, since its address goes into a table of plain pointers; the hash
  // handle arrives through context. Slot 0 of the table is the write function that receives the
  // content piece by piece.
  static const auto update = [](void* context, const char* data, int length) {
    HashHandle* hh = static_cast<HashHandle*>(context);
    if (length > 0) hh->functions->update(hh->holder, data, static_cast<unsigned>(length));
  };
  static const void* const table[4] = {reinterpret_cast<const void*>(+update), nullptr, nullptr, nullptr};
  const bool ok = doc::streamContent(*contentNode, {&h, table});
  ByteString out;
  out.resize(h.functions->digestSize(h.holder));
  h.functions->final(h.holder, out.data());
  h.functions->release(h.holder);
  // The hash is finished and released even when streaming reports failure, but then an empty
  // string is returned in place of a digest over part of the content.
  return ok ? out : ByteString();
}

// A digest from the caller wins over attached content. With neither, contentDigest keeps its
// earlier value, such as the one writeDetached stored.
void P7::applyDigestRule(const unsigned char* digest, int digestLength) {
  if (digest && digestLength > 0) contentDigest = ByteString(digest, static_cast<std::size_t>(digestLength));
  else if (contentNode) contentDigest = digestOfContent(digestAlgorithm);
}

bool P7::prepareSigner(PelmoOutput_C signerInfoSink, PelmoOutput_C toBeSignedSink, CertHandle signer,
                       const unsigned char* digest, int digestLength, PelmoOid_C algorithm) {
  if (!signerInfosNode || algorithm.count > 19 || !algorithm.components) return false;
  if (signer.object && signer.functions && signer.functions->addRef) signer.functions->addRef(signer.object);
  // Destroyed on every way out, returns and exceptions alike, so the reference taken above is
  // given back once.
  struct Release {
    CertHandle& c;
    ~Release() { releaseCert(c); }
  } release{signer};
  try {
    // Must come before applyDigestRule, which hashes attached content under this field; the other
    // order would put a digest made with the old algorithm into the attributes.
    digestAlgorithm = OIDVector(algorithm.components, algorithm.count);
    applyDigestRule(digest, digestLength);
    // A signature without the content's digest would sign nothing about the content.
    if (contentDigest.empty()) return false;
    const ByteString issuer = certPart(signer, 13);
    const ByteString serial = certPart(signer, 9);
    const ByteString certDer = certPart(signer, 12);
    if (issuer.empty() || serial.empty() || certDer.empty()) return false;
    // The time is written back to the field, so a later prepareSigner on the same document signs
    // with the same time unless it is set again.
    if (signingTime.year == 0 && signingTime.month == 0 && signingTime.day == 0 && signingTime.hour == 0 &&
        signingTime.minute == 0 && signingTime.second == 0)
      signingTime = DateTimeOps::toUTC(DateTimeOps::now());

    ByteString dataOid;
    kData.encode(dataOid);
    // The attributes go in ascending order of their encoded bytes, as DER wants in a SET OF. With
    // a UTCTime and a 20-byte digest, the length octets are 0x18 for contentType, 0x1C for
    // signingTime and 0x23 for messageDigest. A new attribute has to be placed by the same rule,
    // since the hash below covers the bytes in this order.
    ByteString attributes = attribute("1.2.840.113549.1.9.3", doc::derElement(0x06, dataOid));
    attributes += attribute("1.2.840.113549.1.9.5", timeElement(signingTime));
    attributes += attribute("1.2.840.113549.1.9.4", doc::derElement(0x04, contentDigest));
    // One ESSCertID: the SHA-1 hash of the certificate, then its issuer and serial, with the
    // issuer wrapped as a GeneralNames holding a directory name, tag [4] (0xA4). It ties the
    // signature to this certificate and not just to its key.
    const ByteString essCertId = doc::derElement(
        0x30, doc::derElement(0x04, digestOf(kSha1, certDer.data(), certDer.size())) +
                  doc::derElement(0x30, doc::derElement(0x30, doc::derElement(0xA4, issuer)) + doc::derElement(0x02, serial)));
    attributes += attribute("1.2.840.113549.1.9.16.2.12", doc::derElement(0x30, doc::derElement(0x30, essCertId)));
    const ByteString attributesDer = doc::derElement(0xA0, attributes);

    ByteString body("\x02\x01\x01", 3);
    body += doc::derElement(0x30, issuer + doc::derElement(0x02, serial));
    body += algorithmIdentifier(digestAlgorithm);
    body += attributesDer;
    body += algorithmIdentifier(kRsaEncryption);
    const ByteString signerInfo = doc::derElement(0x30, body);

    ByteString signedAttributes = attributesDer;
    // In the SignerInfo the attributes carry the tag [0] (0xA0), but CMS has the hash taken over
    // them as a SET OF, tag 0x31. Only that one byte differs, so it is changed in a copy while the
    // SignerInfo keeps 0xA0. verify makes the same change before it hashes.
    signedAttributes[0] = 0x31;
    const ByteString hash = digestOf(digestAlgorithm, signedAttributes.data(), signedAttributes.size());
    if (hash.empty()) return false;
    ByteString digestInfo;
    if (!makeSignatureBlock(digestAlgorithm, {byteStringSink(digestInfo), hash.data(), static_cast<unsigned>(hash.size()), 0}))
      return false;
    // Both sinks are written only after the last step that can return false, so such a failure
    // leaves them untouched. The SignerInfo has no signature yet; addSignerInfo appends it.
    writeOutput(toBeSignedSink, digestInfo.data(), static_cast<int>(digestInfo.size()));
    writeOutput(signerInfoSink, signerInfo.data(), static_cast<int>(signerInfo.size()));
    return true;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

bool P7::addSignerInfo(const unsigned char* signerInfo, int signerInfoLength, const unsigned char* signature,
                       int signatureLength) {
  if (!signerInfosNode || !signerInfo || signerInfoLength <= 0 || !signature || signatureLength <= 0) return false;
  try {
    const ByteString der(signerInfo, static_cast<std::size_t>(signerInfoLength));
    doc::SignerValues values;
    // A SignerInfo that already holds a signature is refused, since a second OCTET STRING would be
    // appended to it below.
    if (!doc::readSignerInfo(der, values) || values.hasEncryptedDigest) return false;
    const Element outer = elementAt(der.begin(), der.end());
    if (outer.end != der.end()) return false;
    const ByteString body(outer.content, static_cast<std::size_t>(outer.end - outer.content));
    // The SignedData lists every signer's digest algorithm (verifiers hash the content under
    // the listed ones); the skeleton's default gives way to the first signer's.
    if (digestAlgorithmsNode) {
      const ByteString wanted = algorithmIdentifier(values.digestAlgorithm);
      bool listed = false;
      for (ASNTree::Node* c = digestAlgorithmsNode->firstChild(); c; c = c->nextSibling()) {
        OIDVector listedOid;
        const ByteString der = doc::nodeBytes(*c);
        const Element seq = elementAt(der.begin(), der.end());
        const Element oid = elementAt(seq.content, seq.end);
        if (oid.tag.number == 6 && listedOid.decode(oid.content, static_cast<unsigned>(oid.end - oid.content)) &&
            listedOid == values.digestAlgorithm)
          listed = true;
      }
      if (!listed) {
        // Must run before the signer is appended, because an empty signer list is what marks the
        // first one. Take a new document listing SHA-1: a first SHA-256 signer clears the list and
        // leaves SHA-256 alone; a SHA-1 signer after it finds no entry and adds one, so both are
        // listed.
        if (!signerInfosNode->firstChild()) digestAlgorithmsNode->clearChildren();
        appendElement(digestAlgorithmsNode.get(), wanted);
      }
    }
    appendElement(signerInfosNode.get(),
                  doc::derElement(0x30, body + doc::derElement(0x04, ByteString(signature, static_cast<std::size_t>(signatureLength)))));
    return true;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

void P7::verify(void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* digest, int digestLength) {
  if (!signerInfosNode) return;
  // Remembered apart from contentDigest, because only a digest from the caller may stand for every
  // signer; one computed here belongs to a single algorithm.
  const bool digestGiven = digest && digestLength > 0;
  applyDigestRule(digest, digestLength);
  std::vector<RefPtr<MainCert>> index;
  if (certificatesNode) {
    for (ASNTree::Node* c = certificatesNode->firstChild(); c; c = c->nextSibling()) {
      try {
        const ByteString der = doc::nodeBytes(*c);
        if (RefPtr<MainCert> cert = createMainCert(der.begin(), der.end())) index.push_back(cert);
      } catch (...) {
        pelmo::NoteCaught(__func__);
      }
    }
  }
  std::map<OIDVector, ByteString> contentDigests;
  for (ASNTree::Node* child = signerInfosNode->firstChild(); child; child = child->nextSibling()) {
    doc::SignerValues signer;
    CertHandle cert{nullptr, nullptr};
    P7SignerRecord record{};
    try {
      const bool parsed = doc::readSignerInfo(doc::nodeBytes(*child), signer);
      if (!parsed || !signer.hasEncryptedDigest) {
        // Reported as failed, so a caller counting good signers never counts it.
        record.certificateNotFound = 1;
        record.signatureInvalid = 1;
        record.digestMismatch = 1;
        record.noSigningCertificate = 1;
        if (visitor && visitor->report) visitor->report(context, &record);
        continue;
      }
      // The content's digest under this signer's own algorithm (an attached content is hashed
      // once per algorithm); a digest the caller gave stands for every signer.
      ByteString expected = contentDigest;
      if (!digestGiven && contentNode) {
        auto it = contentDigests.find(signer.digestAlgorithm);
        if (it == contentDigests.end())
          it = contentDigests.emplace(signer.digestAlgorithm, digestOfContent(signer.digestAlgorithm)).first;
        expected = it->second;
      }
      cert = lookupCertificate(index, signer, context, visitor);
      ByteString signedDigest;
      if (signer.hasAttributes) {
        // Compares the content's digest with the signed messageDigest attribute. A missing
        // attribute or an unknown content digest counts as a mismatch, so a detached signature
        // checked with no digest given or stored reports digestMismatch 1.
        record.digestMismatch = signer.hasMessageDigest && !expected.empty() && signer.messageDigest == expected ? 0 : 1;
        ByteString attributes = signer.attributes;
        attributes[0] = 0x31;
        signedDigest = digestOf(signer.digestAlgorithm, attributes.data(), attributes.size());
      } else {
        // Without attributes the signature covers the content's digest itself.
        record.digestMismatch = expected.empty() ? 1 : 0;
        // There is no separate value to compare against, so changed content shows as
        // signatureInvalid in this branch and not as digestMismatch.
        signedDigest = expected;
      }
      if (!cert.object) {
        record.certificateNotFound = 1;
      } else {
        const int result = cert.functions->verifyData
                               ? cert.functions->verifyData(cert.object, view(signer.digestAlgorithm), signedDigest.data(),
                                                            static_cast<unsigned>(signedDigest.size()), 0,
                                                            signer.encryptedDigest.data(),
                                                            static_cast<unsigned>(signer.encryptedDigest.size()))
                               : -1;
        // An empty digest makes the signature invalid whatever verifyData answered; a certificate
        // without verifyData has -1 here and fails too.
        record.signatureInvalid = result == 0 && !signedDigest.empty() ? 0 : 1;
      }
      if (signer.signingCertificateType.empty()) {
        record.noSigningCertificate = 1;
      } else {
        // Set to mismatch first and cleared only by a match, so an exception while parsing the
        // attribute leaves it as a mismatch.
        record.signingCertificateMismatch = 1;
        try {
          if (signingCertificateMatches(signer.signingCertificateType, signer.signingCertificate, certPart(cert, 12)))
            record.signingCertificateMismatch = 0;
        } catch (...) {
          pelmo::NoteCaught(__func__);
        }
      }
      record.version = signer.version;
      // The record borrows: this handle has no reference of its own, and the views below point
      // into signer, which is destroyed at the end of this pass. A visitor that wants to keep the
      // certificate must add a reference, and it must copy the buffers.
      record.certificate = cert;
      record.digestAlgorithm = view(signer.digestAlgorithm);
      record.digestEncryptionAlgorithm = view(signer.encryptionAlgorithm);
      record.contentType = view(signer.contentType);
      record.signingTime = signer.signingTime;
      record.messageDigest = view(signer.messageDigest);
      record.encryptedDigest = view(signer.encryptedDigest);
      record.issuer = view(signer.issuer);
      record.serialNumber = view(signer.serial);
      if (visitor && visitor->report) visitor->report(context, &record);
    } catch (...) {
      pelmo::NoteCaught(__func__);
      // A signer that cannot be handled is still reported, as failed.
      P7SignerRecord failed{};
      failed.certificateNotFound = failed.signatureInvalid = failed.digestMismatch = 1;
      if (visitor && visitor->report) visitor->report(context, &failed);
    }
    releaseCert(cert);
  }
}

void P7::writeDetached(PelmoOutput_C sink, const unsigned char* digest, int digestLength) {
  contentDigest = digest && digestLength > 0 ? ByteString(digest, static_cast<std::size_t>(digestLength)) : ByteString();
  if (!documentNode || !encapContentInfoNode || !encapContentInfoNode->firstChild()) return;
  // The content, if there is one, is the element after the content type. Detaching it changes the
  // tree itself, so later output from this object lacks it too, until writeWithContent adds one.
  if (ASNTree::Node* content = encapContentInfoNode->firstChild()->nextSibling()) content->detach();
  try {
    documentNode->write(sink, true);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}

void P7::writeWithContent(PelmoOutput_C sink, PelmoInput_C content) {
  if (!documentNode || !encapContentInfoNode || !encapContentInfoNode->firstChild()) return;
  try {
    ASNItem wrapper;
    wrapper.tag = ASNTag(0, 0xA0);
    ASNTree::Cursor cursor{encapContentInfoNode.get(), lastChild(encapContentInfoNode.get())};
    ASNTree::Node* explicitNode = PELMO_NEW ASNTree::Node(cursor, wrapper, Descriptor{});
    ASNItem octets;
    // Assigns only the input part of the item, so the node takes its bytes from the caller's
    // input; the tag, offset and length set next describe them. Offset 0 and the full size make
    // the whole input the content.
    static_cast<InputAdapter&>(octets) = InputAdapter(content);
    octets.tag = ASNTag::universal(4);
    octets.offset = 0;
    const unsigned size = octets.size();
    // contentLength is a signed 32-bit value; the limit, 15 below its maximum, keeps the cast from
    // turning negative.
    if (size > 0x7FFFFFF0u) return;
    octets.contentLength = static_cast<int32_t>(size);
    ASNTree::Cursor inner = explicitNode->cursorAtStart();
    PELMO_NEW ASNTree::Node(inner, octets, Descriptor{});
    documentNode->write(sink, true);
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}

void P7::writeCertificates(PelmoOutput_C sink) const {
  if (!certificatesNode || !sink.functions || !sink.functions[0]) return;
  for (ASNTree::Node* c = certificatesNode->firstChild(); c; c = c->nextSibling()) {
    const ByteString der = doc::nodeBytes(*c);
    writeOutput(sink, der.data(), static_cast<int>(der.size()));
  }
}

int P7::contentLength() const { return contentNode ? contentLengthOf(*contentNode) : 0; }

void P7::writeContent(PelmoOutput_C sink, ProgressHandle progress) const {
  progressBegin(progress, static_cast<unsigned>(contentLength()));
  if (contentNode) {
    struct Counting {
      PelmoOutput_C sink;
      ProgressHandle progress;
      unsigned done;
    } state{sink, progress, 0};
    static const auto write = [](void* context, const char* data, int length) {
      auto* s = static_cast<Counting*>(context);
      // Reports the bytes done before this piece. For pieces of 4096, 4096 and 100 bytes, step
      // gets 0, 4096 and 8192; the full 8292 appears only as the total given to begin.
      if (s->progress.functions && s->progress.functions->step) s->progress.functions->step(s->progress.context, s->done);
      writeOutput(s->sink, data, length);
      s->done += static_cast<unsigned>(length);
    };
    static const void* const table[4] = {reinterpret_cast<const void*>(+write), nullptr, nullptr, nullptr};
    doc::streamContent(*contentNode, {&state, table});
  }
  progressEnd(progress);
}

void P7::dump(const char* title) const {
  std::ostringstream text;
  text << (title ? title : "") << "\n";
  if (documentNode) ASNTree::Node::dump(text, documentNode.get(), "");
  text << "\n";
  // The text is built in full first, so an exception while walking the tree prints nothing.
  std::fputs(text.str().c_str(), stdout);
  std::fflush(stdout);
}

// A handle that cannot be referenced is ignored without notice. The reference taken here belongs
// to the list, and the destructor gives it back.
void P7::addRecipient(CertHandle cert) {
  if (!cert.object || !cert.functions || !cert.functions->addRef) return;
  cert.functions->addRef(cert.object);
  recipients.push_back(cert);
}

}  // namespace pelmo
