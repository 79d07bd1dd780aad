// Trust anchors: the certificate-supply module's job and the local sources.
#include "core/trust/trust_anchors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/trust/local_anchor_cache.h"
#include "core/trust/tests/job_interfaces.h"
#include "core/trust/tests/trust_fixtures.h"
#include "platform/certstore/cert_store.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace trust_test;
namespace pki = qem::testing;

// Checks how trust anchors are loaded along two paths: from a supply module, played by a
// ScriptedModule whose callback adds the certificates, and from local folders together with the
// "Root" and "CA" system stores. On the module path the lists travel as numbers in the job's data
// items, and the callback turns them back into lists with CqemFindCertList. The supply module is
// registered globally by address, so script and module must live through the load, and the fixture
// unregisters it after each test. A last test counts how often the cache goes back to the local
// sources.
std::unique_ptr<CqemCertificate> Certificate(std::string_view file, BYTE level) {
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = ToCqem(Pki(file));
  EXPECT_EQ(certificate->Decode(), 1u);
  certificate->m_bTrustLevel = level;
  return certificate;
}

void AddToStore(const char* name, std::string_view file) {
  const std::string der = Pki(file);
  HCERTSTORE store = CertOpenSystemStoreA(0, name);
  ASSERT_NE(store, nullptr);
  // Replacing an existing entry lets more than one test add the same certificate without an error.
  ASSERT_TRUE(CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  CertCloseStore(store, 0);
}

// The supply module's job: Erika into the anchor list (level 3), the EC root into the extra
// list; the job answers result.
JobScript SupplyScript(DWORD result) {
  JobScript script;
  // The result is captured by value because the callback outlives this function's parameter.
  script.doJob = [result](const std::vector<std::pair<LONG, std::string>>& items, LONG) {
    for (const auto& [id, value] : items) {
      // The value is the list's number as decimal text; stoul would throw on anything that doesn't
      // start as a number.
      CqemCertList* list = CqemFindCertList(static_cast<DWORD>(std::stoul(value)));
      // A number that names no list is passed over, which is what happens to item 2 when the
      // caller gave no extra list.
      if (!list) continue;
      (void)list->AddUnique(Certificate(id == 1 ? pki::kSignerCertDer : pki::kRootEcCertDer, 3));
    }
    return result;
  };
  return script;
}

class TrustAnchors : public testing::Test {
 protected:
  // The modules are locals of the test bodies and are gone by now; clearing the pointer keeps the
  // next test from reaching a destroyed one.
  void TearDown() override { CqemSetCertificateSupplyModule(nullptr); }
};

TEST_F(TrustAnchors, TheSupplyModuleFillsTheLists) {
  AddToStore("Root", pki::kRootRsaCertDer);  // a store the module path must not read
  for (DWORD mode : {0u, 0x80000000u, 0x80000001u}) {
    SCOPED_TRACE(mode);
    // A fresh script for each mode keeps calls and items from adding up. It is declared before the
    // module, which points to it until its destructor runs.
    JobScript script = SupplyScript(0x21000001u);
    ScriptedModule module(script);
    CqemSetCertificateSupplyModule(&module);
    CqemCertList anchors;
    CqemCertList extra;
    EXPECT_EQ(CqemInitTrustAnchors(anchors, mode, &extra), 0x21000001u);
    // The list numbers aren't known beforehand, so the expected text takes them from the recorded
    // items. The mode reaches DoJob unchanged as its flags: 0x80000000 appears as "DoJob
    // 2147483648".
    EXPECT_EQ(script.calls,
              (std::vector<std::string>{"SetJob 0", "SetData 1=" + Item(script, 1),
                                        "SetData 2=" + Item(script, 2),
                                        "DoJob " + std::to_string(mode), "CloseJob"}));
    ASSERT_EQ(anchors.GetCount(), 2u);  // Erika from the module, the EC root copied from extra
    EXPECT_EQ(Find(anchors, pki::kSignerCertDer)->m_bTrustLevel, 3);
    EXPECT_NE(Find(anchors, pki::kRootEcCertDer), nullptr);
    EXPECT_EQ(Find(anchors, pki::kRootRsaCertDer), nullptr);
    // The extra list keeps its certificate: it was copied into the anchors, not moved.
    EXPECT_EQ(extra.GetCount(), 1u);
    // The numbers handed out find nothing after the job.
    EXPECT_EQ(CqemFindCertList(static_cast<DWORD>(std::stoul(Item(script, 1)))), nullptr);
  }
  {
    SCOPED_TRACE("without extra list: item 2 is 0");
    JobScript script = SupplyScript(0x21000001u);
    ScriptedModule module(script);
    CqemSetCertificateSupplyModule(&module);
    CqemCertList anchors;
    EXPECT_EQ(CqemInitTrustAnchors(anchors, 0), 0x21000001u);
    EXPECT_EQ(Item(script, 2), "0");
    // Number 0 finds no list, so the callback adds only Erika's certificate.
    EXPECT_EQ(anchors.GetCount(), 1u);
  }
}

TEST_F(TrustAnchors, ModuleFailuresAndModes) {
  struct Case {
    const char* name;
    DWORD setJob;
    DWORD doJob;
    bool unload;
    DWORD mode;
    DWORD result;
  };
  // A refused SetJob gives 0xE100FFF3, whether it answered an error or 0, while the code DoJob
  // answers is passed on as it is, success or failure. An unloaded module gives 0xE100FFF0 and an
  // unknown mode 0.
  const Case cases[] = {
      {"SetJob refused", 0xE100FFFCu, 0x21000001u, false, 0, 0xE100FFF3u},
      {"SetJob answers 0", 0, 0x21000001u, false, 0, 0xE100FFF3u},
      {"DoJob fails", 0x21000001u, 0xE100FFFFu, false, 0, 0xE100FFFFu},
      {"the job's own result", 0x21000001u, 0x21002FFFu, false, 0, 0x21002FFFu},
      {"unloaded before DoJob", 0x21000001u, 0x21000001u, true, 0, 0xE100FFF0u},
      {"an unknown mode", 0x21000001u, 0x21000001u, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobScript script = SupplyScript(c.doJob);
    script.setJobResult = c.setJob;
    script.unloadAfterSetData = c.unload;
    ScriptedModule module(script);
    CqemSetCertificateSupplyModule(&module);
    CqemCertList anchors;
    EXPECT_EQ(CqemInitTrustAnchors(anchors, c.mode), c.result);
    // An unknown mode is turned down before the module is called at all.
    if (c.mode == 2) {
      EXPECT_TRUE(script.calls.empty());
    }
    if (c.unload) {
      // As the last record is item 1, the unloading was noticed before item 2 was sent.
      EXPECT_EQ(script.calls.back(), "SetData 1=" + Item(script, 1));  // no DoJob, no CloseJob
    }
  }
  // The module registered last was destroyed with the loop body, so it has to be unregistered
  // before the next load.
  CqemSetCertificateSupplyModule(nullptr);
  CqemCertList anchors;
  anchors.Add(Certificate(pki::kSignerCertDer, 0));
  EXPECT_EQ(CqemInitTrustAnchors(anchors, 0x80000001u), 0u);  // only the module would do
  // The failed load left the certificate that was already in the list.
  EXPECT_EQ(anchors.GetCount(), 1u);
  EXPECT_EQ(CqemInitTrustAnchors(anchors, 7), 0u);
}

// The key-data folder gives kind 2 and level 0, the trust-list folder kind 1 and level 0, its
// sub-folders' archives level 1, "Root" level 2, "CA" level 0; extra is copied in last.
TEST_F(TrustAnchors, LocalSourcesGiveKindsAndLevels) {
  // TestDir empties the folders, which copy_file relies on: it throws when the target exists.
  const fs::path keyData = TestDir("anchors_keydata");
  const fs::path trust = TestDir("anchors_trust");
  fs::copy_file(pki::PkiFile(pki::kIntermediateCertDer), keyData / "ca1.cer");
  fs::copy_file(pki::PkiFile(pki::kSignerCertDer), trust / "erika.der");
  fs::create_directories(trust / "sub");
  const fs::path work = TestDir("anchors_zip");
  fs::copy_file(pki::PkiFile(pki::kOcspCertDer), work / "ocsp.der");
  // Running zip inside the work folder makes the entry's name plain "ocsp.der", without a path; -0
  // stores it uncompressed.
  ASSERT_EQ(std::system(("cd '" + work.string() + "' && zip -q -0 '" +
                         (trust / "sub" / "ocsp.zip").string() + "' ocsp.der")
                            .c_str()),
            0);
  AddToStore("Root", pki::kRootRsaCertDer);
  AddToStore("CA", pki::kRootEcCertDer);

  CqemTrustAnchorFolders folders;
  folders.keyDataFolder.SetText((keyData.string() + "/").c_str());
  folders.trustListFolder.SetText((trust.string() + "/").c_str());
  CqemCertList extra;
  // No local source gives level 4, so finding it later shows that the entry came from extra.
  extra.Add(Certificate(pki::kTsaCertDer, 4));
  CqemCertList anchors;
  EXPECT_EQ(CqemLoadLocalTrustAnchors(anchors, folders, &extra), 0x21000001u);

  struct Case {
    std::string_view file;
    BYTE kind;
    BYTE level;
  };
  // Each certificate sits in a source of its own, so its kind and level tell which source supplied
  // it.
  const Case cases[] = {
      {pki::kIntermediateCertDer, CqemCertificate::kCaCertificate, 0},
      {pki::kSignerCertDer, CqemCertificate::kSelfIssued, 0},
      {pki::kOcspCertDer, CqemCertificate::kSelfIssued, 1},
      {pki::kRootRsaCertDer, CqemCertificate::kSelfIssued, 2},
      {pki::kRootEcCertDer, CqemCertificate::kSelfIssued, 0},
      {pki::kTsaCertDer, CqemCertificate::kOrdinary, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    const CqemCertificate* found = Find(anchors, c.file);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_bKind, c.kind);
    EXPECT_EQ(found->m_bTrustLevel, c.level);
  }

  // Missing folders are skipped; the stores still count.
  CqemCertList fromStores;
  EXPECT_EQ(CqemLoadLocalTrustAnchors(fromStores, CqemTrustAnchorFolders{}, nullptr), 0x21000001u);
  EXPECT_NE(Find(fromStores, pki::kRootRsaCertDer), nullptr);
  EXPECT_EQ(Find(fromStores, pki::kIntermediateCertDer), nullptr);
}

// The local sources' anchors are kept while the folders and stores stay as they were; every
// change is seen at the next load, and extra joins each answer.
TEST_F(TrustAnchors, KeptLocalAnchorsFollowTheirSources) {
  const fs::path keyData = TestDir("kept_keydata");
  const fs::path trust = TestDir("kept_trust");
  fs::copy_file(pki::PkiFile(pki::kIntermediateCertDer), keyData / "ca1.cer");
  fs::copy_file(pki::PkiFile(pki::kSignerCertDer), trust / "erika.der");
  CqemTrustAnchorFolders folders;
  folders.keyDataFolder.SetText((keyData.string() + "/").c_str());
  folders.trustListFolder.SetText((trust.string() + "/").c_str());
  CqemLocalAnchorCache cache;
  // Builds extra anew for each call and checks for its certificate every time, so an answer from
  // the kept list is held to the same rule as a fresh load.
  auto load = [&](CqemCertList& anchors) {
    CqemCertList extra;
    extra.Add(Certificate(pki::kTsaCertDer, 4));
    EXPECT_EQ(cache.Load(anchors, folders, &extra), 0x21000001u);
    EXPECT_NE(Find(anchors, pki::kTsaCertDer), nullptr) << "extra joins every answer";
  };

  CqemCertList first, second;
  load(first);
  load(second);
  // Two calls but one load: the second answer came from the kept list.
  EXPECT_EQ(cache.Loads(), 1u) << "unchanged sources are not loaded again";
  EXPECT_EQ(second.GetCount(), first.GetCount());
  EXPECT_NE(Find(second, pki::kIntermediateCertDer), nullptr);
  const CqemCertificate* erika = Find(second, pki::kSignerCertDer);
  ASSERT_NE(erika, nullptr);
  // The kind has to survive the copy out of the kept list.
  EXPECT_EQ(erika->m_bKind, CqemCertificate::kSelfIssued);

  // The changes build on each other in this order: after the loop the OCSP certificate is still in
  // the key-data folder and Erika's file is gone.
  const struct {
    const char* what;
    std::function<void()> change;
    std::string_view file;
    bool found;
  } kChanges[] = {
      {"a file added", [&] { fs::copy_file(pki::PkiFile(pki::kOcspCertDer), keyData / "ocsp.der"); },
       pki::kOcspCertDer, true},
      {"a file removed", [&] { fs::remove(trust / "erika.der"); }, pki::kSignerCertDer, false},
      {"a store certificate added", [&] { AddToStore("CA", pki::kRootEcCertDer); }, pki::kRootEcCertDer, true},
  };
  std::size_t loads = cache.Loads();
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    c.change();
    CqemCertList anchors;
    load(anchors);
    // Each change must cause exactly one more load, so the counter goes from 1 to 2, 3 and 4.
    EXPECT_EQ(cache.Loads(), ++loads);
    EXPECT_EQ(Find(anchors, c.file) != nullptr, c.found);
  }

  // A list that holds certificates already is loaded into as before, past the kept one.
  CqemCertList filled;
  filled.Add(Certificate(pki::kRootRsaCertDer, 2));
  load(filled);
  // The counter stays at 4 although the local certificates arrive, the OCSP one from the first
  // change among them: this load isn't counted as one of the cache's own.
  EXPECT_EQ(cache.Loads(), loads);
  EXPECT_NE(Find(filled, pki::kRootRsaCertDer), nullptr);
  EXPECT_NE(Find(filled, pki::kOcspCertDer), nullptr);
}

}  // namespace
