// Card certificate facts on OpenSSL.
#include "modules/validation/qemRegCert/card_certificate_facts.h"

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

namespace {

struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct EkuFree {
  void operator()(EXTENDED_KEY_USAGE* e) const noexcept { EXTENDED_KEY_USAGE_free(e); }
};

}  // namespace

CqemCardCertificateFacts CqemCardCertificateFacts::Of(const std::string& der) {
  CqemCardCertificateFacts facts;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!x) return facts;
  facts.parsed = true;
  const uint32_t usage = X509_get_key_usage(x.get());
  facts.hasKeyUsage = usage != UINT32_MAX;
  facts.keyUsage = facts.hasKeyUsage ? usage : 0;
  std::unique_ptr<EXTENDED_KEY_USAGE, EkuFree> eku(static_cast<EXTENDED_KEY_USAGE*>(
      X509_get_ext_d2i(x.get(), NID_ext_key_usage, nullptr, nullptr)));
  for (int i = 0; eku && i < sk_ASN1_OBJECT_num(eku.get()); ++i) {
    char text[128] = {};
    if (OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(eku.get(), i), 1) > 0)
      facts.extendedKeyUsage.emplace_back(text);
  }
  const X509_PUBKEY* key = X509_get_X509_PUBKEY(x.get());
  ASN1_OBJECT* algorithm = nullptr;
  if (key && X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, key) == 1)
    facts.ecKey = OBJ_obj2nid(algorithm) == NID_X9_62_id_ecPublicKey;
  facts.selfIssued = X509_NAME_cmp(X509_get_issuer_name(x.get()), X509_get_subject_name(x.get())) == 0;
  return facts;
}

bool CqemCardCertificateFacts::CertSign() const noexcept {
  return hasKeyUsage && (keyUsage & KU_KEY_CERT_SIGN);
}

bool CqemCardCertificateFacts::HasUsage(const std::string& oid) const {
  return std::find(extendedKeyUsage.begin(), extendedKeyUsage.end(), oid) != extendedKeyUsage.end();
}

DWORD CqemCardCertificateFacts::UsageClass() const noexcept {
  if (!hasKeyUsage) return 3;
  if (keyUsage & KU_ENCIPHER_ONLY) return 1;
  DWORD spec = 0;
  if (keyUsage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_AGREEMENT | KU_KEY_CERT_SIGN |
                  KU_CRL_SIGN))
    spec |= 2;
  if (keyUsage & (KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT)) spec |= 1;
  return spec;
}
