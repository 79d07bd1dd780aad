// Where tests find the generated test PKI (testing/pki/make_pki.sh) and its soft-token PIN.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qem::testing {

// File names inside PkiDir(); manifest.txt there describes every file. Certificates come as
// .pem and .der, private keys as unencrypted PKCS#8 PEM (.key), CRLs as DER (.crl) and PEM.
inline constexpr std::string_view kRootRsaCert = "root_rsa.pem";
inline constexpr std::string_view kRootRsaCertDer = "root_rsa.der";
inline constexpr std::string_view kRootRsaKey = "root_rsa.key";
inline constexpr std::string_view kRootEcCert = "root_ec.pem";
inline constexpr std::string_view kRootEcCertDer = "root_ec.der";
inline constexpr std::string_view kRootEcKey = "root_ec.key";
// "Quillbox Test Qualified CA 1" under the RSA root.
inline constexpr std::string_view kIntermediateCert = "ca1.pem";
inline constexpr std::string_view kIntermediateCertDer = "ca1.der";
inline constexpr std::string_view kIntermediateKey = "ca1.key";
// The intermediate followed by the RSA root (PEM).
inline constexpr std::string_view kRsaChain = "chain_rsa.pem";
// "Erika Mustermann": qualified signer with QcCompliance and QcSSCD, never revoked.
inline constexpr std::string_view kSignerCert = "erika.pem";
inline constexpr std::string_view kSignerCertDer = "erika.der";
inline constexpr std::string_view kSignerKey = "erika.key";
// Erika's key, certificate and chain; password TestPin().
inline constexpr std::string_view kSignerP12 = "erika.p12";
// "Max Mustermann": qualified signer revoked (keyCompromise) in kCrlRevoked and by OCSP.
// The simulated signature card's key and certificate (RSA 2048, qualified under ca1).
inline constexpr std::string_view kCardCert = "card.pem";
inline constexpr std::string_view kCardCertDer = "card.der";
inline constexpr std::string_view kCardKey = "card.key";
// Erika's encryption certificate (keyEncipherment only) with its own key, and its PKCS#12
// (password TestPin()).
inline constexpr std::string_view kEncryptionCert = "erika_enc.pem";
inline constexpr std::string_view kEncryptionCertDer = "erika_enc.der";
inline constexpr std::string_view kEncryptionKey = "erika_enc.key";
inline constexpr std::string_view kEncryptionP12 = "erika_enc.p12";

// A qualified signer "Jürgen Gräßle-Öztürk" under ca1 (umlauts and ß in the subject, UTF-8).
inline constexpr std::string_view kUmlautSignerCert = "juergen.pem";
inline constexpr std::string_view kUmlautSignerKey = "juergen.key";
inline constexpr std::string_view kUmlautSignerName = "J\u00fcrgen Gr\u00e4\u00dfle-\u00d6zt\u00fcrk";

inline constexpr std::string_view kRevokedSignerCert = "max.pem";
inline constexpr std::string_view kRevokedSignerCertDer = "max.der";
inline constexpr std::string_view kRevokedSignerKey = "max.key";
// "Eva Mustermann" under the EC root.
inline constexpr std::string_view kEcSignerCert = "ec_signer.pem";
inline constexpr std::string_view kEcSignerCertDer = "ec_signer.der";
inline constexpr std::string_view kEcSignerKey = "ec_signer.key";
inline constexpr std::string_view kTsaCert = "tsa.pem";
inline constexpr std::string_view kTsaCertDer = "tsa.der";
inline constexpr std::string_view kTsaKey = "tsa.key";
// RSA keys labelled id-RSASSA-PSS (RFC 4055): "Quillbox Test PSS CA" under the RSA root (key
// without parameters; its certificates and list are signed with RSASSA-PSS), and "Paul
// Mustermann" under it, whose key is restricted to SHA-256, MGF1 with SHA-256 and salts of at
// least 32 bytes; kPssSignerRsaKey is that key without the label (PKCS#1 PEM), for signatures
// openssl will not make with the restricted key.
inline constexpr std::string_view kPssCaCert = "pss_ca.pem";
inline constexpr std::string_view kPssCaCertDer = "pss_ca.der";
inline constexpr std::string_view kPssCaKey = "pss_ca.key";
inline constexpr std::string_view kPssCaCrl = "pss_ca.crl";
inline constexpr std::string_view kPssSignerCert = "pss_signer.pem";
inline constexpr std::string_view kPssSignerCertDer = "pss_signer.der";
inline constexpr std::string_view kPssSignerKey = "pss_signer.key";
inline constexpr std::string_view kPssSignerRsaKey = "pss_signer_rsa.key";
// The PSS CA's own OCSP answer for kPssSignerCert (good), signed with RSASSA-PSS.
inline constexpr std::string_view kOcspResponsePss = "ocsp_resp_paul.der";
inline constexpr std::string_view kOcspCert = "ocsp.pem";
inline constexpr std::string_view kOcspCertDer = "ocsp.der";
inline constexpr std::string_view kOcspKey = "ocsp.key";
// The update package-signing key (a self-signed certificate holding it), a signer under it valid
// 2024 to 2040 and one valid 2020 to 2021 only.
inline constexpr std::string_view kPackageKeyCert = "package_ca.pem";
inline constexpr std::string_view kPackageKeyCertDer = "package_ca.der";
inline constexpr std::string_view kPackageKey = "package_ca.key";
inline constexpr std::string_view kPackageSignerCert = "package_signer.pem";
inline constexpr std::string_view kPackageSignerKey = "package_signer.key";
inline constexpr std::string_view kExpiredPackageSignerCert = "package_signer_expired.pem";
inline constexpr std::string_view kExpiredPackageSignerKey = "package_signer_expired.key";
// A TLS server under ca1 (serverAuth; SAN DNS:localhost and IP:127.0.0.1); the chain file
// chain_rsa.pem holds its issuers.
inline constexpr std::string_view kTlsLocalhostCert = "tls_localhost.pem";
inline constexpr std::string_view kTlsLocalhostKey = "tls_localhost.key";

// CRLs of the intermediate (lastUpdate 2024-01-01 and 2024-06-02, nextUpdate 2040-01-01).
inline constexpr std::string_view kCrlEmpty = "ca1_empty.crl";
inline constexpr std::string_view kCrlEmptyPem = "ca1_empty_crl.pem";
inline constexpr std::string_view kCrlRevoked = "ca1_revoked.crl";
inline constexpr std::string_view kCrlRevokedPem = "ca1_revoked_crl.pem";
// 10,000 revoked entries, for benchmarks.
inline constexpr std::string_view kCrlLarge = "ca1_large.crl";
inline constexpr std::string_view kRootRsaCrl = "root_rsa.crl";
inline constexpr std::string_view kRootRsaCrlPem = "root_rsa_crl.pem";
// The intermediate's openssl ca database, as `openssl ocsp -index` reads it.
inline constexpr std::string_view kIntermediateIndex = "ca1_index.txt";

// OCSP requests (no nonce) and the responder's signed answers.
inline constexpr std::string_view kOcspRequestGood = "ocsp_req_erika.der";
inline constexpr std::string_view kOcspResponseGood = "ocsp_resp_erika.der";
inline constexpr std::string_view kOcspRequestRevoked = "ocsp_req_max.der";
inline constexpr std::string_view kOcspResponseRevoked = "ocsp_resp_max.der";

// RFC 3161 time stamp over kTsData.
inline constexpr std::string_view kTsData = "ts_data.txt";
inline constexpr std::string_view kTsQuery = "ts_query.tsq";
inline constexpr std::string_view kTsReply = "ts_reply.tsr";
inline constexpr std::string_view kTsToken = "ts_token.der";

// CMS SignedData by Erika over kCmsData: DER with content, DER without, BER indefinite-length.
inline constexpr std::string_view kCmsData = "cms_data.txt";
inline constexpr std::string_view kCmsAttached = "cms_attached.p7m";
inline constexpr std::string_view kCmsDetached = "cms_detached.p7s";
inline constexpr std::string_view kCmsStreamed = "cms_streamed.p7m";
// CMS SignedData by kPssSignerCert over kCmsData (RSASSA-PSS, SHA-256, salt 32), with the PSS CA.
inline constexpr std::string_view kCmsPss = "cms_pss.p7m";

// Malformed files: half of kSignerCertDer; kSignerCertDer with outer tag 0x31; kCrlRevoked
// whose outer length runs 256 bytes past the end.
inline constexpr std::string_view kBadCertTruncated = "bad_cert_truncated.der";
inline constexpr std::string_view kBadCertTag = "bad_cert_tag.der";
inline constexpr std::string_view kBadCrlLength = "bad_crl_length.crl";

// Tendering certificate fixtures under ca1: a multi-valued RDN (OU+CN) with serialNumber, two
// e-mail SANs and the telesec other name (surname), issuer alternative names, qcStatements
// (compliance, limit 250 EUR e3, retention 30), liability flag TRUE, restriction; and a subject
// with only a pseudonym whose restriction a later liability flag FALSE does not lift.
inline constexpr std::string_view kTenderExtCert = "tender_ext.pem";
inline constexpr std::string_view kTenderExtCertDer = "tender_ext.der";
inline constexpr std::string_view kTenderPseudonymCert = "tender_pseudonym.pem";
inline constexpr std::string_view kTenderPseudonymCertDer = "tender_pseudonym.der";

inline constexpr std::string_view kPinFile = "test_pin.conf";
inline constexpr std::string_view kManifest = "manifest.txt";
// Two attribute certificates (RFC 5755 v2, by ca1) whose holder is kSignerCertDer, with the
// roles urn:quillbox:test:role:prokurist and urn:quillbox:test:role:bevollmaechtigte.
inline constexpr std::string_view kSignerAttributeCert1 = "erika_ac1.der";
inline constexpr std::string_view kSignerAttributeCert2 = "erika_ac2.der";

// The PKI folder: $QEM_TEST_PKI when set, else the build tree's testing/pki.
std::string PkiDir();

// PkiDir() + "/" + name; does not check that the file exists.
std::string PkiFile(std::string_view name);

// The whole file; throws std::runtime_error when it cannot be read.
std::vector<unsigned char> ReadPkiFile(std::string_view name);

// The same as text (DER bytes kept as they are).
std::string ReadPkiText(std::string_view name);

// One key pair of a PKCS#12 file: the PEM files of certificate and key, the friendly name.
struct P12KeyPair {
  std::string_view cert, key;
  const char* name;
};

// Writes a PKCS#12 file at path holding two key pairs (Erika's and Max's unless given), each
// certificate with its friendly name and local key id; password TestPin(). Throws
// std::runtime_error.
void WriteTwoKeyP12(const std::string& path);
void WriteTwoKeyP12(const std::string& path, const P12KeyPair& first, const P12KeyPair& second);

// The SHA-1 of a file as 40 upper-case hex characters, by sha1sum: for a DER certificate the
// soft-token modules' certificate identifier. Throws std::runtime_error when it cannot be had.
std::string Sha1HexOfFile(const std::string& path);

// The soft-token PIN from the pin= line of kPinFile; throws std::runtime_error when missing.
std::string TestPin();

}  // namespace qem::testing
