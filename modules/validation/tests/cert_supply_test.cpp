// qem4CER0 from a private copy of the stage with its own key-data and trust-list folders: the
// pool without a certificate (each image once), qemSO.ini's exclusions, the reload only for a
// newer DE1.zip, the request kinds with their issuer cache, the token items, four threads asking
// at once, and the entry checks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/crypto/crypto_provider.h"
#include "core/trust/trust_anchors.h"
#include "modules/validation/tests/ocsp_test_env.h"
#include "testing/command.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace ocsp_test;
using qem::testing::PkiFile;

constexpr DWORD kByIssuerName = 0x80000000u, kByKey = 0x80000001u;
constexpr DWORD kOptionPkd = 0x31, kOptionTrustLists = 0x32;

std::unique_ptr<CqemCertificate> PkiCertificate(std::string_view der) {
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = qem::testing::Bytes(qem::testing::ReadWholeFile(PkiFile(der)));
  EXPECT_EQ(certificate->Decode(), 1u);
  return certificate;
}

std::string Sha1Hex(std::string_view der) {
  CqemString digest, hex;
  EXPECT_EQ(CqemCryptoProvider::Instance().Digest(
                1212, qem::testing::Bytes(qem::testing::ReadWholeFile(PkiFile(der))), digest),
            QEM_S_OK);
  static_cast<void>(digest.ToHex(2, hex));
  std::string text = qem::testing::ToStd(hex);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An empty ZIP archive.
void WriteEmptyZip(const fs::path& file) {
  qem::testing::WriteWholeFile(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

class CertSupplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name =
        std::string("cer_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const fs::path root = qem::testing::TestTempDir() / ("ocsp_" + name);  // the installation's
    m_inst = std::make_unique<OcspInstallation>(
        name, std::vector<std::string>{"qem4CER0.so"}, "", std::vector<std::pair<DWORD, DWORD>>{},
        std::vector<std::pair<DWORD, std::string>>{
            {kOptionPkd, (root / "Data" / "PKDs").string()},
            {kOptionTrustLists, (root / "Data" / "CTLs").string()}});
    fs::create_directories(Pkd());
    fs::create_directories(Root() / "Data" / "CTLs");
    for (const std::string_view der : {qem::testing::kRootRsaCertDer, qem::testing::kIntermediateCertDer})
      fs::copy_file(PkiFile(der), Pkd() / fs::path(std::string(der)).filename());
    m_inst->Bind("qem4CER0.so");
  }
  fs::path Root() const { return m_inst->Root(); }
  fs::path Pkd() const { return Root() / "Data" / "PKDs"; }

  // One request: SetJob 0, item 1 the result list, item 2 the certificate (or 0), DoJob kind.
  DWORD Ask(CqemCertList* result, CqemCertificate* certificate, DWORD kind) {
    std::unique_ptr<CqemCertListToken> list;
    std::unique_ptr<CqemCertificateToken> cert;
    if (result) list = std::make_unique<CqemCertListToken>(*result);
    if (certificate) cert = std::make_unique<CqemCertificateToken>(*certificate);
    return Ask(list ? list->Get() : 0, cert ? cert->Get() : 0, kind);
  }
  DWORD Ask(DWORD listToken, DWORD certificateToken, DWORD kind) {
    CqemModule& module = m_inst->module;
    LONG job = 0, status = 0;
    if (module.SetJob(I4(0), 0, &job, &status) != QEM_S_OK) return static_cast<DWORD>(status);
    module.SetData(job, I4(1), I4(static_cast<LONG>(listToken)), 0, &status);
    module.SetData(job, I4(2), I4(static_cast<LONG>(certificateToken)), 0, &status);
    VARIANT none;
    VariantInit(&none);
    LONG result = 0;
    module.DoJob(job, none, static_cast<LONG>(kind), &result);
    module.CloseJob(job, 0, &status);
    return static_cast<DWORD>(result);
  }
  static bool Holds(const CqemCertList& list, std::string_view der) {
    const auto wanted = PkiCertificate(der);
    return list.Contains(*wanted) != 0;
  }

  std::unique_ptr<OcspInstallation> m_inst;
};

TEST_F(CertSupplyTest, ThePoolEachImageOnceAndItsExclusions) {
  fs::copy_file(PkiFile(qem::testing::kRootRsaCertDer), Pkd() / "root_again.cer");
  fs::copy_file(PkiFile(qem::testing::kTsaCertDer), Pkd() / "tsa.der");
  fs::create_directories(Root() / "Data");
  qem::testing::WriteWholeFile(Root() / "Data" / "qemSO.ini",
                               "[Certificates]\n" + Sha1Hex(qem::testing::kRootRsaCertDer) +
                                   "=null\n" + Sha1Hex(qem::testing::kTsaCertDer) + "=0\n");
  CqemCertList pool;
  ASSERT_EQ(Ask(&pool, nullptr, 0), QEM_S_OK);
  EXPECT_TRUE(Holds(pool, qem::testing::kRootRsaCertDer)) << "\"null\" keeps";
  EXPECT_TRUE(Holds(pool, qem::testing::kIntermediateCertDer)) << "absent keeps";
  EXPECT_FALSE(Holds(pool, qem::testing::kTsaCertDer)) << "\"0\" drops";
  DWORD roots = 0;
  const auto root = PkiCertificate(qem::testing::kRootRsaCertDer);
  for (DWORD i = 0; i < pool.GetCount(); ++i) roots += pool.GetAt(i)->m_der.IsEqual(root->m_der) ? 1 : 0;
  EXPECT_EQ(roots, 1u);
}

TEST_F(CertSupplyTest, OnlyANewerArchiveReloads) {
  WriteEmptyZip(Pkd() / "DE1.zip");
  const auto now = fs::last_write_time(Pkd() / "DE1.zip");
  CqemCertList first;
  ASSERT_EQ(Ask(&first, nullptr, 0), QEM_S_OK);
  fs::copy_file(PkiFile(qem::testing::kTsaCertDer), Pkd() / "tsa.der");
  CqemCertList kept;
  ASSERT_EQ(Ask(&kept, nullptr, 0), QEM_S_OK);
  EXPECT_FALSE(Holds(kept, qem::testing::kTsaCertDer)) << "the archive is as it was: no reload";
  fs::last_write_time(Pkd() / "DE1.zip", now - std::chrono::hours(1));
  CqemCertList older;
  ASSERT_EQ(Ask(&older, nullptr, 0), QEM_S_OK);
  EXPECT_FALSE(Holds(older, qem::testing::kTsaCertDer)) << "an older archive does not reload";
  fs::last_write_time(Pkd() / "DE1.zip", now + std::chrono::hours(1));
  CqemCertList newer;
  ASSERT_EQ(Ask(&newer, nullptr, 0), QEM_S_OK);
  EXPECT_TRUE(Holds(newer, qem::testing::kTsaCertDer)) << "a newer one does";
}

// Without an archive the pool is kept between requests only while its sources are as they were:
// each kind of change counts at the very next request.
TEST_F(CertSupplyTest, WithoutAnArchiveEveryChangedSourceCountsAtTheNextRequest) {
  const auto asked = [this](std::string_view der) {
    CqemCertList pool;
    EXPECT_EQ(Ask(&pool, nullptr, 0), QEM_S_OK);
    return Holds(pool, der);
  };
  ASSERT_FALSE(asked(qem::testing::kTsaCertDer));
  // A file added to the key-data folder.
  fs::copy_file(PkiFile(qem::testing::kTsaCertDer), Pkd() / "tsa.der");
  EXPECT_TRUE(asked(qem::testing::kTsaCertDer)) << "an added certificate file";
  // The same file rewritten in place with another certificate: same name and inode.
  qem::testing::WriteWholeFile(Pkd() / "tsa.der", qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer)));
  EXPECT_FALSE(asked(qem::testing::kTsaCertDer)) << "a rewritten file";
  EXPECT_TRUE(asked(qem::testing::kSignerCertDer));
  // qemSO.ini beside the module: an exclusion written after the pool was loaded.
  fs::create_directories(Root() / "Data");
  qem::testing::WriteWholeFile(Root() / "Data" / "qemSO.ini",
                               "[Certificates]\n" + Sha1Hex(qem::testing::kSignerCertDer) + "=0\n");
  EXPECT_FALSE(asked(qem::testing::kSignerCertDer)) << "a changed qemSO.ini";
  // The exclusion taken back and the file removed: the certificate goes with its file.
  qem::testing::WriteWholeFile(Root() / "Data" / "qemSO.ini", "[Certificates]\n");
  EXPECT_TRUE(asked(qem::testing::kSignerCertDer));
  fs::remove(Pkd() / "tsa.der");
  EXPECT_FALSE(asked(qem::testing::kSignerCertDer)) << "a removed file";
  // Nothing changed: the same answer again.
  EXPECT_FALSE(asked(qem::testing::kSignerCertDer));
  EXPECT_TRUE(asked(qem::testing::kRootRsaCertDer));
}

TEST_F(CertSupplyTest, TheRequestKindsAndTheIssuerCache) {
  const auto erika = PkiCertificate(qem::testing::kSignerCertDer);
  // Kind 0x80000000: the issuers of the pool certificates named as erika's issuer (the root).
  CqemCertList byName;
  ASSERT_EQ(Ask(&byName, erika.get(), kByIssuerName), QEM_S_OK);
  EXPECT_TRUE(Holds(byName, qem::testing::kRootRsaCertDer));
  EXPECT_FALSE(Holds(byName, qem::testing::kIntermediateCertDer)) << "the named one itself is no issuer of it";

  // Kind 0: erika linked to her issuers, the list untouched.
  CqemCertList untouched;
  ASSERT_EQ(Ask(&untouched, erika.get(), 0), QEM_S_OK);
  EXPECT_EQ(untouched.GetCount(), 0u);
  ASSERT_GT(erika->m_issuers.GetCount(), 0u);
  EXPECT_TRUE(erika->m_issuers.GetAt(0)->m_subjectName.IsEqual(erika->m_issuerName));

  // Kind 0x80000001: the chain cached under the bytes given (an issuer Name of the cache).
  CqemCertificate key;
  key.m_der = erika->m_issuerName;
  CqemCertList byKey;
  ASSERT_EQ(Ask(&byKey, &key, kByKey), QEM_S_OK);
  EXPECT_TRUE(Holds(byKey, qem::testing::kIntermediateCertDer));
  EXPECT_TRUE(Holds(byKey, qem::testing::kRootRsaCertDer));
  CqemCertificate other;
  other.m_der = qem::testing::Bytes("not a cached name");
  CqemCertList none;
  EXPECT_EQ(Ask(&none, &other, kByKey), QEM_S_OK);
  EXPECT_EQ(none.GetCount(), 0u);

  // Item 2 as a list (the kernel's extra anchors): its certificates join the pool's answer.
  CqemCertList extra, merged;
  ASSERT_EQ(extra.Add(PkiCertificate(qem::testing::kTsaCertDer)), QEM_S_OK);
  const CqemCertListToken extraToken(extra), mergedToken(merged);
  EXPECT_EQ(Ask(mergedToken.Get(), extraToken.Get(), 0), QEM_S_OK);
  EXPECT_TRUE(Holds(merged, qem::testing::kTsaCertDer));
  EXPECT_TRUE(Holds(merged, qem::testing::kRootRsaCertDer));

  // Numbers that are no live token are refused; a request that fills needs a list.
  EXPECT_EQ(Ask(0x7FFF1234u, 0, 0), QEM_E_BAD_HANDLE);
  EXPECT_EQ(Ask(mergedToken.Get(), 0x7FFF1234u, 0), QEM_E_BAD_HANDLE);
  EXPECT_EQ(Ask(0u, 0u, 0u), QEM_E_INVALID_PARAMETER);
}

TEST_F(CertSupplyTest, FourThreadsAskingStayConsistent) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      while (std::chrono::steady_clock::now() < deadline) {
        const auto erika = PkiCertificate(qem::testing::kSignerCertDer);
        CqemCertList list;
        const DWORD kind = t % 2 ? kByIssuerName : 0;
        if (Ask(&list, t < 2 ? erika.get() : nullptr, kind) != QEM_S_OK) ++failures;
        if (t >= 2 && !Holds(list, qem::testing::kRootRsaCertDer)) ++failures;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(CertSupplyTest, EntryChecks) {
  CqemModule& module = m_inst->module;
  LONG job = 0, status = 0;
  EXPECT_EQ(module.SetJob(I4(0, VT_I2), 0, &job, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetJob(I4(1), 0, &job, &status), QEM_E_INVALID_PARAMETER);
  VARIANT name;
  VariantInit(&name);
  EXPECT_EQ(module.GetData(0, I4(0xC0000002), 0, &name, &status), QEM_E_INVALID_PARAMETER);
  ASSERT_EQ(module.SetJob(I4(0), 0, &job, &status), QEM_S_OK);
  EXPECT_EQ(module.GetData(job, I4(0xC0000002), 0, &name, &status), QEM_S_OK);
  EXPECT_EQ(name.vt, VT_BSTR);
  VariantClear(&name);
  EXPECT_EQ(module.GetData(job, I4(1), 0, &name, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetData(job, I4(0x12345), I4(1), 0, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetData(job, I4(1), I4(1), 1, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetData(0, I4(0xF0010001), I4(5), 0, &status), QEM_S_OK);
  EXPECT_EQ(module.SetData(0, I4(1), I4(5), 0, &status), QEM_E_INVALID_PARAMETER);
  module.CloseJob(job, 0, &status);
  tagSqemModuleInfo info{};
  info.cbSize = 24;
  EXPECT_EQ(module.Initialize(&info), QEM_E_INVALID_PARAMETER);
}

}  // namespace
