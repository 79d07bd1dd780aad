// The issuer search over candidate lists, the certificate list's merge rules and trust levels,
// and what the CA list file adds (issuer aliases, key-usage and chain marks).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cert/ca_list_file.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/tests/cert_record_fixtures.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/ident/data_files.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using namespace qem::cert::test;

// "pki:" names a file of the test PKI, anything else a fixture NAME.der.
std::string PathOf(const std::string& name) {
  if (name.starts_with("pki:")) return qem::testing::PkiFile(name.substr(4));
  return GetRecordFixtures().File(name + ".der");
}

std::unique_ptr<CqemCertificate> Load(const std::string& name) {
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = Bytes(ReadWholeFile(PathOf(name)));
  EXPECT_EQ(certificate->Decode(), 1u) << name;
  return certificate;
}

void Fill(CqemCertList& list, std::initializer_list<std::string> names) {
  for (const std::string& name : names) list.Add(Load(name));
}

// The issuer tree as text, by fixture names: "inter(root2 root)".
std::string Tree(const CqemCertificate& certificate,
                 const std::map<std::string, std::string>& names) {
  std::string text;
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i) {
    const CqemCertificate& issuer = *certificate.m_issuers.GetAt(i);
    if (!text.empty()) text += ' ';
    const auto it = names.find(ToStd(issuer.m_der));
    text += it == names.end() ? "?" : it->second;
    const std::string above = Tree(issuer, names);
    if (!above.empty()) text += "(" + above + ")";
  }
  return text;
}

const std::map<std::string, std::string>& Names() {
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> m;
    for (const char* name : {"root", "root2", "root3", "inter", "decoy", "decoy_keyid", "leaf",
                             "old_name", "loop_x", "loop_y", "pki:root_rsa.der", "pki:ca1.der"})
      m[ReadWholeFile(PathOf(name))] = name;
    return m;
  }();
  return names;
}

TEST(IssuerSearch, FindsEveryPathAndSkipsDecoys) {
  struct Case {
    const char* name;
    std::string subject;
    std::initializer_list<std::string> candidates;
    DWORD result;
    std::string tree;
  };
  const Case kCases[] = {
      // Both roots verify the intermediate; the decoys share its name: one has another key and
      // no key id (its signature fails), one has its key but another key id.
      {"two root paths, decoys skipped",
       "leaf",
       {"root", "root2", "root3", "decoy", "inter", "decoy_keyid"},
       QEM_S_OK,
       "inter(root2 root)"},
      {"a root issued later only without an earlier one",
       "leaf",
       {"root3", "inter"},
       QEM_S_OK,
       "inter(root3)"},
      {"a candidate listed twice enters once",
       "leaf",
       {"root", "inter", "inter", "root"},
       QEM_S_OK,
       "inter(root)"},
      {"an intermediate without its root", "leaf", {"inter"}, QEM_S_OK, "inter"},
      {"decoys only", "leaf", {"decoy", "decoy_keyid", "root"}, 0, ""},
      {"no candidates", "leaf", {}, 0, ""},
      {"an issuer issued after its subject only", "inter", {"root3"}, QEM_S_OK, "root3"},
      {"RSA chain of the test PKI",
       "pki:erika.der",
       {"pki:root_rsa.der", "pki:ca1.der"},
       QEM_S_OK,
       "pki:ca1.der(pki:root_rsa.der)"},
      {"a self-issued certificate needs none", "root", {"root2", "root3"}, QEM_S_OK, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemCertList candidates;
    Fill(candidates, c.candidates);
    const auto certificate = Load(c.subject);
    EXPECT_EQ(certificate->FindIssuers(&candidates), c.result);
    EXPECT_EQ(Tree(*certificate, Names()), c.tree);
  }
}

TEST(IssuerSearch, KindsFilledListsAndLoops) {
  CqemCertList candidates;
  Fill(candidates, {"root", "inter"});

  // A kind-3 certificate takes only a kind-1 issuer.
  auto wrapped = std::make_unique<CqemCertificate>();
  wrapped->m_der = Bytes(Tlv(0x30, Oid("0.2.262.1.10.7.107") + ReadWholeFile(PathOf("leaf"))));
  ASSERT_EQ(wrapped->Decode(), 1u);
  ASSERT_EQ(wrapped->m_bKind, CqemCertificate::kRootIssued);
  EXPECT_EQ(wrapped->FindIssuers(&candidates), 0u);
  CqemCertList selfIssued;
  selfIssued.Add(Load("root"));
  selfIssued.Add(Load("inter"));
  selfIssued.GetAt(1)->m_bKind = CqemCertificate::kSelfIssued;
  EXPECT_EQ(wrapped->FindIssuers(&selfIssued), QEM_S_OK);
  EXPECT_EQ(Tree(*wrapped, Names()), "inter(root)");

  // A filled issuer list is not searched again.
  const auto leaf = Load("leaf");
  ASSERT_EQ(leaf->FindIssuers(&candidates), QEM_S_OK);
  CqemCertList none;
  EXPECT_EQ(leaf->FindIssuers(&none), QEM_S_OK);
  EXPECT_EQ(leaf->SearchIssuers(&none, nullptr), QEM_S_OK);
  EXPECT_EQ(Tree(*leaf, Names()), "inter(root)");

  // Certificates that issue each other: each search carries the ones below it, so the walk
  // ends; the loop refuses every path and the visited list is left as it was.
  CqemCertList loop;
  Fill(loop, {"loop_x", "loop_y"});
  CqemCertList visited;
  visited.Add(Load("root"));
  for (const char* name : {"loop_leaf", "loop_x", "loop_y"}) {
    SCOPED_TRACE(name);
    const auto certificate = Load(name);
    EXPECT_EQ(certificate->SearchIssuers(&loop, &visited), QEM_E_EXCEPTION);
    EXPECT_EQ(certificate->m_issuers.GetCount(), 0u);
    ASSERT_EQ(visited.GetCount(), 1u);
  }
  // A candidate already below the certificate is refused.
  CqemCertList below;
  below.Add(Load("inter"));
  EXPECT_EQ(Load("leaf")->SearchIssuers(&candidates, &below), QEM_E_EXCEPTION);
}

TEST(CertList, MergeRuleCopiesAndFinding) {
  CqemCertList list;
  auto first = Load("inter");
  ASSERT_EQ(first->m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.9"))), QEM_S_OK);
  ASSERT_EQ(list.AddUnique(std::move(first)), QEM_S_OK);

  struct Offer {
    const char* name;
    BYTE kind;
    BYTE level;
    BYTE listedKind;  // afterwards
    BYTE listedLevel;
    std::vector<std::string> attributes;  // of the listed one afterwards
  };
  const Offer kOffers[] = {
      {"the same level, no kind: unchanged", 0, 0, 0, 0, {Oid("1.2.3.9")}},
      {"a kind at the same level: taken", 2, 0, 2, 0, {Oid("1.2.3.2"), Oid("1.2.3.1")}},
      {"no kind at a higher level: taken", 0, 6, 0, 6, {Oid("1.2.3.2"), Oid("1.2.3.1")}},
      // Only a listed kind with a level at least as high stays: a kind-0 entry takes the
      // offered kind even at a lower level.
      {"a kind offered to a kind-0 entry: taken", 1, 2, 1, 2, {Oid("1.2.3.2"), Oid("1.2.3.1")}},
      {"a lower level to an entry with a kind: unchanged",
       2,
       0,
       1,
       2,
       {Oid("1.2.3.2"), Oid("1.2.3.1")}},
  };
  for (const Offer& c : kOffers) {
    SCOPED_TRACE(c.name);
    auto offered = Load("inter");
    offered->m_bKind = c.kind;
    offered->m_bTrustLevel = c.level;
    ASSERT_EQ(offered->m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.1"))), QEM_S_OK);
    ASSERT_EQ(offered->m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.2"))), QEM_S_OK);
    EXPECT_EQ(list.AddUnique(std::move(offered)), 0u);
    ASSERT_EQ(list.GetCount(), 1u);
    const CqemCertificate& listed = *list.GetAt(0);
    EXPECT_EQ(listed.m_bKind, c.listedKind);
    EXPECT_EQ(listed.m_bTrustLevel, c.listedLevel);
    ASSERT_EQ(listed.m_trustAttributes.GetCount(), c.attributes.size());
    for (DWORD i = 0; i < c.attributes.size(); ++i) {
      CqemString* attribute = nullptr;
      ASSERT_EQ(listed.m_trustAttributes.GetAt(i, &attribute), QEM_S_OK);
      EXPECT_EQ(ToStd(*attribute), c.attributes[i]);
    }
  }

  const auto root = Load("root");
  EXPECT_EQ(list.FindLastMatch(*root), -1);
  EXPECT_EQ(list.AddCopyUnique(*root), QEM_S_OK);
  EXPECT_EQ(list.AddCopyUnique(*root), 0u);
  EXPECT_EQ(list.FindLastMatch(*root), 1);
  EXPECT_EQ(list.Contains(*Load("root2")), 0u);
  EXPECT_NE(list.GetAt(1), root.get());
  EXPECT_EQ(list.RemoveAt(1), 1);
  EXPECT_EQ(list.RemoveAt(1), -1);
  EXPECT_EQ(list.GetAt(1), nullptr);
}

// The leaf with its issuer tree inter(root2 root).
std::unique_ptr<CqemCertificate> LeafWithTree() {
  CqemCertList candidates;
  Fill(candidates, {"root", "root2", "inter"});
  auto leaf = Load("leaf");
  EXPECT_EQ(leaf->FindIssuers(&candidates), QEM_S_OK);
  EXPECT_EQ(Tree(*leaf, Names()), "inter(root2 root)");
  return leaf;
}

TEST(CertList, CollectIssuersWalksEveryPathDepthFirst) {
  const auto leaf = LeafWithTree();
  const auto names = [](const CqemCertList& list) {
    std::string text;
    for (DWORD i = 0; i < list.GetCount(); ++i)
      text += Names().at(ToStd(list.GetAt(i)->m_der)) + " ";
    return text;
  };
  CqemCertList all;
  EXPECT_EQ(leaf->CollectIssuers(all, 0), 1);
  EXPECT_EQ(names(all), "inter root root2 ");
  EXPECT_EQ(leaf->CollectIssuers(all, 0), 1);  // nothing twice
  EXPECT_EQ(names(all), "inter root root2 ");
  CqemCertList first;
  EXPECT_EQ(leaf->CollectIssuers(first, 1), 1);
  EXPECT_EQ(names(first), "inter ");
  CqemCertList last;  // of the intermediate's two issuers only the last
  EXPECT_EQ(leaf->m_issuers.GetAt(0)->CollectIssuers(last, 1), 1);
  EXPECT_EQ(names(last), "root ");
}

TEST(CertList, TrustFlowsFromAnchorsDownEveryPath) {
  CqemCertList empty;
  EXPECT_EQ(empty.MergeTrustLevels(nullptr), 0);

  CqemCertList chain;
  chain.Add(LeafWithTree());
  CqemCertList anchors;
  auto anchor = Load("root");
  anchor->m_bTrustLevel = 6;
  ASSERT_EQ(anchor->m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.1"))), QEM_S_OK);
  ASSERT_EQ(anchor->m_trustAttributes.AddUnique(Bytes(Oid("1.2.3.2"))), QEM_S_OK);
  anchors.Add(std::move(anchor));
  auto weaker = Load("inter");  // equal to the intermediate, below what it inherits
  weaker->m_bTrustLevel = 1;
  anchors.Add(std::move(weaker));

  EXPECT_EQ(chain.MergeTrustLevels(&anchors), 6);
  const CqemCertificate& leaf = *chain.GetAt(0);
  const CqemCertificate& inter = *leaf.m_issuers.GetAt(0);
  const CqemCertificate& root2 = *inter.m_issuers.GetAt(0);
  const CqemCertificate& root = *inter.m_issuers.GetAt(1);
  EXPECT_EQ(leaf.m_bTrustLevel, 6);
  EXPECT_EQ(inter.m_bTrustLevel, 6);
  EXPECT_EQ(inter.m_trustAttributes.GetCount(), 0u);
  EXPECT_EQ(root.m_bTrustLevel, 6);
  EXPECT_EQ(root2.m_bTrustLevel, 0);
  ASSERT_EQ(root.m_trustAttributes.GetCount(), 2u);
  CqemString* attribute = nullptr;
  ASSERT_EQ(root.m_trustAttributes.GetAt(0, &attribute), QEM_S_OK);
  EXPECT_EQ(ToStd(*attribute), Oid("1.2.3.2"));  // taken from the anchor's last down

  EXPECT_EQ(chain.MergeTrustLevels(nullptr), 0);
  EXPECT_EQ(leaf.m_bTrustLevel, 0);
  EXPECT_EQ(root.m_bTrustLevel, 0);
}

// A CA list file in its own library folder for the time of a test, read as the checker says.
class CaListFile : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::TempPath("ca_list/");
    std::filesystem::create_directories(m_folder + "Data");
    m_files = std::make_unique<CqemFixedDataFiles>(true, m_folder.c_str());
    CqemSetDataFiles(m_files.get());
  }
  void TearDown() override {
    CqemSetDataFiles(nullptr);
    std::filesystem::remove_all(m_folder);
  }
  void Write(const std::string& text) { std::ofstream(m_folder + "Data/qemCertCRL.ini") << text; }
  void Refuse() {
    m_files = std::make_unique<CqemFixedDataFiles>(false, m_folder.c_str());
    CqemSetDataFiles(m_files.get());
  }

  // A section for the fixture: its display form, the digest as openssl writes it.
  static std::string Section(const std::string& name, const std::string& prefix, bool lowerCase,
                             const std::string& keys) {
    std::string digest = Shell("openssl dgst -sha512 -r " + PathOf(name));
    digest = digest.substr(0, digest.find(' '));
    std::string written;
    for (std::size_t i = 0; i < digest.size(); ++i) {
      if (i && i % 16 == 0) written += ' ';  // blanks are allowed anywhere
      written += lowerCase ? digest[i] : static_cast<char>(std::toupper(digest[i]));
    }
    return "[" + prefix + DisplayForm(name) + "]\nDigestSHA512=" + written + "\n" + keys;
  }
  static std::string DisplayForm(const std::string& name) {
    const std::string cn = name == "leaf"   ? "Search Leaf"
                           : name == "root" ? "Search Root"
                                            : "Search CA";
#ifdef QEM_CONNECTOR_BUILD
    return "C=DE,O=Search Test,CN=" + cn;
#else
    return "C = DE,O = Search Test,CN = " + cn;
#endif
  }
  static std::string HexOf(const CqemString& bytes) {
    CqemString hex;
    EXPECT_EQ(bytes.ToHex(2, hex), 1u);
    return ToStd(hex);
  }

  std::string m_folder;
  std::unique_ptr<CqemFixedDataFiles> m_files;
};

TEST_F(CaListFile, NewestListOfTheFolderKey) {
  Write(Section("leaf", "", false, "Folder=leaf lists\n"));
  const std::string crl = m_folder + "crl";
  const std::string lists = crl + "/leaf lists/";
  std::filesystem::create_directories(lists);
  for (const char* name : {"20080101000000Z.crl", "20090101000000z.crl", "2099010100000Z.crl",
                           "20990101000000Z.crl.bak", "2099010100000AZ.crl"})
    std::ofstream(lists + name) << "list";
  CqemString path("stale");
  EXPECT_EQ(CqemFindNewestCrlFileIn(crl.c_str(), Bytes(ReadWholeFile(PathOf("leaf"))), path),
            QEM_S_OK);
  EXPECT_EQ(ToStd(path), lists + "20090101000000z.crl");
  std::filesystem::remove_all(lists);
  std::filesystem::create_directories(lists);
  EXPECT_EQ(CqemFindNewestCrlFileIn(crl.c_str(), Bytes(ReadWholeFile(PathOf("leaf"))), path),
            0xE140FFF3u);
  EXPECT_TRUE(path.IsEmpty());
}

TEST_F(CaListFile, PropertiesBelongToTheCertificateOfSubjectAndDigest) {
  Write(Section("leaf", "#12 ", false, "XKeyUsage=1\nFolder=leaf lists\nXOCSP=zz\n") +
        Section("inter", "", true, "Folder=never\n") +  // a lower-case digest matches nothing
        Section("root", "#2\t", false, "XKeyUsage=\nXSigG=1\n"));
  struct Case {
    const char* name;
    const char* certificate;
    const char* key;
    DWORD result;
    const char* value;
  };
  const Case kCases[] = {
      {"behind a sort prefix", "leaf", "Folder", QEM_S_OK, "leaf lists"},
      {"lower-case digest", "inter", "Folder", 0, ""},
      {"empty value", "root", "XKeyUsage", 0, ""},
      {"missing key", "root", "Folder", 0, ""},
      {"same subject, other image", "root2", "XSigG", 0, ""},
      {"no section", "decoy_keyid", "Folder", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CqemString value;
    EXPECT_EQ(CqemReadCertProperty(Bytes(ReadWholeFile(PathOf(c.certificate))), c.key, value),
              c.result);
    EXPECT_EQ(ToStd(value), c.value);
  }
  DWORD number = 77;
  EXPECT_EQ(CqemReadCertPropertyHex(Bytes(ReadWholeFile(PathOf("leaf"))), "XOCSP", &number),
            QEM_S_OK);
  EXPECT_EQ(number, 77u);  // "zz" is no number
  // A certificate record answers as its image: decoded, never decoded, or no certificate.
  for (const char* name : {"leaf", "root", "decoy_keyid"}) {
    SCOPED_TRACE(name);
    CqemCertificate undecoded;
    undecoded.m_der = Bytes(ReadWholeFile(PathOf(name)));
    DWORD fromImage = 5, fromDecoded = 5, fromUndecoded = 5;
    const DWORD rc = CqemReadCertPropertyHex(undecoded.m_der, "XKeyUsage", &fromImage);
    EXPECT_EQ(CqemReadCertPropertyHex(*Load(name), "XKeyUsage", &fromDecoded), rc);
    EXPECT_EQ(CqemReadCertPropertyHex(undecoded, "XKeyUsage", &fromUndecoded), rc);
    EXPECT_EQ(fromDecoded, fromImage);
    EXPECT_EQ(fromUndecoded, fromImage);
  }
  CqemCertificate garbage;
  garbage.m_der = Bytes("no certificate");
  EXPECT_EQ(CqemReadCertPropertyHex(garbage, "XKeyUsage", &number), 0u);
  CqemString unused;
  EXPECT_EQ(CqemReadCertProperty(Bytes("no certificate"), "Folder", unused), 0u);

  // The leaf may not sign certificates by its key usage, but the file marks it.
  EXPECT_EQ(Load("leaf")->CheckKeyUsageMark(), 0u);
  EXPECT_EQ(Load("decoy_keyid")->CheckKeyUsageMark(), 0u);  // keyCertSign
  Refuse();
  EXPECT_EQ(Load("leaf")->CheckKeyUsageMark(), QEM_S_OK);
}

TEST_F(CaListFile, AnXSigGMarkAboveQualifiesTheChain) {
  Write(Section("root", "", false, "XSigG=1\n"));
  const auto leaf = LeafWithTree();  // not qualified itself
  ASSERT_EQ(leaf->m_trustAttributes.AddUnique(Bytes(Oid("1.3.6.1.4.1.32473.2.49.2"))), QEM_S_OK);
  EXPECT_EQ(leaf->HasVendorPolicy(0), 0u);
  EXPECT_EQ(leaf->HasVendorPolicy(1), QEM_S_OK);
  DWORD marked = 0;
  EXPECT_EQ(leaf->WalkChain(&CqemCertificate::HasChainXSigGMark, &marked), QEM_E_EXCEPTION);
  EXPECT_EQ(marked, 1u);
  Refuse();
  EXPECT_EQ(leaf->HasVendorPolicy(1), 0u);
}

TEST_F(CaListFile, IssuerAliasGivesASecondSearch) {
  const auto oldName = Load("old_name");
  const auto inter = Load("inter");
  Write("[" + HexOf(oldName->m_subjectName) + "]\nIssuer2Hex=" + HexOf(inter->m_subjectName) +
        "\n");
  struct Case {
    const char* name;
    std::initializer_list<std::string> candidates;
    bool refuse;
    DWORD result;
    std::string tree;
  };
  const Case kCases[] = {
      {"found under the alias", {"root", "inter"}, false, QEM_S_OK, "inter(root)"},
      {"the alias finds nothing either", {"root"}, false, 0, ""},
      {"the checker refuses the file", {"root", "inter"}, true, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.refuse) Refuse();
    CqemCertList candidates;
    Fill(candidates, c.candidates);
    const auto leaf = Load("leaf_old");
    const std::string issuerName = ToStd(leaf->m_issuerName);
    EXPECT_EQ(leaf->FindIssuers(&candidates), c.result);
    EXPECT_EQ(Tree(*leaf, Names()), c.tree);
    EXPECT_EQ(ToStd(leaf->m_issuerName), issuerName);  // put back
    EXPECT_TRUE(leaf->m_issuerName.IsView());
  }
}

}  // namespace
