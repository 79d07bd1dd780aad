// CertVerifyRevocation against a CA of the test's own whose certificates name a CRL file in the
// test's folder as their distribution point; the CRLs listed or not, current, expired, old or
// signed by a stranger.
#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/certstore/cert_revocation.h"
#include "platform/certstore/tests/store_test_util.h"
#include "testing/files.h"
#include "testing/pki/revocation_authority.h"

namespace revocation_test {

namespace fs = std::filesystem;
using certstore_test::Bytes;

// Checks what CertVerifyRevocation returns for certificates and CRLs made by a test authority. The
// suite issues its certificates once and the tests share them, while the CRL file is written or
// removed as a test goes along. Verify turns the DER bytes into fresh contexts, makes the call and
// hands back result, last error and status together. A test therefore has to put the CRL into the
// wanted state before it calls Verify.
Bytes AsBytes(const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); }

class CertRevocationTest : public certstore_test::StoreTest {
 protected:
  // The numbers 101 and 102 are the ones the tests later pass to WriteCrl to list a certificate as
  // revoked, so the two places must agree.
  static void SetUpTestSuite() {
    s_pki = new qem::testing::RevocationAuthority(
        qem::testing::FreshTempPath("revocation").string());
    s_good = AsBytes(s_pki->Issue("good", 101));
    s_revoked = AsBytes(s_pki->Issue("revoked", 102));
    s_noPoint = AsBytes(s_pki->Issue("no-point", 103, "", false));
  }
  static void TearDownTestSuite() { delete s_pki; }

  // Holds all three answers of one call, because freeing the contexts afterwards could change the
  // thread's last error.
  struct Outcome {
    BOOL result;
    DWORD lastError;
    CERT_REVOCATION_STATUS status;
  };
  // Checks the certificates with the CA as issuer (or left to the stores), as the logon
  // preparation asks: 10 s retrieval, freshness as given.
  static Outcome Verify(const std::vector<Bytes>& certificates, bool giveIssuer = true,
                        BOOL checkFreshness = FALSE, DWORD freshness = 0) {
    const Bytes caDer = AsBytes(s_pki->Read("ca.der"));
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
    // Cleared first so that a stale error from creating the contexts cannot pass for one set by
    // the call under test.
    SetLastError(0);
    // The API takes an array of non-const void pointers, hence the cast. The order of the input is
    // kept, so dwIndex in the status is also an index into certificates.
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

  static inline qem::testing::RevocationAuthority* s_pki = nullptr;
  static inline Bytes s_good, s_revoked, s_noPoint;
};

TEST_F(CertRevocationTest, ListedIsRevokedAndACurrentCrlClearsTheOthers) {
  struct Case {
    const char* name;
    std::vector<int> listed;
    // Both are in seconds: how long ago the CRL was issued and how long from now it stays valid.
    // With 7200 and -60 it was issued two hours ago and its next update passed a minute ago.
    long age, validFor;
    bool forged;
    BOOL checkFreshness;
    DWORD freshness;
    DWORD goodError, revokedError;
  };
  // A listed certificate stays revoked even when the CRL is expired or too old, but clearing an
  // unlisted one takes a current CRL. With age 60, a freshness of 1 is exceeded and gives offline,
  // while 600 is met and gives success. The stranger's CRL lists both certificates, yet neither
  // counts as revoked.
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
    // Written anew for each row, and Verify has to see it. If the first row's CRL were still used
    // in the second, the good certificate would pass instead of being offline.
    s_pki->WriteCrl(c.listed, c.age, c.validFor, c.forged);
    const Outcome good = Verify({s_good}, true, c.checkFreshness, c.freshness);
    EXPECT_EQ(good.result, c.goodError ? FALSE : TRUE);
    EXPECT_EQ(good.status.dwError, c.goodError);
    const Outcome revoked = Verify({s_revoked}, true, c.checkFreshness, c.freshness);
    EXPECT_FALSE(revoked.result);
    EXPECT_EQ(revoked.status.dwError, c.revokedError);
    EXPECT_EQ(revoked.lastError, c.revokedError);
    // Reason and freshness are checked only where the listing was accepted. The reported freshness
    // may exceed the age, since time passes between writing the CRL and checking it, so the test
    // asks for at least that much.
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
  // The good certificate at index 0 passes and the revoked one at index 1 fails, so the status
  // must name 1.
  Outcome both = Verify({s_good, s_revoked});
  EXPECT_FALSE(both.result);
  EXPECT_EQ(both.status.dwIndex, 1u);
  EXPECT_EQ(both.status.dwError, CRYPT_E_REVOKED);

  EXPECT_EQ(Verify({s_noPoint}).status.dwError, CRYPT_E_NO_REVOCATION_CHECK);
  EXPECT_EQ(Verify({AsBytes(s_pki->Read("ca.der"))}).status.dwError, CRYPT_E_NO_REVOCATION_CHECK);
  EXPECT_EQ(Verify({s_revoked}, false).status.dwError, CRYPT_E_NO_REVOCATION_CHECK)
      << "the issuer is in no store";

  // The issuer found in the user's "CA" store.
  HCERTSTORE ca = CertOpenSystemStoreA(0, "CA");
  ASSERT_TRUE(ca);
  // The same call without an issuer failed just above. Only the added CA differs now, so a revoked
  // answer shows that the issuer was taken from the store.
  const Bytes caDer = AsBytes(s_pki->Read("ca.der"));
  ASSERT_TRUE(CertAddEncodedCertificateToStore(ca, X509_ASN_ENCODING, caDer.data(),
                                               static_cast<DWORD>(caDer.size()),
                                               CERT_STORE_ADD_NEW, nullptr));
  EXPECT_EQ(Verify({s_revoked}, false).status.dwError, CRYPT_E_REVOKED);
  EXPECT_TRUE(Verify({s_good}, false).result);
  (void)CertCloseStore(ca, 0);

  // Earlier calls in this test have already read this CRL, so an offline answer also shows that no
  // remembered copy stands in for the deleted file.
  fs::remove(s_pki->Path("ca.crl"));
  EXPECT_EQ(Verify({s_revoked}).status.dwError, CRYPT_E_REVOCATION_OFFLINE);
}

TEST_F(CertRevocationTest, BadArgumentsAndUnknownContexts) {
  CERT_REVOCATION_STATUS status{};
  status.cbSize = sizeof status;
  // No contexts are passed here, and the last call of this test succeeds with none, so the refusal
  // is due to the type 2 alone.
  EXPECT_FALSE(CertVerifyRevocation(X509_ASN_ENCODING, 2, 0, nullptr, 0, nullptr, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  EXPECT_FALSE(CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 0, nullptr,
                                    0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(E_INVALIDARG));
  // A zeroed structure on the stack did not come from the API. It is reported through the status
  // as not checkable, not as a bad argument.
  CERT_CONTEXT fake{};
  void* contexts[] = {&fake};
  EXPECT_FALSE(CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 1, contexts,
                                    0, nullptr, &status));
  EXPECT_EQ(status.dwError, CRYPT_E_NO_REVOCATION_CHECK) << "a pointer that is no context";
  EXPECT_TRUE(CertVerifyRevocation(X509_ASN_ENCODING, CERT_CONTEXT_REVOCATION_TYPE, 0, nullptr,
                                   0, nullptr, &status));
}

}  // namespace revocation_test
