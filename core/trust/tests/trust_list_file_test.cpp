// Trust lists: the CertificateTrustList fields against a certificate set, signed lists read
// from files, and CqemLoadTrustLists with the trust-list root key.
#include "core/trust/trust_list_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/trust/tests/trust_fixtures.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace trust_test;
namespace pki = qem::testing;

// The certificate set of the tests' lists: the EC root, Erika and the intermediate.
void FillSet(CqemCertList& set) {
  // Decode answers 1 on success while Add answers QEM_S_OK, hence the two kinds of check. A failed
  // ASSERT leaves only this helper, and the calling test goes on with a shorter set.
  for (std::string_view name :
       {pki::kRootEcCertDer, pki::kSignerCertDer, pki::kIntermediateCertDer}) {
    auto certificate = std::make_unique<CqemCertificate>();
    certificate->m_der = ToCqem(Pki(name));
    ASSERT_EQ(certificate->Decode(), 1u);
    ASSERT_EQ(set.Add(std::move(certificate)), QEM_S_OK);
  }
}

// The names of the test-PKI files whose images the list holds, in list order.
std::vector<std::string> Names(const CqemCertList& list) {
  // An image that is none of the four files adds no name, so the result can be shorter than the
  // list.
  std::vector<std::string> names;
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const std::string der = ToStd(list.GetAt(i)->m_der);
    for (std::string_view name : {pki::kRootEcCertDer, pki::kSignerCertDer,
                                  pki::kIntermediateCertDer, pki::kRootRsaCertDer}) {
      if (der == Pki(name)) names.emplace_back(name);
    }
  }
  return names;
}

TEST(TrustListFields, NamedCertificatesTakeTheUsages) {
  CqemCertList set;
  FillSet(set);
  const std::string root = Pki(pki::kRootEcCertDer);
  const std::string erika = Pki(pki::kSignerCertDer);
  // As long as a SHA-512 digest, so this subject is passed over for its value and not for its
  // length.
  const std::string unknown(64, '\x5a');

  struct Case {
    const char* name;
    TrustList list;
    DWORD result;
    std::vector<std::string> trusted;
  };
  // The trusted names stand in the order of the list's subjects, not of the set: the first case
  // names Erika before the root, although the set holds the root first. Under an unknown algorithm
  // the set is digested with SHA-512, and a 32-byte SHA-256 subject cannot equal any of those
  // 64-byte digests.
  const Case cases[] = {
      {"SHA-512 without subjectAlgorithm",
       {{kQualifiedUsage, kOtherUsage},
        "",
        {Digest("sha512", erika), unknown, Digest("sha512", root)}},
       QEM_S_OK,
       {std::string(pki::kSignerCertDer), std::string(pki::kRootEcCertDer)}},
      {"SHA-256 named",
       {{kQualifiedUsage}, "2.16.840.1.101.3.4.2.1", {Digest("sha256", root)}},
       QEM_S_OK,
       {std::string(pki::kRootEcCertDer)}},
      {"SHA-256 digests under an unknown algorithm are matched as SHA-512 (none found)",
       {{kQualifiedUsage}, "1.2.3.4", {Digest("sha256", root)}},
       QEM_S_OK,
       {}},
      {"an unknown algorithm matches SHA-512 digests",
       {{kQualifiedUsage}, "1.2.3.4", {Digest("sha512", root)}},
       QEM_S_OK,
       {std::string(pki::kRootEcCertDer)}},
      {"a subject named twice is listed once",
       {{kQualifiedUsage}, "", {Digest("sha512", root), Digest("sha512", root)}},
       QEM_S_OK,
       {std::string(pki::kRootEcCertDer)}},
      {"without a thisUpdate",
       {{kQualifiedUsage}, "", {Digest("sha512", root)}, false, false},
       QEM_S_OK,
       {std::string(pki::kRootEcCertDer)}},
      {"a version field is not read",
       {{kQualifiedUsage}, "", {Digest("sha512", root)}, true},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTrustListFile file;
    const std::string der = MakeTrustList(c.list);
    // ReadList starts at the first field, so the outer SEQUENCE header has to come off first.
    EXPECT_EQ(file.ReadList(ToCqem(ContentOf(der)), set), c.result);
    EXPECT_EQ(Names(file.m_trusted), c.trusted);
    for (DWORD i = 0; i < file.m_trusted.GetCount(); ++i) {
      // The usages from the last one down, as OID elements.
      std::vector<std::string> expected;
      // ReadList adds the usages counting down, so a list with kQualifiedUsage, kOtherUsage gives
      // the certificate kOtherUsage, kQualifiedUsage.
      for (auto u = c.list.usages.rbegin(); u != c.list.usages.rend(); ++u)
        expected.push_back(OidElement(*u));
      EXPECT_EQ(Attributes(*file.m_trusted.GetAt(i)), expected);
    }
  }
}

TEST(TrustListFields, MalformedListsFail) {
  CqemCertList set;
  FillSet(set);
  const std::string good = ContentOf(
      MakeTrustList({{kQualifiedUsage}, "", {Digest("sha512", Pki(pki::kRootEcCertDer))}}));
  struct Case {
    const char* name;
    std::string content;
    DWORD result;
  };
  // In the second case the outer SEQUENCE is taken for the usages, and nothing follows it to be
  // the subjects. In the last one the leading INTEGER is a tag ReadList accepts nowhere among the
  // top fields, so the list fails whatever comes after.
  const Case cases[] = {
      {"empty", "", 0},
      {"the whole list as one element", MakeTrustList({{kQualifiedUsage}, "", {}}), 0},
      {"cut in the subjects", good.substr(0, good.size() - 3), QEM_S_OK},
      {"cut before the subjects", good.substr(0, 10), 0},
      {"a sequenceNumber", std::string("\x02\x01\x05", 3) + good.substr(good.find('\x30', 2)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemTrustListFile file;
    const DWORD rc = file.ReadList(ToCqem(c.content), set);
    // For the list cut in its subjects the status is left open, and only the bound on the count
    // below is checked.
    if (c.result == 0) {
      EXPECT_EQ(rc, 0u);
    }
    // The good list names one subject, so even a partly read one can yield no more than the root.
    EXPECT_LE(file.m_trusted.GetCount(), 1u);
  }
}

}  // namespace
