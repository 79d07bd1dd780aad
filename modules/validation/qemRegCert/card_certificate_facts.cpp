// Card certificate facts on OpenSSL.
#include "modules/validation/qemRegCert/card_certificate_facts.h"

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

namespace {

// Reads one DER certificate with OpenSSL into a plain set of facts and answers simple questions
// about them. Of decodes the certificate once and copies out usages, policies, key algorithm and
// name texts, so the result holds no OpenSSL object and can outlive the input. The query methods
// work on these copies alone and answer from default values when decoding failed. The small
// deleter types free the OpenSSL objects on every way out.
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct PoliciesFree {
  void operator()(CERTIFICATEPOLICIES* p) const noexcept { CERTIFICATEPOLICIES_free(p); }
};
struct ObjectFree {
  void operator()(ASN1_OBJECT* o) const noexcept { ASN1_OBJECT_free(o); }
};

// QcCompliance's OID as DER (06 06 04 00 8E 46 01 01) among the statements of the QC
// statements' extension (1.3.6.1.5.5.7.1.3); it carries no statement info.
bool HasQcCompliance(X509* x) {
  // The 1 makes OpenSSL read the text as a dotted number only, not as a name.
  std::unique_ptr<ASN1_OBJECT, ObjectFree> qcStatements(OBJ_txt2obj("1.3.6.1.5.5.7.1.3", 1));
  const int at = qcStatements ? X509_get_ext_by_OBJ(x, qcStatements.get(), -1) : -1;
  if (at < 0) return false;
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(x, at));
  static constexpr unsigned char kCompliance[] = {0x06, 0x06, 0x04, 0x00, 0x8E, 0x46, 0x01, 0x01};
  const auto* data = ASN1_STRING_get0_data(value);
  const auto* end = data + ASN1_STRING_length(value);
  // A plain byte search, not a decoding of the statements. The pattern starts with tag and length
  // (06 06), so a longer OID with the same beginning does not match, as its length byte would
  // differ.
  return std::search(data, end, std::begin(kCompliance), std::end(kCompliance)) != end;
}

// The values of one attribute of a name in order, blank-separated; only the first with `first`.
std::string NameValues(const X509_NAME* name, int nid, bool first = false) {
  std::string text;
  // Starting at -1 finds the first entry, and each further call continues behind the last one
  // found. Two common names A and B give "A B".
  for (int at = X509_NAME_get_index_by_NID(name, nid, -1); at >= 0;
       at = X509_NAME_get_index_by_NID(name, nid, at)) {
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    // A value that cannot be converted is skipped, and nothing was allocated for it. With first
    // set, the result is therefore the first convertible value.
    if (n < 0) continue;
    if (!text.empty()) text += ' ';
    text.append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    if (first) break;
  }
  return text;
}

struct EkuFree {
  void operator()(EXTENDED_KEY_USAGE* e) const noexcept { EXTENDED_KEY_USAGE_free(e); }
};

}  // namespace

CqemCardCertificateFacts CqemCardCertificateFacts::Of(const std::string& der) {
  CqemCardCertificateFacts facts;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_X509 moves p forward, which is why a copy of the data pointer is passed.
  std::unique_ptr<X509, X509Free> x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!x) return facts;
  facts.parsed = true;
  const uint32_t usage = X509_get_key_usage(x.get());
  // OpenSSL answers UINT32_MAX when the extension is absent. That would look like every bit set,
  // so it is stored as 0 with hasKeyUsage false.
  facts.hasKeyUsage = usage != UINT32_MAX;
  facts.keyUsage = facts.hasKeyUsage ? usage : 0;
  std::unique_ptr<EXTENDED_KEY_USAGE, EkuFree> eku(static_cast<EXTENDED_KEY_USAGE*>(
      X509_get_ext_d2i(x.get(), NID_ext_key_usage, nullptr, nullptr)));
  // eku is null when the extension is absent or unreadable; the list then stays empty.
  for (int i = 0; eku && i < sk_ASN1_OBJECT_num(eku.get()); ++i) {
    char text[128] = {};
    if (OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(eku.get(), i), 1) > 0)
      facts.extendedKeyUsage.emplace_back(text);
  }
  const X509_PUBKEY* key = X509_get_X509_PUBKEY(x.get());
  ASN1_OBJECT* algorithm = nullptr;
  // The algorithm is only borrowed from the certificate and must not be freed.
  if (key && X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, key) == 1)
    facts.ecKey = OBJ_obj2nid(algorithm) == NID_X9_62_id_ecPublicKey;
  std::unique_ptr<CERTIFICATEPOLICIES, PoliciesFree> policies(static_cast<CERTIFICATEPOLICIES*>(
      X509_get_ext_d2i(x.get(), NID_certificate_policies, nullptr, nullptr)));
  for (int i = 0; policies && i < sk_POLICYINFO_num(policies.get()); ++i) {
    char text[128] = {};
    if (OBJ_obj2txt(text, sizeof text, sk_POLICYINFO_value(policies.get(), i)->policyid, 1) > 0)
      facts.policies.emplace_back(text);
  }
  facts.qcCompliance = HasQcCompliance(x.get());
  // Compares the names alone; no signature is checked, so a match does not prove the certificate
  // signed itself.
  facts.selfIssued = X509_NAME_cmp(X509_get_issuer_name(x.get()), X509_get_subject_name(x.get())) == 0;
  facts.issuerText = NameValues(X509_get_issuer_name(x.get()), NID_commonName);
  if (facts.issuerText.empty())
    facts.issuerText = NameValues(X509_get_issuer_name(x.get()), NID_organizationalUnitName);
  facts.subjectFirstUnit =
      NameValues(X509_get_subject_name(x.get()), NID_organizationalUnitName, true);
  return facts;
}

// A certificate without KeyUsage counts as not allowed to sign certificates; NonRepudiation
// follows the same rule.
bool CqemCardCertificateFacts::CertSign() const noexcept {
  return hasKeyUsage && (keyUsage & KU_KEY_CERT_SIGN);
}

// Matches the dotted text exactly, so a certificate listing anyExtendedKeyUsage does not match a
// specific usage.
bool CqemCardCertificateFacts::HasUsage(const std::string& oid) const {
  return std::find(extendedKeyUsage.begin(), extendedKeyUsage.end(), oid) != extendedKeyUsage.end();
}

bool CqemCardCertificateFacts::HasPolicy(const std::string& oid) const {
  return std::find(policies.begin(), policies.end(), oid) != policies.end();
}

bool CqemCardCertificateFacts::NonRepudiation() const noexcept {
  return hasKeyUsage && (keyUsage & KU_NON_REPUDIATION);
}

DWORD CqemCardCertificateFacts::UsageClass() const noexcept {
  if (!hasKeyUsage) return 3;
  // Comes before the signing bits because encipherOnly accompanies keyAgreement: 0x09 gives 1
  // here, not 2.
  if (keyUsage & KU_ENCIPHER_ONLY) return 1;
  DWORD usageClass = 0;
  if (keyUsage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_AGREEMENT | KU_KEY_CERT_SIGN |
                  KU_CRL_SIGN))
    usageClass |= 2;
  // digitalSignature with keyEncipherment (0x80 and 0x20) gives 3, digitalSignature alone 2, and a
  // KeyUsage with none of the tested bits 0.
  if (keyUsage & (KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT)) usageClass |= 1;
  return usageClass;
}
