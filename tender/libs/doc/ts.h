// The RFC 3161 time-stamp token: read from a response, its TSTInfo values, its signers checked
// against the caller's hash.
#pragma once

#include "tender/libs/asn/asn_tree.h"
#include "tender/libs/doc/pelmo_doc.h"

namespace pelmo {

class TSDocument final : public RefCounted {
 public:
  TSDocument() { touchNewCounter(); }
  ~TSDocument() override;

  bool load(PelmoInput_C input);
  void verify(void* context, const P7SignerVisitorFunctions* visitor, const unsigned char* hash, int hashLength) const;
  void write(PelmoOutput_C sink) const;
  void writeCertificates(PelmoOutput_C sink) const;
  void dump(const char* title) const;

  DateTime genTime{};
  OIDVector digestAlgorithm;
  ByteString hashedMessage;
  ByteString tstInfoDigest;
  ByteString tstInfo;
  ByteString serialNumber;
  OIDVector policy;
  RefPtr<ASNTree::Node> certificatesNode, signerInfosNode, documentNode;
  // PKIStatusInfo status (-1 until read) and the messageImprint's hash algorithm.
  int status = -1;
  OIDVector imprintAlgorithm;
};

}  // namespace pelmo
