// CqemCertificate::Verify over chains made by openssl, with revocation lists answered by the
// test revocation module: valid, revoked, missing and expired lists, trust anchors, the two
// validity models, indirect and delta lists, distribution-point scopes, issuer entitlement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/ca_list_file.h"
#include "core/cert/certificate.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/protocol/xml_writer.h"
#include "core/revocation/crl_cache.h"
#include "core/validation/revocation_module.h"
#include "core/validation/tests/chain_fixtures.h"
#include "core/validation/chain_validation.h"
#include "core/cert/der_value_text.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"
#include "testing/scope_exit.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::Hex;
using qem::testing::PkiFile;
using qem::testing::Tlv;
using qem::testing::ToStd;
using namespace qem::validation::test;

// Runs certificate verification end to end on generated chains, with a revocation module that
// answers from a map of certificates to lists. A typical test remaps lists, loads a fresh
// certificate, calls VerifyAt, then reads both the returned status and the flags, times and
// issuers left in the object. A checked object keeps its first result, so every further check time
// needs a newly loaded or copied certificate. The environment is shared by the whole suite: SetUp
// resets the map and the policy, while a test that changes the request folder, the loaded module
// or the CA list file has to undo that itself.
class ChainValidation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    (void)ChainDir();
    s_env = std::make_unique<ValidationEnvironment>();
  }
  static void TearDownTestSuite() { s_env.reset(); }

  // The order matters: the map is cleared before it is filled, and m_root and m_ca1 must be loaded
  // before MapDefaults dereferences them.
  void SetUp() override {
    s_env->ClearMap();
    s_env->SetPolicy(1);
    FillCandidates(m_candidates);
    FillAnchors(m_anchors);
    m_root = LoadCertificate(PkiFile(qem::testing::kRootRsaCertDer));
    m_ca1 = LoadCertificate(PkiFile(qem::testing::kIntermediateCertDer));
    MapDefaults();
  }

  // Every CA of the fixtures answered with a current list of its own.
  void MapDefaults() {
    // Mapping adds to what is there and a later line for the same certificate wins, so a test can
    // override one list. To leave a CA without a list it has to call ClearMap first.
    s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
    s_env->MapList(*m_ca1, ChainFile("ca1_fresh.crl"));
    s_env->MapList(*LoadCertificate(ChainFile("short_ca.der")), ChainFile("short_ca.crl"));
    s_env->MapList(*LoadCertificate(ChainFile("noca_ca.der")), ChainFile("noca_ca.crl"));
  }

  DWORD VerifyAt(CqemCertificate& certificate, const char* time, bool withAnchors = true,
                 ULONGLONG rolePath = 0) {
    // A null time is handed on as an empty time object, not as a null pointer. In the same way,
    // withAnchors = false passes an empty anchor list.
    CqemTime at;
    if (time) at.SetText(time);
    CqemCertList none;
    return qem::validation::VerifyCertificate(
        certificate, &at, &m_candidates, withAnchors ? &m_anchors : &none, 0, nullptr, rolePath);
  }

  std::string Scratch(const std::string& name) {
    const fs::path dir = qem::testing::TestTempDir() / "chain";
    fs::create_directories(dir);
    return (dir / name).string();
  }

  static std::unique_ptr<ValidationEnvironment> s_env;
  CqemCertList m_candidates;
  CqemCertList m_anchors;
  // These two are never verified themselves. They serve as map keys and as the source of issuer
  // names, so their state does not influence a check.
  std::unique_ptr<CqemCertificate> m_root;
  std::unique_ptr<CqemCertificate> m_ca1;
};

std::unique_ptr<ValidationEnvironment> ChainValidation::s_env;

TEST_F(ChainValidation, ValidLeafIsValidAndTheModuleGetsTheJob) {
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z", true, 1), 0x00000001u);
  EXPECT_EQ(erika->m_dwResultWord, 0u);
  EXPECT_EQ(erika->m_dwDetailFlags, 0x1u);
  // The list was issued in 2030, after the check time in 2025, so it speaks for that time without
  // reservation. The same list checked in 2031 gives 0x40000001 in ExpiredListSetsItsBits.
  EXPECT_EQ(TimeText(erika->m_crlThisUpdate), "20300101000000Z");
  EXPECT_EQ(TimeText(erika->m_crlNextUpdate), "20390101000000Z");
  EXPECT_EQ(erika->GetStatusCode(), 0x21002FFFu);
  EXPECT_EQ(erika->HasVendorPolicy(1), QEM_S_OK);  // qualified through the anchor's attribute
  const std::string log = s_env->ModuleLog();
  EXPECT_NE(log.find("SetData 80000250 20250601000000Z"), std::string::npos);
  // role paths: the signer (1), its issuer in the path (1 << 8 | 2), the list's issuer (1 << 8 | 0x20)
  for (const char* line :
       {"SetData 00000001 1\n", "SetData 00000001 102\n", "SetData 00000001 120\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // A checked object keeps its first result, whatever the new time says.
  EXPECT_EQ(VerifyAt(*erika, "20230101000000Z"), 0x00000001u);
}

// A chain through a CA whose key is labelled id-RSASSA-PSS: the root's PKCS#1 v1.5 signature
// over that CA, the CA's RSASSA-PSS signatures over the leaf (its key restricted to PSS with
// SHA-256) and over its revocation list.
TEST_F(ChainValidation, ChainThroughPssKeyedCaValidates) {
  const auto pssCa = LoadCertificate(PkiFile(qem::testing::kPssCaCertDer));
  // The issuer search works on the candidates handed in, so the extra CA has to be among them.
  // GoogleTest builds a new fixture object for each test, so the addition does not reach other
  // tests.
  AddCopy(m_candidates, *pssCa);
  s_env->MapList(*pssCa, PkiFile(qem::testing::kPssCaCrl));
  auto paul = LoadCertificate(PkiFile(qem::testing::kPssSignerCertDer));
  // Before the list's thisUpdate (2024-06-02), so it speaks for the time checked.
  EXPECT_EQ(VerifyAt(*paul, "20240301000000Z"), 0x00000001u);
  EXPECT_EQ(paul->m_dwResultWord, 0u);
  EXPECT_EQ(paul->m_dwDetailFlags, 0x1u);
  EXPECT_EQ(paul->m_dwCrlFlags, 0u);
  EXPECT_EQ(TimeText(paul->m_crlThisUpdate), "20240602000000Z");
}

// The protocol records each certificate, its issuer search, each issuer's list with the binding,
// and the list's own verification, well-formed.
TEST_F(ChainValidation, ProtocolRecordsTheChainAndItsLists) {
  const std::string path = Scratch("protocol.xml");
  // The writer is one shared instance. It must be started before the verification it is to record
  // and ended before the file is read, or the text could be incomplete.
  ASSERT_EQ(CqemXmlWriter::Instance().Start(path.c_str(), 0), QEM_S_OK);
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z"), 0x00000001u);
  (void)CqemXmlWriter::Instance().End();
  const std::string text = qem::testing::ReadWholeFile(path);
  for (const char* element :
       {"<Certificate>", "<IssuerCertificates>", "<IssuerCRL>", "<CRL>",
        "<Binding>Direct</Binding>", "<StatusVerify>", "<VerificationTime>", "<Status>"})
    EXPECT_NE(text.find(element), std::string::npos) << element;
  // The searches above only show that each element occurs somewhere. xmllint returns 0 only if the
  // whole document is well-formed, which also covers nesting and closing tags.
  EXPECT_EQ(qem::testing::RunCommand({"xmllint", "--noout", path}).exitCode, 0) << text;
}

TEST_F(ChainValidation, RevokedLeafFollowsFailOnRevocation) {
  // Clearing first drops the default ca1 list, which names nobody, and leaves the list with the
  // revoked serial as the only one for ca1.
  s_env->ClearMap();
  s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
  s_env->MapList(*m_ca1, ChainFile("ca1_revoked_fresh.crl"));
  struct Case {
    const char* name;
    long policy;
    const char* reasons;
    const char* time;
    DWORD status;
  } cases[] = {
      {"1, after the revocation", 1, nullptr, "20250601000000Z", 0xC0000001u},
      {"1, before the revocation", 1, nullptr, "20240301000000Z", 0x00000001u},
      {"2, reason not listed", 2, ",4,5,", "20240301000000Z", 0xC0000001u},
      {"2, reason listed", 2, "1,4", "20240301000000Z", 0x00000001u},
      {"2, listed, after", 2, "1", "20250601000000Z", 0xC0000001u},
      {"no policy entry", -1, nullptr, "20240301000000Z", 0xC0000001u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_env->SetPolicy(c.policy, c.reasons);
    auto max = LoadCertificate(PkiFile(qem::testing::kRevokedSignerCertDer));
    EXPECT_EQ(VerifyAt(*max, c.time), c.status);
    // The finding is recorded whether or not the policy lets it count, so these checks hold for
    // the valid cases too. The issuer's bit is the leaf's bit shifted left by 8: 0x40000 becomes
    // 0x4000000.
    EXPECT_TRUE(max->m_dwDetailFlags & 0x40000);
    EXPECT_TRUE(max->m_issuers.GetAt(0)->m_dwDetailFlags & 0x4000000);
    EXPECT_EQ(TimeText(max->m_revocationTime), "20240601000000Z");
    // The mask joins 0x2 (before notBefore), 0x4 (after notAfter), 0x10 (chain model failed) and
    // 0x20 (shell model failed).
    EXPECT_EQ(max->m_lRevocationReason, 1);
    // Within its validity: a revocation, never an expiry by either model.
    EXPECT_EQ(max->m_dwDetailFlags & 0x36u, 0u) << std::hex << max->m_dwDetailFlags;
    // The status text is German: "abgelaufen" means expired and "zurückgezogen" means revoked. The
    // comparison is by bytes, so the literal with the umlaut needs the same encoding as the text
    // from ToStd.
    CqemString text;
    ASSERT_GT(max->BuildStatusText(112, text), 0u);
    const std::string status = ToStd(text);
    EXPECT_EQ(status.find("abgelaufen"), std::string::npos) << status;
    if (c.status != 1u) {
      EXPECT_NE(status.find("zurückgezogen"), std::string::npos) << status;
    }
  }
}

TEST_F(ChainValidation, MissingListIsNotEstablishedAndExported) {
  const std::string folder = Scratch("requests");
  // Files left by an earlier run would satisfy the exists checks below, so the folder starts out
  // empty.
  fs::remove_all(folder);
  fs::create_directories(folder + "/PKDs");
  CqemSetCrlRequestFolder(folder.c_str());
  // The folder setting outlives the test. The scope guard resets it even when one of the ASSERT
  // lines returns early.
  const qem::testing::ScopeExit reset([] { CqemSetCrlRequestFolder(nullptr); });
  s_env->ClearMap();
  // Only the root's list is mapped, so ca1 is covered while the leaf is not. The gap shows as
  // 0x10000 on the leaf and as 0x1000000 on its issuer entry.
  s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z"), 0x80000001u);
  EXPECT_EQ(erika->m_dwDetailFlags, 0x10001u);
  EXPECT_EQ(erika->m_issuers.GetAt(0)->m_dwDetailFlags & 0x1000000u, 0x1000000u);
  EXPECT_EQ(erika->GetStatusCode(), 0xA1002005u);
  CqemString name;
  // The leaf's request goes into the folder itself and the CA's into its PKDs subfolder. The name
  // depends on the certificate and not on a check, since m_ca1 was never verified and still yields
  // the name of its file.
  ASSERT_EQ(erika->GetCrlRequestFileName(name), 1u);
  EXPECT_TRUE(fs::exists(fs::path(folder) / ToStd(name)));
  ASSERT_EQ(m_ca1->GetCrlRequestFileName(name), 1u);
  EXPECT_TRUE(fs::exists(fs::path(folder) / "PKDs" / ToStd(name)));
}

TEST_F(ChainValidation, ExpiredListSetsItsBits) {
  s_env->ClearMap();
  s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
  s_env->MapList(*m_ca1, ChainFile("ca1_expired.crl"));
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z"), 0x80000001u);
  // An expired list has a bit of its own, 0x20000, apart from the 0x10000 of a missing one,
  // although both lead to the same status 0x80000001.
  EXPECT_EQ(erika->m_dwDetailFlags & 0x20000u, 0x20000u);
  EXPECT_EQ(erika->m_issuers.GetAt(0)->m_dwDetailFlags & 0x2000000u, 0x2000000u);
  // A list issued before the check time (and still current) is a reservation only.
  s_env->ClearMap();
  MapDefaults();
  auto later = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  // 2031-06-01 lies between the list's thisUpdate (2030-01-01) and nextUpdate (2039-01-01). The
  // list is current but cannot speak for what happened after it was issued, hence 0x40000001 and
  // not 0x80000001.
  EXPECT_EQ(VerifyAt(*later, "20310601000000Z"), 0x40000001u);
  EXPECT_EQ(later->m_dwDetailFlags & 0x80000u, 0x80000u);
}

TEST_F(ChainValidation, RootOutsideTheAnchorsAddsNoAnchorBit) {
  auto root = LoadCertificate(PkiFile(qem::testing::kRootRsaCertDer));
  EXPECT_EQ(VerifyAt(*root, "20250601000000Z"), 0x00000001u);
  auto lonely = LoadCertificate(PkiFile(qem::testing::kRootRsaCertDer));
  // The missing anchor is reported in a bit of its own, and the upper two bits, which carry the
  // verdict, stay clear.
  EXPECT_EQ(VerifyAt(*lonely, "20250601000000Z", false), 0x08000001u);
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z", false) & 0x08000000u, 0x08000000u);
  auto early = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*early, "20230601000000Z"), 0xC0000001u);  // before notBefore
  EXPECT_EQ(early->m_dwDetailFlags & 0x3u, 0x3u);
}

// The anchor check looks through the whole issuer tree: the root two links up counts wherever
// it stands among the anchors; anchors that are not in the tree do not.
TEST_F(ChainValidation, AnchorTwoLinksUpCountsOthersDoNot) {
  // The signer's chain runs through ca1 to the RSA root, so just the cases that contain that root
  // expect the bit to be clear. The second and fourth cases show that additional anchors neither
  // hide a match nor create one.
  const struct {
    std::vector<std::string_view> anchors;
    DWORD noAnchorBit;
  } cases[] = {{{qem::testing::kRootRsaCertDer}, 0},
               {{qem::testing::kRootRsaCertDer, qem::testing::kRootEcCertDer}, 0},
               {{qem::testing::kRootEcCertDer}, 0x08000000u},
               {{qem::testing::kRootEcCertDer, qem::testing::kPssCaCertDer}, 0x08000000u}};
  for (const auto& c : cases) {
    CqemCertList anchors;
    for (std::string_view name : c.anchors) anchors.Add(LoadCertificate(PkiFile(name)));
    auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
    CqemTime at;
    at.SetText("20250601000000Z");
    // VerifyAt offers only the fixture's anchors or none, so this calls the function directly. The
    // mask keeps the comparison to the anchor bit and ignores the rest of the status.
    EXPECT_EQ(
        qem::validation::VerifyCertificate(*erika, &at, &m_candidates, &anchors, 0, nullptr, 0) &
            0x08000000u,
        c.noAnchorBit)
        << c.anchors.size() << " " << c.anchors.front();
  }
}

// The intermediate expired in 2026; the leaves were issued in 2024 and are checked in 2027.
TEST_F(ChainValidation, ChainModelKeepsQualifiedLeafShellModelFailsPlainLeaf) {
  auto qualified = LoadCertificate(ChainFile("short_qualified.der"));
  // The shell model judges the issuer at the check time, 2027, when it has expired. The chain
  // model judges it when the leaf was issued, 2024, when it was current. A qualified leaf passes
  // on the chain model alone, so what remains is the reservation about the list.
  EXPECT_EQ(VerifyAt(*qualified, "20270601000000Z") & 0xC0000000u, 0x40000000u);  // old list only
  EXPECT_EQ(qualified->m_dwDetailFlags & 0x30u,
            0x20u);  // the shell model failed, not the chain model

  auto plain = LoadCertificate(ChainFile("short_plain.der"));
  // For a leaf that is not qualified the shell model decides, so the same expired issuer now makes
  // the result invalid.
  EXPECT_EQ(VerifyAt(*plain, "20270601000000Z"), 0xC0000001u);
  EXPECT_EQ(plain->m_dwDetailFlags & 0x20u, 0x20u);

  // dateOfCertGen (2026-06-01) lies after the issuer expired: the chain model checks there.
  auto dated = LoadCertificate(ChainFile("dated.der"));
  (void)dated->FindIssuers(&m_candidates);
  CqemTime issued;
  // A certificate that carries dateOfCertGen has its issuer checked at that date. The root in the
  // ValidityModels test shows the other case, where notBefore is used.
  ASSERT_EQ(qem::validation::GetIssuerCheckTime(*dated, &issued, -1), QEM_S_OK);
  EXPECT_EQ(TimeText(issued), "20260601000000Z");
  CqemTime at;
  at.SetText("20250101000000Z");
  // The check time, 2025-01-01, lies before the issuer's expiry, yet the issuer is judged at
  // 2026-06-01, after it. The qualified leaf passes at the same check time because its issuer is
  // judged in 2024. Its issuers were already found by VerifyAt, while dated needed the FindIssuers
  // call.
  EXPECT_EQ(qem::validation::CheckValidityChainModel(*dated, &at), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::validation::CheckValidityChainModel(*qualified, &at), QEM_S_OK);
}

TEST_F(ChainValidation, IndirectListWithCertificateIssuerEntries) {
  const auto leaf = LoadCertificate(ChainFile("ind_leaf.der"));
  const auto indCa = LoadCertificate(ChainFile("ind_ca.der"));
  const auto signer = LoadCertificate(ChainFile("crl_signer.der"));
  const std::string other = ToStd(LoadCertificate(ChainFile("short_ca.der"))->m_subjectName);
  // Certificate issuer entry extension: it names the CA whose certificate the entry revokes, which
  // in an indirect list need not be the list's own issuer.
  const auto issuerExt = [](const std::string& name) {
    return Extension(Oid("2.5.29.29"), true, GeneralNamesOfDirectory(name));
  };
  CrlParts parts;
  parts.issuerDer = ToStd(signer->m_subjectName);
  // An entry without the extension inherits the issuer of the entry before it. The first has the
  // leaf's serial but belongs to another CA, so it must not match. The second switches to ind_ca
  // with a serial that is not the leaf's. The third names no issuer, inherits ind_ca and so
  // revokes the leaf on 2024-04-01.
  parts.entries = {
      Entry(ToStd(leaf->m_serialNumber), "240201000000Z", {issuerExt(other)}),
      Entry(Integer(0x7777), "240301000000Z", {issuerExt(ToStd(indCa->m_subjectName))}),
      Entry(ToStd(leaf->m_serialNumber), "240401000000Z",
            {Extension(Oid("2.5.29.21"), false, Hex("0A0101"))})};
  parts.extensions = {Extension(Oid("2.5.29.28"), true, Tlv(0x30, Hex("8401FF")))};
  const std::string file = Scratch("indirect.crl");
  BuildCrl(parts, ChainFile("crl_signer.key"), file);
  // The list is mapped under the CA that issued the leaf, although crl_signer issued and signed
  // it.
  s_env->MapList(*indCa, file);

  // Working on copies leaves the loaded leaf unchecked, so it can be copied again for the second
  // check time.
  auto checked = std::make_unique<CqemCertificate>(*leaf);
  EXPECT_EQ(VerifyAt(*checked, "20250601000000Z"), 0xC0000001u);
  EXPECT_EQ(checked->m_dwDetailFlags & 0x40000u, 0x40000u);
  // Matching the first entry by serial alone would give 2024-02-01 here. It would also make the
  // check at 2024-03-15 below fail, as that date falls between the two entries.
  EXPECT_EQ(TimeText(checked->m_revocationTime), "20240401000000Z");
  EXPECT_EQ(checked->m_lRevocationReason, 1);
  EXPECT_EQ(checked->m_dwCrlFlags, 0u);  // the list itself verified
  auto before = std::make_unique<CqemCertificate>(*leaf);
  EXPECT_EQ(VerifyAt(*before, "20240315000000Z"), 0x00000001u);
}

TEST_F(ChainValidation, DeltaListAndScopesOfTheDistributionPoint) {
  const std::string ca1Name = ToStd(m_ca1->m_subjectName);
  const std::string rootName = ToStd(m_root->m_subjectName);
  const std::string userOnly = Extension(Oid("2.5.29.28"), true, Tlv(0x30, Hex("8101FF")));
  struct Case {
    const char* name;
    // ca1 is covered by the root's list and the signer by ca1's, so the list replaced has to fit
    // the certificate checked. Otherwise the extension under test would never be looked at.
    bool rootList;  // the list replaces the root's, else ca1's
    std::string extension;
    bool checkCa1;  // the certificate checked is ca1 itself, else erika
    DWORD status;
    DWORD crlFlags;
  } cases[] = {
      {"delta list", false, Extension(Oid("2.5.29.27"), true, Integer(1)), false, 0x80000001u, 0x4},
      {"user certificates only, CA checked", true, userOnly, true, 0x80000001u, 0x8},
      {"user certificates only, leaf checked", false, userOnly, false, 0x00000001u, 0},
      {"unknown critical extension", false, Extension(Oid("1.2.3.4"), true, Hex("0500")), false,
       0x80000001u, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrlParts parts;
    parts.issuerDer = c.rootList ? rootName : ca1Name;
    // No entries are added, so nobody is revoked and any result other than valid comes from the
    // extension alone.
    parts.extensions = {c.extension};
    std::string base = c.name;
    // The case name becomes a file name, so each case writes its own list: "delta list" gives
    // delta_list.crl.
    for (char& ch : base)
      if (ch == ' ' || ch == ',') ch = '_';
    const std::string file = Scratch(base + ".crl");
    BuildCrl(parts,
             PkiFile(c.rootList ? qem::testing::kRootRsaKey : qem::testing::kIntermediateKey),
             file);
    s_env->ClearMap();
    MapDefaults();
    s_env->MapList(c.rootList ? *m_root : *m_ca1, file);  // the later line wins
    auto checked = LoadCertificate(
        PkiFile(c.checkCa1 ? qem::testing::kIntermediateCertDer : qem::testing::kSignerCertDer));
    EXPECT_EQ(VerifyAt(*checked, "20250601000000Z"), c.status);
    // The mask leaves out bit 0x1 and everything above 0xFFF, so a case states only the reason for
    // which its list was not accepted.
    EXPECT_EQ(checked->m_dwCrlFlags & 0xFFEu, c.crlFlags);
    if (c.crlFlags) {
      EXPECT_EQ(checked->m_dwDetailFlags & 0x800000u, 0x800000u);
    }
  }
}

TEST_F(ChainValidation, IssuerWithoutCaFlagIsNotEntitledUnlessMarked) {
  auto leaf = LoadCertificate(ChainFile("noca_leaf.der"));
  EXPECT_EQ(VerifyAt(*leaf, "20250601000000Z"), 0xC0000001u);
  // The leaf records that its issuer is not entitled as 0x100, and the issuer entry as 0x10000000.
  // These two do not follow the shift by 8 of the revocation bits.
  EXPECT_EQ(leaf->m_dwDetailFlags & 0x100u, 0x100u);
  EXPECT_EQ(leaf->m_issuers.GetAt(0)->m_dwDetailFlags & 0x10000000u, 0x10000000u);

  // The CA list file's "XKeyUsage" mark entitles the issuer all the same.
  const auto ca = LoadCertificate(ChainFile("noca_ca.der"));
  // The subject is rendered as text in two ways, and the file below carries a section for each of
  // them.
  CqemString kernelName, connectorName;
  (void)ca->m_subject.GetText(kernelName);
  (void)CqemSetDerText(connectorName, ca->m_subjectName);
  // Turns the line-wise name into a single section heading: "C=DE\r\nO=Test\r\n" first becomes
  // "C=DE,O=Test," and then loses the trailing comma.
  const auto section = [](const CqemString& text) {
    std::string s = ToStd(text);
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n"))
      s.replace(at, 2, ",");
    while (!s.empty() && s.back() == ',') s.pop_back();
    return s;
  };
  // The digest is written in upper case and without the newline, which would otherwise break the
  // key=value line it goes into.
  const std::string digest =
      qem::cert::test::Shell("openssl dgst -sha512 -r '" + ChainFile("noca_ca.der") +
                             "' | cut -d' ' -f1 | tr a-f A-F | tr -d '\\n'");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the next verification can read the file.
  std::ofstream(s_env->Folder() + "/Data/qemCertCRL.ini")
      << "[" << section(kernelName) << "]\nDigestSHA512=" << digest << "\nXKeyUsage=1\n"
      << "[#2 " << section(connectorName) << "]\nDigestSHA512=" << digest << "\nXKeyUsage=1\n";
  auto marked = LoadCertificate(ChainFile("noca_leaf.der"));
  EXPECT_EQ(VerifyAt(*marked, "20250601000000Z"), 0x00000001u);
  // The folder belongs to the shared environment. If the file stayed, the mark would go on
  // entitling this issuer in later checks.
  fs::remove(s_env->Folder() + "/Data/qemCertCRL.ini");
}

TEST_F(ChainValidation, ModuleSayingNoCheckNeededNeverSkipsTheList) {
  s_env->ClearMap();
  s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
  s_env->MapList(*m_ca1, ChainFile("ca1_revoked_fresh.crl"));
  auto max = LoadCertificate(PkiFile(qem::testing::kRevokedSignerCertDer));
  // An answer the library cannot take as final, and the module's "no check needed".
  s_env->MapOcsp(*max, Base64(qem::testing::Bytes(
                           qem::testing::ReadWholeFile(PkiFile(qem::testing::kOcspResponseGood)))));
  s_env->MapNoCheck(*max);
  // Both the mapped answer and the "no check needed" speak for the certificate, yet the list that
  // names it decides.
  EXPECT_EQ(VerifyAt(*max, "20250601000000Z"), 0xC0000001u);
  EXPECT_EQ(max->m_dwDetailFlags & 0x40000u, 0x40000u);
}

// The module's map rewritten between validations, also with its size and modification time
// kept: each validation sees the map as it is then, never an earlier one.
TEST_F(ChainValidation, RewrittenRevocationMapIsSeenAtOnce) {
  // The two names have the same length, so swapping one for the other leaves the size of the map
  // unchanged.
  const std::string listed = Scratch("ca1_a.crl");
  const std::string unlisted = Scratch("ca1_b.crl");
  fs::copy_file(ChainFile("ca1_revoked_fresh.crl"), listed, fs::copy_options::overwrite_existing);
  fs::copy_file(ChainFile("ca1_fresh.crl"), unlisted, fs::copy_options::overwrite_existing);
  const std::string map = s_env->Folder() + "/map.txt";
  const struct Case {
    const char* name;
    const std::string* list;  // ca1's list; null: none mapped
    DWORD status;
  } cases[] = {
      {"list without the serial", &unlisted, 0x00000001u},
      {"list with the serial", &listed, 0xC0000001u},
      {"back to the first", &unlisted, 0x00000001u},
      {"no list for ca1", nullptr, 0x80000001u},
      {"list with the serial again", &listed, 0xC0000001u},
  };
  // The first pass records the map's modification time and later passes put it back after writing.
  // A reader that compares only size and time could not tell the second case from the first and
  // would return 0x00000001 where 0xC0000001 is expected.
  std::optional<fs::file_time_type> stamp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_env->ClearMap();
    s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
    if (c.list) s_env->MapList(*m_ca1, *c.list);
    if (stamp)
      fs::last_write_time(map, *stamp);
    else
      stamp = fs::last_write_time(map);
    auto max = LoadCertificate(PkiFile(qem::testing::kRevokedSignerCertDer));
    EXPECT_EQ(VerifyAt(*max, "20250601000000Z"), c.status);
  }
}

TEST_F(ChainValidation, OcspRevokedAnswerDecidesTheLink) {
  auto max = LoadCertificate(PkiFile(qem::testing::kRevokedSignerCertDer));
  s_env->MapOcsp(*max, Base64(qem::testing::Bytes(qem::testing::ReadWholeFile(
                           PkiFile(qem::testing::kOcspResponseRevoked)))));
#ifndef QEM_CONNECTOR_BUILD
  EXPECT_EQ(VerifyAt(*max, "20250601000000Z"), 0xC0000001u);  // ca1_fresh.crl lists nobody
  EXPECT_EQ(max->m_dwDetailFlags & 0x40000u, 0x40000u);
#else
  // The connector build leaves a revoked answer to the list, which lists nobody.
  EXPECT_EQ(VerifyAt(*max, "20250601000000Z"), 0x00000001u);
#endif
  // Outside the conditional on purpose: the answer's revoked finding and its time are recorded in
  // both builds, even where the list makes the final status valid.
  EXPECT_EQ(max->m_dwOcspFlags & 0x0F000001u, 0x01000001u);
  EXPECT_EQ(TimeText(max->m_revocationTime), "20240601000000Z");
}

// A "good" signed by a self-signed responder that no anchor vouches for is no answer: the
// revocation list still decides, and without one the status is not established.
TEST_F(ChainValidation, GoodFromUntrustedResponderNeedsTheList) {
  const std::string answer =
      Base64(qem::testing::Bytes(qem::testing::ReadWholeFile(ChainFile("ocsp_self_erika.der"))));
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  s_env->MapOcsp(*erika, answer);
  s_env->MapNoCheck(*erika);
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z"), 0x00000001u);  // decided by ca1_fresh.crl
  EXPECT_EQ(erika->m_dwOcspFlags & 0x6000u, 0x6000u);           // responder invalid, not authorised

  // ClearMap drops the OCSP answer and the "no check" line together with the lists, so both are
  // mapped again. Here erika is only the key for them, and the check runs on a fresh object of the
  // same certificate.
  s_env->ClearMap();
  s_env->MapList(*m_root, ChainFile("root_fresh.crl"));
  s_env->MapOcsp(*erika, answer);
  s_env->MapNoCheck(*erika);
  auto withoutList = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*withoutList, "20250601000000Z"), 0x80000001u);
  EXPECT_EQ(withoutList->m_dwDetailFlags & 0x10000u, 0x10000u);
}

TEST_F(ChainValidation, WithoutModuleTheLocalListsAreAsked) {
  // The module is shared by the whole process. The checks in between are EXPECTs, which do not
  // return, so the Load at the end is reached and later tests have their module again.
  ASSERT_EQ(CqemRevocationModule::Instance().Unload(), QEM_S_OK);
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  EXPECT_EQ(VerifyAt(*erika, "20250601000000Z"), 0x80000001u);  // no local list folder
  EXPECT_EQ(erika->m_dwDetailFlags & 0x10000u, 0x10000u);
  ASSERT_EQ(CqemRevocationModule::Instance().Load(QEM_REVOCATION_FIXTURE), QEM_S_OK);
}

// The module binding, the entry index and the crypto binding are shared by verifications on
// several threads; each verification keeps its own list cache.
TEST_F(ChainValidation, VerificationsOnSeveralThreads) {
  std::vector<std::thread> threads;
  // Sized before the first thread starts, so the vector never reallocates and each thread writes
  // only its own element without a lock. The initial 0 differs from the expected 1, so a result
  // that was not written shows up.
  std::vector<DWORD> statuses(6, 0);
  for (size_t t = 0; t < statuses.size(); ++t) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    // Everything else is shared by reference, including the candidates and anchors, so each thread
    // loads its own leaf.
    threads.emplace_back([&, t] {
      auto leaf = LoadCertificate(
          PkiFile(t % 2 ? qem::testing::kSignerCertDer : qem::testing::kRevokedSignerCertDer));
      CqemTime at;
      at.SetText("20250601000000Z");
      statuses[t] =
          qem::validation::VerifyCertificate(*leaf, &at, &m_candidates, &m_anchors, 0, nullptr, 0);
    });
  }
  // Joining comes before the results are read; without it the reads would race with the writes.
  for (auto& thread : threads) thread.join();
  for (size_t t = 0; t < statuses.size(); ++t)
    EXPECT_EQ(statuses[t], 0x00000001u) << t;  // ca1_fresh lists nobody
}

TEST_F(ChainValidation, StatusAtReevaluatesStoredFindings) {
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  ASSERT_EQ(VerifyAt(*erika, "20250601000000Z"), 0x00000001u);
  struct Case {
    const char* time;
    DWORD status;
    DWORD detailBit;
  } cases[] = {
      {"20250601000000Z", 0x00000001u, 0},
      {"20310601000000Z", 0x40000001u, 0x80000},  // after the lists' thisUpdate
      {"20390601000000Z", 0x80000001u, 0x20000},  // after their nextUpdate
      {"20410101000000Z", 0xC0000001u, 0x4},      // after notAfter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    CqemTime at;
    at.SetText(c.time);
    DWORD detail = 0;
    EXPECT_EQ(qem::validation::StatusAt(*erika, &detail, &at), c.status);
    EXPECT_EQ(detail & 1u, 1u);
    if (c.detailBit) {
      EXPECT_EQ(detail & c.detailBit, c.detailBit);
    }
  }
  auto unanchored = LoadCertificate(PkiFile(qem::testing::kRootRsaCertDer));
  ASSERT_EQ(VerifyAt(*unanchored, "20250601000000Z", false), 0x08000001u);
  CqemTime at;
  at.SetText("20250601000000Z");
  DWORD detail = 0;
  // Verification reports a missing anchor as the extra bit 0x08000000, while StatusAt turns the
  // same finding into "not established".
  EXPECT_EQ(qem::validation::StatusAt(*unanchored, &detail, &at), 0x80000001u);
}

}  // namespace
