/*
 * Reads a time-stamp response, keeps its fields and nodes in a TSDocument, and checks its signers.
 * load accepts DER or Base64, runs the response template over it and digests the TSTInfo bytes;
 * verify depends on that digest and on the captured certificate and signer nodes, so it has to
 * come after load. For a signer, verify compares the caller's hash with the imprint, ties the
 * signed data to the TSTInfo, checks the signature and examines the certificate's key usage.
 * Findings go to the visitor as flags in a record, not as a return value.
 */
#include "tender/libs/doc/ts.h"

#include <cstdio>
#include <sstream>

#include "tender/libs/asn/asn_exception.h"
#include "tender/libs/cs/main_cert.h"
#include "tender/libs/doc/p7.h"
#include "tender/libs/doc/p7_schema.h"
#include "tender/libs/util/base64.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/ver/hash_factory.h"

namespace pelmo {

using namespace ASNBuild;
using doc::CaptureTree;
using doc::Schema;

namespace {

// The two content types are the keys of the OIDEx maps in responseTemplate: the outer ContentInfo
// has to name signedData and the inner one TSTInfo for their content to be read. The other two
// identifiers serve timeStampingOnly.
const OIDVector kSignedData = OIDVector::fromDotted("1.2.840.113549.1.7.2");
const OIDVector kTstInfo = OIDVector::fromDotted("1.2.840.113549.1.9.16.1.4");
const OIDVector kExtendedKeyUsage = OIDVector::fromDotted("2.5.29.37");
const OIDVector kTimeStamping = OIDVector::fromDotted("1.3.6.1.5.5.7.3.8");

// A constructed element whose inside the template leaves undescribed; no use below gives it
// children. A SignerInfo, for instance, is parsed later by readSignerInfo from the bytes of its
// node.
class Opaque final : public Sequence {
 public:
  Opaque(int identifier, const char* name) : Sequence(ASNTag(identifier & 0x1F, identifier), name) {
    m_descriptor.opaque = 1;
  }
};

// An element read once as a whole, header included.
ByteString wholeElement(const ASNItem& item) {
  // A negative length means indefinite, which leaves no size to allocate or to read back.
  if (item.contentLength < 0) throw ASNException("TSInfo : indefinite length");
  ByteString out;
  out.resize(static_cast<std::size_t>(item.headerLength + item.contentLength));
  if (item.read(item.elementStart, out.data(), static_cast<unsigned>(out.size())) != out.size())
    throw ASNException("TSInfo : short read");
  return out;
}

Item& tsInfoTemplate(Schema& s, TSDocument& d) {
  auto& info = s.make<Sequence>(ASNTag::universal(16), "TSInfo");
  info.checked(false);
  // The bytes are taken with their header, since the digest that load computes covers the complete
  // TSTInfo element.
  info.onRead([&d](const ASNItem& i) { d.tstInfo += wholeElement(i); });
  auto& version = s.make<Integer>();
  version.named("Version").optional();
  auto& policyOid = s.make<OID>();
  policyOid.named("PolicyInformation").onRead([&d](const ASNItem& i) { i.readOID(d.policy); });
  auto& policySeq = s.make<Sequence>(ASNTag::universal(16), "PolicyInformationSeq");
  policySeq.setFirstChild(&policyOid);
  // The policy may be a bare OID or an OID wrapped in a SEQUENCE. Both alternatives lead to the
  // same policyOid item, so one handler fills d.policy for either form.
  auto& policy = s.make<Choice>();
  policy.add(&policyOid);
  policy.add(&policySeq);
  OID* hashOid = nullptr;
  auto& hash = s.algorithm("Hash", &hashOid);
  hashOid->onRead([&d](const ASNItem& i) { i.readOID(d.imprintAlgorithm); });
  auto& imprint = s.make<Sequence>(ASNTag::universal(16), "MessageImprint");
  auto& imprintValue = s.make<OctetString>();
  imprintValue.onRead([&d](const ASNItem& i) { i.readValue(d.hashedMessage); });
  imprint.children({&hash, &imprintValue});
  auto& serial = s.make<Integer>();
  serial.named("SerialNumber").onRead([&d](const ASNItem& i) { i.readValue(d.serialNumber); });
  auto& time = s.make<Time>();
  time.onRead([&d](const ASNItem& i) { i.readTime(d.genTime); });
  auto& accuracy = s.make<Opaque>(0x30, "Accuracy");
  accuracy.optional();
  auto& ordering = s.make<Boolean>();
  ordering.optional();
  auto& nonce = s.make<Integer>();
  nonce.named("Nonce").optional();
  // tsa is OPTIONAL in RFC 3161; a token without it is read.
  auto& tsa = s.make<Opaque>(0xA0, "Explicit");
  tsa.optional();
  auto& extensions = s.make<Opaque>(0xA1, "Extensions");
  extensions.optional();
  // The children are listed in their order in the encoding. The optional ones differ in tag from
  // their optional neighbours, which lets the reader tell which of them are absent.
  info.children({&version, &policy, &imprint, &serial, &time, &accuracy, &ordering, &nonce, &tsa, &extensions});
  return info;
}

// The handlers and capture slots point into d, and the items belong to s. Both, along with t, must
// therefore live until the read is over; the captured nodes stay in d afterwards.
Item& responseTemplate(Schema& s, TSDocument& d, CaptureTree& t) {
  Item& info = tsInfoTemplate(s, d);
  auto& infoOctets = s.make<OctetString>();
  // The handler returns the TSInfo template so that the octets inside the string are read with it
  // in turn. infoChoice also admits a TSInfo that stands there directly, without the OCTET STRING.
  infoOctets.named("TSInfo-OctetString").onRead([&info](const ASNItem&) { return RefPtr<Item>(&info); });
  auto& infoChoice = s.make<Choice>();
  infoChoice.add(&infoOctets);
  infoChoice.add(&info);

  auto& signedData = s.make<Sequence>(ASNTag::universal(16), "SignedData");
  auto& version = s.make<Integer>();
  version.named("Version");
  auto& digestAlgorithms = s.make<Sequence>(ASNTag::universal(17), "DigestAlgorithmIdentifiers");
  OID* digestOid = nullptr;
  auto& digestAlgorithm = s.algorithm("DigestAlgorithmIdentifier", &digestOid);
  // load digests the TSTInfo with this algorithm, whereas verify digests the attributes with the
  // one named in the SignerInfo.
  digestOid->onRead([&d](const ASNItem& i) { i.readOID(d.digestAlgorithm); });
  digestAlgorithm.repeating();
  digestAlgorithms.setFirstChild(&digestAlgorithm);
  auto& inner = s.make<Sequence>(ASNTag::universal(16), "ContentInfo");
  auto& innerType = s.make<OIDEx>();
  innerType.named("ContentType");
  innerType.map(kTstInfo, &s.make<Explicit>(&infoChoice, 0));
  inner.setFirstChild(&innerType);
  auto& certificates = s.constructed(0xA0, "ExtendedCertificatesAndCertificates");
  certificates.optional();
  t.capture(certificates, &d.certificatesNode);
  auto& certificate = s.make<Opaque>(0x30, "Certificate");
  certificate.repeating();
  certificates.setFirstChild(&certificate);
  auto& crls = s.make<Opaque>(0xA1, "RevocationInfoChoices");
  crls.optional();
  auto& signerInfos = s.make<Sequence>(ASNTag::universal(17), "SignerInfos");
  // The captured node is the SET itself, so its children are the separate SignerInfo elements that
  // verify walks.
  t.capture(signerInfos, &d.signerInfosNode);
  auto& signerInfo = s.make<Opaque>(0x30, "SignerInfo");
  signerInfo.repeating();
  signerInfos.setFirstChild(&signerInfo);
  signedData.children({&version, &digestAlgorithms, &inner, &certificates, &crls, &signerInfos});

  auto& contentInfo = s.make<Sequence>(ASNTag::universal(16), "ContentInfo");
  // A refusal carries a status and no token, so it still loads. Then tstInfo stays empty and no
  // signer node is captured.
  contentInfo.optional();
  auto& contentType = s.make<OIDEx>();
  contentType.named("ContentType");
  contentType.map(kSignedData, &s.make<Explicit>(&signedData, 0));
  contentInfo.setFirstChild(&contentType);

  auto& statusInfo = s.make<Sequence>(ASNTag::universal(16), "PKIStatusInfo");
  auto& status = s.make<Integer>();
  status.onRead([&d](const ASNItem& i) { i.readInt(d.status); });
  auto& statusString = s.make<Opaque>(0x30, "StatusString");
  statusString.optional();
  auto& failInfo = s.make<Bitstring>();
  failInfo.named("FailInfo").optional();
  statusInfo.children({&status, &statusString, &failInfo});
  auto& response = s.make<Sequence>(ASNTag::universal(16), "TimeStampResp");
  response.children({&statusInfo, &contentInfo});
  return response;
}

// Points into the caller's buffer without owning it; content up to but excluding end is the value,
// and end is also where the next sibling starts.
struct Element {
  ASNTag tag;
  const unsigned char* content = nullptr;
  const unsigned char* end = nullptr;
};
Element elementAt(const unsigned char* p, const unsigned char* end) {
  Element e;
  int32_t n = 0;
  e.content = parseTag(e.tag, p, end, n);
  // The length is compared with the bytes that remain, before any pointer is advanced: a length of
  // 5 with 4 bytes left throws. Callers may therefore step to e.end without leaving the enclosing
  // element.
  if (n < 0 || n > end - e.content) throw ASNException("bad length");
  e.end = e.content + n;
  return e;
}

// RFC 3161 2.3: the TSA's certificate carries extended key usage timeStamping, critical, and
// nothing else.
bool timeStampingOnly(const ByteString& certDer) {
  // elementAt throws on a bad length, and the catch below turns that into false, so a certificate
  // that cannot be walked does not count as a time-stamping one.
  try {
    const Element cert = elementAt(certDer.begin(), certDer.end());
    const Element tbs = elementAt(cert.content, cert.end);
    for (const unsigned char* p = tbs.content; p < tbs.end;) {
      const Element e = elementAt(p, tbs.end);
      // p moves on before the test, so the continue below goes to the next field. Extensions are
      // the field tagged [3], identifier 0xA3; the fields before it are skipped by length alone.
      p = e.end;
      if (e.tag.identifier != 0xA3) continue;
      const Element list = elementAt(e.content, e.end);
      for (const unsigned char* q = list.content; q < list.end;) {
        const Element ext = elementAt(q, list.end);
        q = ext.end;
        const Element oid = elementAt(ext.content, ext.end);
        OIDVector id;
        if (oid.tag.number != 6 || !id.decode(oid.content, static_cast<unsigned>(oid.end - oid.content)) ||
            id != kExtendedKeyUsage)
          continue;
        Element next = elementAt(oid.end, ext.end);
        bool critical = false;
        // The critical BOOLEAN defaults to false and may be left out, in which case next is
        // already the OCTET STRING with the extension value. When it is present, next has to step
        // over it.
        if (next.tag.number == 1) {
          critical = next.end > next.content && next.content[0] != 0;
          next = elementAt(next.end, ext.end);
        }
        // The OCTET STRING holds a SEQUENCE of usage OIDs. first.end == usages.end means that the
        // first usage is also the last, so timeStamping followed by another usage gives false. The
        // first extended key usage extension found decides the result.
        const Element usages = elementAt(next.content, next.end);
        const Element first = elementAt(usages.content, usages.end);
        OIDVector usage;
        return critical && first.end == usages.end && first.tag.number == 6 &&
               usage.decode(first.content, static_cast<unsigned>(first.end - first.content)) && usage == kTimeStamping;
      }
    }
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
  return false;
}

// Both overloads lend pointers without copying, so the string or OID must outlive the record it is
// put into. An empty string becomes a null pointer with length 0.
PelmoBuffer_C view(const ByteString& s) {
  return s.empty() ? PelmoBuffer_C{nullptr, 0} : PelmoBuffer_C{s.data(), static_cast<uint32_t>(s.size())};
}
PelmoOid_C view(const OIDVector& o) { return {o.components(), o.size()}; }

}  // namespace

// The captured nodes belong to the tree under documentNode, so they are let go before it, whatever
// order the fields are declared in.
TSDocument::~TSDocument() {
  certificatesNode.reset();
  signerInfosNode.reset();
  documentNode.reset();
}

bool TSDocument::load(PelmoInput_C input) {
  try {
    RefPtr<SeekableInput> source(PELMO_NEW InputAdapter(input));
    unsigned char first = 0;
    if (source->read(0, &first, 1) != 1) return false;
    // DER of the response begins with 0x30, the SEQUENCE identifier, and anything else is tried as
    // Base64. The two do not collide, because Base64 of data starting with 0x30 begins with the
    // letter M.
    if (first != 0x30) {
      ByteString decoded;
      if (decodeBase64Input(byteStringSink(decoded), input, 0) == 0 || decoded.empty()) return false;
      source = PELMO_NEW MemoryInput(std::move(decoded));
    }
    Schema s;
    CaptureTree tree;
    Item& root = responseTemplate(s, *this, tree);
    if (!readDocument(*source, &root, &tree)) return false;
    if (!tstInfo.empty()) {
      const ByteString digest = digestOf(digestAlgorithm, tstInfo.data(), tstInfo.size());
      // An empty result means that no digest could be made. tstInfoDigest is then left alone, and
      // verify reports a mismatch if it is empty.
      if (!digest.empty()) tstInfoDigest = digest;
    }
    documentNode = tree.root();
    // Success means that the structure was read, not that the token is valid or was granted;
    // verify reports on those.
    return documentNode.get() != nullptr;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return false;
  }
}

void TSDocument::verify(void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* hash,
                        int hashLength) const {
  // Without signer infos the visitor is not called at all, so a caller must not take the absence
  // of reports for a good result.
  if (!signerInfosNode) return;
  const auto index = doc::certificateIndex(certificatesNode.get());
  // A null or empty caller hash becomes an empty string, which the comparison below counts as an
  // imprint mismatch instead of skipping the check.
  const ByteString callerHash = hash && hashLength > 0 ? ByteString(hash, static_cast<std::size_t>(hashLength)) : ByteString();
  for (ASNTree::Node* child = signerInfosNode->firstChild(); child; child = child->nextSibling()) {
    doc::SignerValues signer;
    // Declared outside the try so that the release at the end of the loop body also covers the
    // path through the catch.
    CertHandle cert{nullptr, nullptr};
    TSSignerRecord record{};
    try {
      if (!doc::readSignerInfo(doc::nodeBytes(*child), signer) || !signer.hasEncryptedDigest) {
        // Nothing of this signer can be checked, so the failure flags are raised and the pointers
        // stay null. cert is still empty at this point, so the continue passes over no reference
        // that needs releasing.
        record.certificateNotFound = record.signatureInvalid = record.tstInfoDigestMismatch = 1;
        record.imprintMismatch = 1;
        if (visitor && visitor->report) visitor->report(context, &record);
        continue;
      }
      record.imprintMismatch = callerHash.empty() || callerHash != hashedMessage ? 1 : 0;
      ByteString signedDigest;
      if (signer.hasAttributes) {
        // The attributes must bind the token: a missing messageDigest binds nothing.
        record.tstInfoDigestMismatch =
            signer.hasMessageDigest && !tstInfoDigest.empty() && signer.messageDigest == tstInfoDigest ? 0 : 1;
        ByteString attributes = signer.attributes;
        // The signature covers the attributes encoded as a SET OF, while the SignerInfo stores
        // them under the [0] tag. Changing the first octet of the copy from 0xA0 to 0x31 restores
        // the signed form; the length octets stay the same.
        attributes[0] = 0x31;
        signedDigest = digestOf(signer.digestAlgorithm, attributes.data(), attributes.size());
      } else {
        // Without attributes the signature is made over the content itself, so the TSTInfo digest
        // takes the place of the attributes' digest.
        signedDigest = tstInfoDigest;
        record.tstInfoDigestMismatch = tstInfoDigest.empty() ? 1 : 0;
      }
      cert = doc::findCertificate(index, signer, context, visitor);
      // With no certificate the signature is not tested and signatureInvalid stays 0, so that flag
      // has to be read together with certificateNotFound.
      if (!cert.object) record.certificateNotFound = 1;
      else if (!doc::signatureValid(cert, signer.digestAlgorithm, signedDigest, signer.encryptedDigest))
        record.signatureInvalid = 1;
      record.statusNotGranted = status == 0 || status == 1 ? 0 : 1;
      HashHandle imprintHash = createHash(imprintAlgorithm);
      // One flag stands for three causes: an unknown imprint algorithm, no certificate, or a
      // certificate not restricted to time stamping.
      record.signerNotTimeStamping =
          imprintHash.functions == nullptr || !cert.object || !timeStampingOnly(doc::certificatePart(cert, 12)) ? 1 : 0;
      // An imprint of 20 bytes under an algorithm with a 32-byte digest is flagged here even if
      // the caller passed the same 20 bytes. The hash object exists for this size query and is
      // released right after it.
      if (imprintHash.functions) {
        // An imprint of another length than its algorithm's digest cannot be that digest.
        if (imprintHash.functions->digestSize(imprintHash.holder) != hashedMessage.size()) record.imprintMismatch = 1;
        imprintHash.functions->release(imprintHash.holder);
      }
      // The record borrows from signer, from this document and from cert. signer ends with this
      // iteration and the certificate reference is given back after the report, so the visitor has
      // to copy what it wants to keep.
      record.version = signer.version;
      record.certificate = cert;
      record.digestAlgorithm = view(signer.digestAlgorithm);
      record.digestEncryptionAlgorithm = view(signer.encryptionAlgorithm);
      record.contentType = view(signer.contentType);
      record.signingTime = signer.signingTime;
      record.hashedMessage = view(hashedMessage);
      record.encryptedDigest = view(signer.encryptedDigest);
      record.issuer = view(signer.issuer);
      record.serialNumber = view(signer.serial);
      if (visitor && visitor->report) visitor->report(context, &record);
    } catch (...) {
      pelmo::NoteCaught(__func__);
      // A fresh record is reported, since the first one may be half filled when the exception
      // arrives. Its raised flags keep an error from looking like a good signature.
      TSSignerRecord failed{};
      failed.certificateNotFound = failed.signatureInvalid = failed.imprintMismatch = failed.tstInfoDigestMismatch = 1;
      if (visitor && visitor->report) visitor->report(context, &failed);
    }
    doc::releaseCertificate(cert);
  }
}

// Writes from the parsed tree, so a response loaded as Base64 comes out in binary form. Nothing is
// written when no document is loaded.
void TSDocument::write(PelmoOutput_C sink) const {
  if (documentNode) documentNode->write(sink, true);
}

// The certificates follow one another as separate elements, without the surrounding [0] element. A
// sink without its first function is treated as no sink.
void TSDocument::writeCertificates(PelmoOutput_C sink) const {
  if (!certificatesNode || !sink.functions || !sink.functions[0]) return;
  for (ASNTree::Node* c = certificatesNode->firstChild(); c; c = c->nextSibling()) {
    const ByteString der = doc::nodeBytes(*c);
    writeOutput(sink, der.data(), static_cast<int>(der.size()));
  }
}

// The text is built completely before it goes to stdout in one call. A null title gives an empty
// first line, and without a loaded document the tree part is left out.
void TSDocument::dump(const char* title) const {
  std::ostringstream text;
  text << (title ? title : "") << "\n";
  if (documentNode) ASNTree::Node::dump(text, documentNode.get(), "");
  text << "\n";
  std::fputs(text.str().c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace pelmo
