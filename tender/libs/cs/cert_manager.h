// The process-wide certificate manager: the store list, searches, issuer finding and the chain
// check with its two validity models.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tender/libs/cs/ocsp_check.h"
#include "tender/libs/util/pelmo_c.h"

static_assert(sizeof(DateTime) == 8, "DateTime is eight bytes");
static_assert(sizeof(OcspResult) == 28, "OcspResult is 28 bytes");
static_assert(sizeof(CertCheckResult) == 60, "CertCheckResult is 60 bytes");
static_assert(offsetof(CertCheckResult, thisUpdate) == 30 && offsetof(CertCheckResult, notValidAtTime) == 54 &&
                  offsetof(CertCheckResult, rootNotTrusted) == 56 && offsetof(CertCheckResult, weakHash) == 57,
              "CertCheckResult layout");

namespace pelmo {

class CertManager {
 public:
  static CertManager& instance();
  ~CertManager();

  void refreshStores();
  void searchStores(void* context, FoundCertFn callback, const CertSearchCriteria& criteria) const;
  CertHandle findByIssuerAndSerial(const unsigned char* issuer, unsigned issuerLength, const unsigned char* serial,
                                   unsigned serialLength) const;
  int trustOf(CertHandle cert) const;
  // The issuer with a reference for the caller, or {null, null}. Only a CA certificate
  // (basicConstraints cA, keyCertSign when key usage is given, a path length that allows
  // caBelow CA certificates under it) whose subject DN equals the child's issuer DN and whose
  // key verifies the child's signature issues.
  CertHandle findIssuer(CertHandle cert, CertCheckResult* result, int caBelow) const;
  int checkChain(void* context, ChainElementFn element, CertHandle cert, const DateTime& checkTime) const;
  // The revocation list of one chain link (times UTC); the list's signer goes to crlSigner with
  // a reference for the caller.
  void checkCrl(CertHandle cert, CertHandle issuer, CertCheckResult* result, const DateTime& time,
                CertHandle* crlSigner) const;
  // May signer speak for issuer? Only the issuer's own key, or a certificate the issuer signed
  // that carries id-kp-OCSPSigning (OCSP) or cRLSign under the issuer's name (lists).
  enum class SignerUse { kOcsp, kCrl };
  // The first attribute certificate the stores hold for cert (holder serial = cert's serial)
  // that cert's issuer signed: its bytes to certOutput, its limitation text to valueOutput;
  // answers that text's ASN.1 type, 0 when none is found.
  int findAttributeCertificate(CertHandle cert, void* valueContext, const void* const* valueOutput, void* certContext,
                               const void* const* certOutput) const;
  bool isSignerAccepted(CertHandle signer, CertHandle issuer, SignerUse use) const;
  void changeRef(int delta);
  // A fresh cached answer, else (with statusOut) one request to the issuer's responder. True
  // when a result was copied out, when an answer came (even one that does not decode: the
  // outputs then stay untouched) or, without statusOut, when a responder is known.
  bool checkOcsp(CertHandle cert, OcspResult* statusOut, CertHandle* responderOut);

  std::vector<CertStoreHandle> stores;
  mutable OcspResultCache ocspCache;
  int useCount = 0;

 private:
  CertManager();
};

// What pelmoAddCertStore recorded; the manager builds its store list from it once.
struct AddedStore {
  std::string path, name;
  int flags;
};
std::vector<AddedStore>& addedStores();
// Makes an added store (a ZIP store, or the Windows store for flags 8); {.., null} when it
// cannot. pelmocs2 installs it; without one the added stores are passed over.
using StoreFactoryFn = CertStoreHandle (*)(const AddedStore& added);
void setStoreFactory(StoreFactoryFn factory);
std::string& crlPath();

CertManagerHandle certManagerHandle();

// The extension's value (the OCTET STRING's content) in a certificate's DER; false without it.
bool certificateExtension(const unsigned char* der, std::size_t length, const char* dottedOid, std::string& value,
                          bool& critical);

}  // namespace pelmo
