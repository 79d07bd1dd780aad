// The PKCS#7 templates (ContentInfo with SignedData and EnvelopedData, the SignerInfo, the
// RecipientInfo) and the tree builder that keeps the nodes of chosen items.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/doc/pelmo_doc.h"

namespace pelmo {
class MainCert;
}

namespace pelmo::doc {

// Builds the node tree of a read or a walk, and stores the node of each registered item in its
// slot (an explicit wrapper passes its item's capture on to the inner element).
class CaptureTree final : public ASNBuild::Visitor {
 public:
  void capture(const ASNBuild::Item& item, RefPtr<ASNTree::Node>* slot) { m_slots[item.descriptor().serial] = slot; }
  void start() override { m_tree.start(); }
  void enter() override { m_tree.enter(); }
  void leave() override { m_tree.leave(); }
  void visit(const ASNItem& record, const ASNBuild::Descriptor& descriptor) override;
  RefPtr<ASNTree::Node> root() { return m_tree.root().firstChild(); }
  ASNTree& tree() { return m_tree; }

 private:
  ASNTree m_tree;
  std::map<int32_t, RefPtr<ASNTree::Node>*> m_slots;
};

// Owns every item of one template; they come apart when it goes.
class Schema {
 public:
  Schema() = default;
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;
  ~Schema();
  template <class T, class... A>
  T& make(A&&... args) {
    T* item = PELMO_NEW T(std::forward<A>(args)...);
    m_items.emplace_back(item);
    return *item;
  }
  // A constructed element with the identifier octet given.
  ASNBuild::Sequence& constructed(int identifier, const char* name);
  // SEQUENCE { OID "Oid", parameters }; oid receives the identifier's item.
  ASNBuild::Sequence& algorithm(const char* name, ASNBuild::OID** oid, ASNBuild::OctetString** iv = nullptr);

 private:
  std::vector<RefPtr<ASNBuild::Item>> m_items;
};

// Writes a whole DER element unchanged.
class RawElement final : public ASNBuild::Item {
 public:
  RawElement(const char* name, ByteString der);
  void fill(ASNItem& record) const override;

 private:
  ByteString m_der;
};

// Whatever a SignerInfo holds, read or to be written.
struct SignerValues {
  int version = 0;
  ByteString issuer;  // Name DER
  ByteString serial;  // INTEGER content
  OIDVector digestAlgorithm, encryptionAlgorithm;
  bool hasAttributes = false;
  ByteString attributes;  // the attributes element, header included
  ByteString encryptedDigest;
  bool hasEncryptedDigest = false;
  OIDVector contentType;
  DateTime signingTime{};
  bool hasMessageDigest = false;
  ByteString messageDigest;
  OIDVector signingCertificateType;  // signingCertificate or otherSigCert, when present
  ByteString signingCertificate;     // the attribute value's content
};

// Reads one SignerInfo DER; false when it does not match the template.
bool readSignerInfo(const ByteString& der, SignerValues& out);

struct RecipientValues {
  int version = 0;
  ByteString issuer;
  ByteString serial;
  OIDVector keyEncryptionAlgorithm;
  ByteString encryptedKey;
};
bool readRecipientInfo(const ByteString& der, RecipientValues& out);

// A node's DER, header included.
ByteString nodeBytes(const ASNTree::Node& node);
// The content octets of a node: its value, or its segments' values joined (constructed
// strings), streamed into the sink.
bool streamContent(const ASNTree::Node& node, PelmoOutput_C sink);
// Encodes one element: identifier, DER length, content.
ByteString derElement(int identifier, const ByteString& content);
// Minimal unsigned big-endian octets of an INTEGER content (a single 00 for zero).
ByteString minimalUnsigned(const ByteString& integerContent);

// The certificates of a SignedData that parse, in document order.
std::vector<RefPtr<MainCert>> certificateIndex(const ASNTree::Node* certificates);
// The signer's certificate: from the index by serial and issuer name, else from the visitor's
// findCertificate; the caller holds one reference of the result and gives it back with
// releaseCertificate.
CertHandle findCertificate(const std::vector<RefPtr<MainCert>>& index, const SignerValues& signer, void* context,
                           const P7SignerVisitorFunctions* visitor);
void releaseCertificate(CertHandle& cert);
// A DER part of a certificate (9 serial, 12 whole, 13 issuer); empty when missing.
ByteString certificatePart(CertHandle cert, int part);
// True when the certificate accepts the signature over the digest.
bool signatureValid(CertHandle cert, const OIDVector& digestAlgorithm, const ByteString& digest, const ByteString& signature);

}  // namespace pelmo::doc
