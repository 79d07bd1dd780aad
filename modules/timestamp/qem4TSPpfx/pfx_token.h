// CqemPfxToken: a PKCS#12 soft token opened through the CryptoAPI layer (platform/certstore)
// for one signature over a time-stamp request, and the CMS SignedData made around the request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os/types.h"

class CqemPfxToken final {
 public:
  CqemPfxToken() = default;
  ~CqemPfxToken();  // closes the store
  CqemPfxToken(const CqemPfxToken&) = delete;
  CqemPfxToken& operator=(const CqemPfxToken&) = delete;

  // 0x21000001; 0xE100FFFC when the file cannot be read or is no PKCS#12 file; 0 when the
  // import fails (a wrong password) or no certificate has a key.
  DWORD Open(const std::string& path, const std::string& password);

  // SignWithAttributes (plain false) or SignPlain: the encoded ContentInfo of a SignedData that
  // embeds the request as id-data, every certificate of the file, one SignerInfo (SHA-1,
  // RSA); with attributes the five signed attributes, sorted by their encodings as DER asks.
  // 0x21000001; 0 without a certificate that may sign or when the signing fails; 0xE100F00F
  // when the signature does not verify.
  DWORD Sign(const std::string& request, bool plain, std::string& contentInfo);

 private:
  struct Entry {
    std::string der;
    std::string container;
    std::string provider;
    DWORD providerType = 0;
  };
  // The first certificate whose usage class has the encryption bit (or no key usage at all).
  const Entry* SigningCertificate() const;
  DWORD SignSha1(const Entry& signer, const std::string& bytes, std::string& signature) const;

  void* m_store = nullptr;  // HCERTSTORE
  std::vector<Entry> m_entries;
};
