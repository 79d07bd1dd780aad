// CertVerifyRevocation against a CA of the test's own (openssl) whose certificates name a CRL
// file in the test's folder as their distribution point; the CRLs are made here with OpenSSL,
// listed or not, current, expired, old or signed by a stranger.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/certstore/cert_revocation.h"
#include "platform/certstore/tests/store_test_util.h"
#include "testing/files.h"

namespace revocation_test {

namespace fs = std::filesystem;
using certstore_test::Bytes;
using certstore_test::Shell;

// The test's CA (key ca.key, certificate ca.der), a stranger's key, and end-entity certificates
// made by openssl in one folder.
class RevocationPki {
 public:
  RevocationPki() : m_dir(qem::testing::FreshTempPath("revocation").string()) {
    fs::create_directories(m_dir);
    Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Path("ca.key") + " -out " +
        Path("ca.pem") + " -days 30 -subj /CN=Revocation-CA");
    Run("openssl x509 -in " + Path("ca.pem") + " -outform DER -out " + Path("ca.der"));
    Run("openssl genrsa -out " + Path("stranger.key") + " 2048");
  }
  std::string Path(const std::string& name) const { return (fs::path(m_dir) / name).string(); }
  std::string CrlUri() const { return "file://" + Path("ca.crl"); }

  // An end-entity certificate of the CA with this serial, with or without distribution point.
  Bytes Issue(const std::string& name, int serial, bool withDistributionPoint = true) const {
    const std::string ext = Path(name + ".ext");
    qem::testing::WriteWholeFile(
        ext, withDistributionPoint ? "crlDistributionPoints=URI:" + CrlUri() + "\n" : "\n");
    Run("openssl req -new -newkey rsa:2048 -nodes -keyout " + Path(name + ".key") + " -out " +
        Path(name + ".csr") + " -subj /CN=" + name);
    Run("openssl x509 -req -in " + Path(name + ".csr") + " -CA " + Path("ca.pem") + " -CAkey " +
        Path("ca.key") + " -set_serial " + std::to_string(serial) + " -days 10 -extfile " + ext +
        " -outform DER -out " + Path(name + ".der"));
    return File(name + ".der");
  }
  Bytes File(const std::string& name) const {
    const std::string bytes = qem::testing::ReadWholeFile(Path(name));
    return Bytes(bytes.begin(), bytes.end());
  }

  // Writes ca.crl: the serials listed as revoked (keyCompromise) an hour ago, issued `age`
  // seconds ago, its next update `validFor` seconds after now; signed by the stranger's key
  // when `forged`.
  void WriteCrl(const std::vector<int>& revoked, long age, long validFor, bool forged = false) const {
    X509* ca = ReadCertificate(Path("ca.pem"));
    EVP_PKEY* key = ReadKey(Path(forged ? "stranger.key" : "ca.key"));
    X509_CRL* crl = X509_CRL_new();
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca));
    const time_t now = std::time(nullptr);
    ASN1_TIME* last = ASN1_TIME_set(nullptr, now - age);
    ASN1_TIME* next = ASN1_TIME_set(nullptr, now + validFor);
    X509_CRL_set1_lastUpdate(crl, last);
    X509_CRL_set1_nextUpdate(crl, next);
    for (int serial : revoked) {
      X509_REVOKED* entry = X509_REVOKED_new();
      ASN1_INTEGER* number = ASN1_INTEGER_new();
      ASN1_INTEGER_set(number, serial);
      X509_REVOKED_set_serialNumber(entry, number);
      ASN1_TIME* when = ASN1_TIME_set(nullptr, now - 3600);
      X509_REVOKED_set_revocationDate(entry, when);
      ASN1_ENUMERATED* reason = ASN1_ENUMERATED_new();
      ASN1_ENUMERATED_set(reason, CRL_REASON_KEY_COMPROMISE);
      X509_REVOKED_add1_ext_i2d(entry, NID_crl_reason, reason, 0, 0);
      X509_CRL_add0_revoked(crl, entry);
      ASN1_ENUMERATED_free(reason);
      ASN1_TIME_free(when);
      ASN1_INTEGER_free(number);
    }
    X509_CRL_sort(crl);
    EXPECT_GT(X509_CRL_sign(crl, key, EVP_sha256()), 0);
    unsigned char* der = nullptr;
    const int n = i2d_X509_CRL(crl, &der);
    qem::testing::WriteWholeFile(Path("ca.crl"), std::string(reinterpret_cast<char*>(der), n));
    OPENSSL_free(der);
    ASN1_TIME_free(last);
    ASN1_TIME_free(next);
    X509_CRL_free(crl);
    EVP_PKEY_free(key);
    X509_free(ca);
  }

 private:
  static void Run(const std::string& command) {
    int status = 0;
    const std::string output = Shell(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << output;
  }
  static X509* ReadCertificate(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return x;
  }
  static EVP_PKEY* ReadKey(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    EVP_PKEY* k = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    return k;
  }

  std::string m_dir;
};

class CertRevocationTest : public certstore_test::StoreTest {
 protected:
  static void SetUpTestSuite() {
    s_pki = new RevocationPki;
    s_good = s_pki->Issue("good", 101);
    s_revoked = s_pki->Issue("revoked", 102);
    s_noPoint = s_pki->Issue("no-point", 103, false);
  }
  static void TearDownTestSuite() { delete s_pki; }

  struct Outcome {
    BOOL result;
    DWORD lastError;
    CERT_REVOCATION_STATUS status;
  };
  // Checks the certificates with the CA as issuer (or left to the stores), as the logon
  // preparation asks: 10 s retrieval, freshness as given.
  static Outcome Verify(const std::vector<Bytes>& certificates, bool giveIssuer = true,
                        BOOL checkFreshness = FALSE, DWORD freshness = 0) {
    const Bytes caDer = s_pki->File("ca.der");
    PCCERT_CONTEXT issuer =
        giveIssuer ? CertCreateCertificateContext(X509_ASN_ENCODING, caDer.data(),
                                                  static_cast<DWORD>(caDer.size()))
                   : nullptr;
    std::vector<PCCERT_CONTEXT> contexts;
    for (const Bytes& der : certificates)
      contexts.push_back(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                      static_cast<DWORD>(der.size())));
    CERT_REVOCATION_PARA para{};
    para.cbSize = sizeof para;
    para.pIssuerCert = issuer;
    para.dwUrlRetrievalTimeout = 10000;
    para.fCheckFreshnessTime = checkFreshness;
    para.dwFreshnessTime = freshness;
    Outcome outcome{};
    outcome.status.cbSize = sizeof outcome.status;
    SetLastError(0);
    std::vector<void*> given;
    for (PCCERT_CONTEXT c : contexts) given.push_back(const_cast<CERT_CONTEXT*>(c));
    outcome.result = CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE,
                                          static_cast<DWORD>(given.size()), given.data(), 0,
                                          &para, &outcome.status);
    outcome.lastError = GetLastError();
    for (PCCERT_CONTEXT c : contexts) (void)CertFreeCertificateContext(c);
    if (issuer) (void)CertFreeCertificateContext(issuer);
    return outcome;
  }

  static inline RevocationPki* s_pki = nullptr;
  static inline Bytes s_good, s_revoked, s_noPoint;
};

TEST_F(CertRevocationTest, ListedIsRevokedAndACurrentCrlClearsTheOthers) {
  struct Case {
    const char* name;
    std::vector<int> listed;
    long age, validFor;
    bool forged;
    BOOL checkFreshness;
    DWORD freshness;
    DWORD goodError, revokedError;
  };
  const Case kCases[] = {
      {"current CRL", {102}, 60, 3600, false, FALSE, 0, 0, CRYPT_E_REVOKED},
      {"next update passed", {102}, 7200, -60, false, FALSE, 0, CRYPT_E_REVOCATION_OFFLINE,
       CRYPT_E_REVOKED},
      {"older than the freshness asked", {102}, 60, 3600, false, TRUE, 1,
       CRYPT_E_REVOCATION_OFFLINE, CRYPT_E_REVOKED},
      {"fresh enough", {102}, 60, 3600, false, TRUE, 600, 0, CRYPT_E_REVOKED},
      {"signed by a stranger", {101, 102}, 60, 3600, true, FALSE, 0, CRYPT_E_REVOCATION_OFFLINE,
       CRYPT_E_REVOCATION_OFFLINE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s_pki->WriteCrl(c.listed, c.age, c.validFor, c.forged);
    const Outcome good = Verify({s_good}, true, c.checkFreshness, c.freshness);
    EXPECT_EQ(good.result, c.goodError ? FALSE : TRUE);
    EXPECT_EQ(good.status.dwError, c.goodError);
    const Outcome revoked = Verify({s_revoked}, true, c.checkFreshness, c.freshness);
    EXPECT_FALSE(revoked.result);
    EXPECT_EQ(revoked.status.dwError, c.revokedError);
    EXPECT_EQ(revoked.lastError, c.revokedError);
    if (c.revokedError == CRYPT_E_REVOKED) {
      EXPECT_EQ(revoked.status.dwReason, static_cast<DWORD>(CRL_REASON_KEY_COMPROMISE));
      EXPECT_TRUE(revoked.status.fHasFreshnessTime);
      EXPECT_GE(revoked.status.dwFreshnessTime, static_cast<DWORD>(c.age));
    }
  }
}

// The first failing certificate is named; a missing CRL is offline; without a distribution
// point, an issuer or for a self-signed certificate nothing can be checked.
TEST_F(CertRevocationTest, IndexAndWhatCannotBeChecked) {
  s_pki->WriteCrl({102}, 60, 3600);
  Outcome both = Verify({s_good, s_revoked});
  EXPECT_FALSE(both.result);
  EXPECT_EQ(both.status.dwIndex, 1u);
  EXPECT_EQ(both.status.dwError, CRYPT_E_REVOKED);

  EXPECT_EQ(Verify({s_noPoint}).status.dwError, CRYPT_E_NO_REVOCATION_CHECK);
  EXPECT_EQ(Verify({s_pki->File("ca.der")}).status.dwError, CRYPT_E_NO_REVOCATION_CHECK);
  EXPECT_EQ(Verify({s_revoked}, false).status.dwError, CRYPT_E_NO_REVOCATION_CHECK)
      << "the issuer is in no store";

  // The issuer found in the user's "CA" store.
  HCERTSTORE ca = CertOpenSystemStoreA(0, "CA");
  ASSERT_TRUE(ca);
  const Bytes caDer = s_pki->File("ca.der");
  ASSERT_TRUE(CertAddEncodedCertificateToStore(ca, X509_ASN_ENCODING, caDer.data(),
                                               static_cast<DWORD>(caDer.size()),
                                               CERT_STORE_ADD_NEW, nullptr));
  EXPECT_EQ(Verify({s_revoked}, false).status.dwError, CRYPT_E_REVOKED);
  EXPECT_TRUE(Verify({s_good}, false).result);
  (void)CertCloseStore(ca, 0);

  fs::remove(s_pki->Path("ca.crl"));
  EXPECT_EQ(Verify({s_revoked}).status.dwError, CRYPT_E_REVOCATION_OFFLINE);
}

TEST_F(CertRevocationTest, BadArgumentsAndUnknownContexts) {
  CERT_REVOCATION_STATUS status{};
  status.cbSize = sizeof status;
  EXPECT_FALSE(CertVerifyRevocation(X509_ASN_ENCODING, 2, 0, nullptr, 0, nullptr, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_FALSE(CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 0, nullptr,
                                    0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  CERT_CONTEXT fake{};
  void* contexts[] = {&fake};
  EXPECT_FALSE(CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 1, contexts,
                                    0, nullptr, &status));
  EXPECT_EQ(status.dwError, CRYPT_E_NO_REVOCATION_CHECK) << "a pointer that is no context";
  EXPECT_TRUE(CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 0, nullptr,
                                   0, nullptr, &status));
}

}  // namespace revocation_test
