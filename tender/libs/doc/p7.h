// The PKCS#7 document: SignedData (read, built in two steps around an outside signer, verified)
// and EnvelopedData (encrypted for recipients, listed, decrypted).
#pragma once

#include <vector>

#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/doc/pelmo_doc.h"

namespace pelmo {

class P7 final : public RefCounted {
 public:
  P7() { touchNewCounter(); }
  ~P7() override;

  bool load(PelmoInput_C input);
  bool newSignedData();
  bool addCertificate(CertHandle cert);
  bool prepareSigner(PelmoOutput_C signerInfoSink, PelmoOutput_C toBeSignedSink, CertHandle signer,
                     const unsigned char* digest, int digestLength, PelmoOid_C algorithm);
  bool addSignerInfo(const unsigned char* signerInfo, int signerInfoLength, const unsigned char* signature,
                     int signatureLength);
  void verify(void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* digest, int digestLength);
  void writeDetached(PelmoOutput_C sink, const unsigned char* digest, int digestLength);
  void writeWithContent(PelmoOutput_C sink, PelmoInput_C content);
  void writeCertificates(PelmoOutput_C sink) const;
  int contentLength() const;
  void writeContent(PelmoOutput_C sink, ProgressHandle progress) const;
  void dump(const char* title) const;

  void addRecipient(CertHandle cert);
  bool encrypt(PelmoOutput_C sink, PelmoInput_C input, PelmoOid_C innerType, ProgressHandle progress);
  void queryRecipients(void* context, RecipientVisitorFn visitor) const;
  bool decrypt(PelmoOutput_C sink, const unsigned char* keyBegin, const unsigned char* keyEnd,
               ProgressHandle progress) const;

  DateTime signingTime{};
  OIDVector digestAlgorithm;
  OIDVector contentEncryptionAlgorithm;
  ByteString contentDigest;
  ByteString contentEncryptionIV;
  RefPtr<ASNTree::Node> encapContentInfoNode, contentNode, certificatesNode, encryptedContentNode, signerInfosNode,
      recipientInfosNode, documentNode;
  std::vector<CertHandle> recipients;
  OIDVector contentType;
  OIDVector innerContentType;
  // The SignedData's DigestAlgorithmIdentifiers SET.
  RefPtr<ASNTree::Node> digestAlgorithmsNode;

 // The content octets' length of a node (its segments' together).
  static int contentLengthOf(const ASNTree::Node& node);

 private:
  // The digest of the attached content under the algorithm; empty without content.
  ByteString digestOfContent(const OIDVector& algorithm) const;
  void applyDigestRule(const unsigned char* digest, int digestLength);
};

// A digest under the algorithm; empty when the hash factory knows none.
ByteString digestOf(const OIDVector& algorithm, const unsigned char* data, std::size_t length);

}  // namespace pelmo
