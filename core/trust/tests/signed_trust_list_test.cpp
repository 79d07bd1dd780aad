// Signed trust lists: files made by openssl cms, checked with the trust-list root key.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ident/data_files.h"
#include "core/trust/tests/trust_fixtures.h"
#include "core/trust/trust_anchors.h"
#include "core/trust/trust_list_file.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace trust_test;
namespace pki = qem::testing;

// A list naming the certificates (by SHA-512) with both usages, signed by the intermediate
// (issued by the RSA root) with the named certificates in the set, in the PKCS#7 form.
std::string SignedList(const std::vector<std::string_view>& named,
                       std::string_view signer = pki::kIntermediateCert,
                       std::string_view key = pki::kIntermediateKey, bool version = false,
                       bool wrapped = false) {
  TrustList list{{kQualifiedUsage, kOtherUsage}, "", {}};
  list.version = version;
  std::vector<std::string_view> pem;
  for (std::string_view der : named) {
    list.subjects.push_back(Digest("sha512", Pki(der)));
    std::string name(der);
    pem.push_back(der == pki::kRootEcCertDer   ? pki::kRootEcCert
                  : der == pki::kSignerCertDer ? pki::kSignerCert
                  : der == pki::kTsaCertDer    ? pki::kTsaCert
                                               : pki::kOcspCert);
  }
  const std::string whole = MakeTrustList(list);
  return wrapped ? SignContent(whole, kCtlContentType, signer, key, pem, false)
                 : SignContent(ContentOf(whole), kCtlContentType, signer, key, pem, true);
}

TEST(SignedTrustList, ReadsTheSignedForm) {
  const fs::path dir = TestDir("signed_list_read");
  struct Case {
    const char* name;
    std::string bytes;
    DWORD result;
    size_t trusted;
  };
  std::string damaged = SignedList({pki::kRootEcCertDer});
  damaged[damaged.find(Digest("sha512", Pki(pki::kRootEcCertDer))) + 3] ^=
      1;  // content no longer digests
  const Case cases[] = {
      {"signed list", SignedList({pki::kRootEcCertDer, pki::kSignerCertDer}), QEM_S_OK, 2},
      {"whole list inside an OCTET STRING",
       SignedList({pki::kRootEcCertDer}, pki::kIntermediateCert, pki::kIntermediateKey, false,
                  true),
       0, 0},
      {"version field",
       SignedList({pki::kRootEcCertDer}, pki::kIntermediateCert, pki::kIntermediateKey, true), 0,
       0},
      {"content changed after signing", damaged, 0, 0},
      {"not CMS", Pki(pki::kRootEcCertDer), 0, 0},
      {"empty file", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(dir / "list.stl", c.bytes);
    CqemTrustListFile file;
    EXPECT_EQ(file.Read((dir / "list.stl").string().c_str()), c.result);
    EXPECT_EQ(file.m_trusted.GetCount(), c.trusted);
    if (c.result == QEM_S_OK) {
      EXPECT_EQ(ToStd(file.m_signer.m_der), Pki(pki::kIntermediateCertDer));
      EXPECT_EQ(file.m_usages.GetCount(), 2u);
    }
  }
  CqemTrustListFile file;
  EXPECT_EQ(file.Read((dir / "missing.stl").string().c_str()), 0u);
}

#ifndef QEM_CONNECTOR_BUILD
// The folder of lists and a data folder holding the trust-list root key.
class TrustLists : public testing::Test {
 protected:
  void SetUp() override {
    m_data = TestDir("trust_lists_data");
    fs::create_directories(m_data / "Data");
    m_files = std::make_unique<CqemFixedDataFiles>(true, (m_data.string() + "/").c_str());
    CqemSetDataFiles(m_files.get());
    m_folder = TestDir("trust_lists");
    WriteWholeFile(m_folder / "qemTrust1.stl",
                   SignedList({pki::kRootEcCertDer, pki::kSignerCertDer}));
    // Signed by Erika, whose certificate the root did not sign.
    WriteWholeFile(m_folder / "qemTrust2.stl",
                   SignedList({pki::kTsaCertDer}, pki::kSignerCert, pki::kSignerKey));
    WriteWholeFile(
        m_folder / "qemTrust3.stl",
        SignedList({pki::kOcspCertDer}, pki::kIntermediateCert, pki::kIntermediateKey, true));
    WriteWholeFile(m_folder / "other.stl",
                   SignedList({pki::kOcspCertDer}));  // not a trust-list name
  }
  void TearDown() override { CqemSetDataFiles(nullptr); }
  void RootKey(std::string_view certificate) {
    WriteWholeFile(m_data / QEM_TRUST_LIST_ROOT_KEY_FILE, PublicKeyOf(certificate));
  }

  fs::path m_data;
  fs::path m_folder;
  std::unique_ptr<CqemFixedDataFiles> m_files;
};

TEST_F(TrustLists, NamedCertificatesTakeTheListLevelAndUsages) {
  RootKey(pki::kRootRsaCert);
  CqemCertList anchors;
  // Already listed from the "Root" store: one entry stays, raised to the list's level.
  auto root = std::make_unique<CqemCertificate>();
  root->m_der = ToCqem(Pki(pki::kRootEcCertDer));
  ASSERT_EQ(root->Decode(), 1u);
  root->m_bTrustLevel = QEM_TRUST_ROOT_STORE;
  anchors.Add(std::move(root));

  EXPECT_EQ(CqemLoadTrustLists(anchors, QEM_TRUST_LIST, m_folder.string().c_str()), QEM_S_OK);
  EXPECT_EQ(anchors.GetCount(), 2u);  // the EC root once, Erika; nothing of the skipped lists
  // The merge rule hands a listed certificate the attributes in reverse: compared as sets.
  std::vector<std::string> usages = {OidElement(kOtherUsage), OidElement(kQualifiedUsage)};
  std::sort(usages.begin(), usages.end());
  for (std::string_view named : {pki::kRootEcCertDer, pki::kSignerCertDer}) {
    SCOPED_TRACE(std::string(named));
    const CqemCertificate* found = Find(anchors, named);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_bTrustLevel, QEM_TRUST_LIST);
    std::vector<std::string> attributes = Attributes(*found);
    std::sort(attributes.begin(), attributes.end());
    EXPECT_EQ(attributes, usages);
  }
  EXPECT_EQ(Find(anchors, pki::kTsaCertDer), nullptr);
  EXPECT_EQ(Find(anchors, pki::kOcspCertDer), nullptr);
}

TEST_F(TrustLists, ListsAreSkippedWithoutTheRightRootKey) {
  struct Case {
    const char* name;
    std::string_view key;  // empty: no key file
    bool refused = false;  // the checker refuses the key file
  };
  const Case cases[] = {{"another RSA key", pki::kSignerCert},
                        {"no key file", ""},
                        {"key file refused", pki::kRootRsaCert, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_data / QEM_TRUST_LIST_ROOT_KEY_FILE);
    if (!c.key.empty()) RootKey(c.key);
    CqemFixedDataFiles refusing(false, (m_data.string() + "/").c_str());
    if (c.refused) CqemSetDataFiles(&refusing);
    CqemCertList anchors;
    EXPECT_EQ(CqemLoadTrustLists(anchors, QEM_TRUST_LIST, m_folder.string().c_str()), QEM_S_OK);
    EXPECT_EQ(anchors.GetCount(), 0u);
    CqemSetDataFiles(m_files.get());
  }
}
#endif

}  // namespace
