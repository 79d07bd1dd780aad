// Signed ZIP containers: the import through the verify-file job, the policy and the work file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/policy_file.h"
#include "core/trust/tests/job_interfaces.h"
#include "core/trust/tests/trust_fixtures.h"
#include "core/trust/verify_file_job.h"
#include "core/trust/trust_list_import.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace trust_test;
namespace pki = qem::testing;

// A zip(1) archive of test-PKI certificate files.
std::string Archive(const std::string& name, const std::vector<std::string_view>& files) {
  // Each caller passes its own name, so archives built within one test do not share a work folder.
  const fs::path work = TestDir("container_zip_" + name);
  std::string list;
  for (std::string_view file : files) {
    fs::copy_file(pki::PkiFile(file), work / std::string(file));
    list += " '" + std::string(file) + "'";
  }
  const fs::path zip = work / "a.zip";
  // Changing into the folder first gives the entries bare file names, which VerdictsDecide relies
  // on when it looks for one in the bytes. The command needs zip on the path; a non-zero exit ends
  // the test by exception.
  if (std::system(("cd '" + work.string() + "' && zip -q '" + zip.string() + "'" + list).c_str()) !=
      0)
    throw std::runtime_error("zip failed");
  return ReadWholeFile(zip);
}

// Erika (under the intermediate and the RSA root) signs the archive; the intermediate rides
// in the certificate set, so the chain verifies.
std::string Container(const std::string& archive, std::string_view signer = pki::kSignerCert,
                      std::string_view key = pki::kSignerKey) {
  return SignContent(archive, "", signer, key, {pki::kIntermediateCert}, false);
}

// Compares whole DER images, so an expected count of 1 proves both that the certificate arrived
// and that it was not added twice.
size_t Count(const CqemCertList& list, std::string_view file) {
  const std::string der = Pki(file);
  size_t n = 0;
  for (DWORD i = 0; i < list.GetCount(); ++i)
    if (ToStd(list.GetAt(i)->m_der) == der) ++n;
  return n;
}

// Points TMPDIR at a folder of the test's own, so that any work file the import leaves behind
// there shows up in TearDown. Both the environment variable and the policy table outlive a test
// and are therefore reset after each one.
class ContainerImport : public testing::Test {
 protected:
  void SetUp() override {
    m_temp = TestDir("container_tmp");
    setenv("TMPDIR", m_temp.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    CqemGetPolicyTable().DeleteAll();
    // The work files are gone whatever the verdict.
    EXPECT_TRUE(fs::is_empty(m_temp));
  }
  // A failed ASSERT_EQ returns from this helper only, not from the test that called it, and it
  // needs the void return type.
  static void AcceptWithoutCrl(const char* value) {
    auto entry = std::make_unique<CqemIniEntry>();
    entry->section.SetText("/Verification/TrustLists");
    entry->key.SetText("AcceptListsWithoutCRL");
    entry->kind = CqemIniEntry::kLong;
    entry->value.SetText(value);
    ASSERT_EQ(CqemGetPolicyTable().Insert(std::move(entry)), QEM_S_OK);
  }

  fs::path m_temp;
};

// Runs the same import with different job verdicts, result words and policy values, and checks
// that the certificates arrive exactly when the combination allows it.
TEST_F(ContainerImport, VerdictsDecide) {
  const fs::path dir = TestDir("container_verdicts");
  const fs::path good = dir / "good.zip.p7m";
  WriteWholeFile(good, Container(Archive("verdicts", {pki::kOcspCertDer, pki::kTsaCertDer})));
  std::string damagedBytes = ReadWholeFile(good);
  // ZIP keeps entry names uncompressed, so the name can be found in the container. Flipping the
  // lowest bit turns its first 'o' into 'n': all lengths stay the same and the container still
  // parses, but the content no longer matches the signed digest.
  damagedBytes[damagedBytes.find("ocsp.der")] ^= 1;  // the archive no longer digests
  const fs::path damaged = dir / "damaged.zip.p7m";
  WriteWholeFile(damaged, damagedBytes);
  const fs::path foreign =
      dir / "foreign.zip.p7m";  // signed by the EC root: not under the RSA root
  WriteWholeFile(foreign, Container(Archive("foreign", {pki::kOcspCertDer}), pki::kRootEcCert,
                                    pki::kRootEcKey));

  // One row is one import: what the scripted job answers, which policy is in force and whether the
  // list may be filled.
  struct Case {
    const char* name;
    fs::path container;
    DWORD verdict;  // 0: openssl cms -verify decides
    DWORD word;
    const char* policy;  // AcceptListsWithoutCRL, null: none
    bool imported;
  };
  // The three rows with 0xA1002005 differ only in the policy: none and "0" refuse, "1" accepts.
  // The last row shows that a good verdict from the job is not enough, as the damaged content must
  // still be refused.
  const Case cases[] = {
      {"verified by the job", good, 0, 0, nullptr, true},
      {"valid with a note", good, 0x61002FF0u, 0, nullptr, true},
      {"no CRL, no policy", good, 0xA1002005u, 0, nullptr, false},
      {"no CRL, policy 0", good, 0xA1002005u, 0, "0", false},
      {"no CRL, policy set", good, 0xA1002005u, 0, "1", true},
      {"a finding in the result word", good, 0x21002FFFu, 0x08000000u, nullptr, false},
      {"another result word", good, 0x21002FFFu, 0x00000001u, nullptr, true},
      {"refused by the job", good, 0xE1002003u, 0, nullptr, false},
      {"signer outside the trusted chain", foreign, 0, 0, nullptr, false},
      {"valid by the job but the content does not digest", damaged, 0x21002FFFu, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the "1" of one row would still be in force for the rows after it.
    CqemGetPolicyTable().DeleteAll();
    if (c.policy) AcceptWithoutCrl(c.policy);
    JobScript script;
    script.doJob = [&](const std::vector<std::pair<LONG, std::string>>& items, LONG) {
      // The input file is looked up by its id among the job's items. If it was never set, the job
      // answers with an error, so a row that expects an import fails.
      for (const auto& [id, value] : items)
        if (static_cast<DWORD>(id) == QEMJOB_NP_INPUTFILENAME)
          return c.verdict ? c.verdict : OpensslVerdict(value);
      return 0xE100FFFCu;
    };
    script.hasResultWord = true;
    script.resultWord = c.word;
    ScriptedModule module(script);
    CqemVerifyFileJob job(&module);
    CqemCertList list;
    const DWORD rc = CqemImportTrustListFile(list, c.container.string().c_str(),
                                             CqemCertificate::kSelfIssued, 1, &job);
    EXPECT_EQ(CqemSucceeded(rc), c.imported) << std::hex << rc;
    // The job must be handed the container itself, not the unpacked archive or a work file.
    EXPECT_EQ(Item(script, static_cast<LONG>(QEMJOB_NP_INPUTFILENAME)), c.container.string());
    // The good container holds two certificates; the OCSP one stands for both, and a refused
    // import must not have added it.
    EXPECT_EQ(Count(list, pki::kOcspCertDer), c.imported ? 1u : 0u);
    if (c.imported) {
      // The level and the kind are the ones passed to the import above, so this shows that they
      // reach the listed certificate.
      EXPECT_EQ(list.GetAt(0)->m_bTrustLevel, 1);
      EXPECT_EQ(list.GetAt(0)->m_bKind, CqemCertificate::kSelfIssued);
    }
  }
}

// The same signer and chain pass in VerdictsDecide when a job gives the verdict; with a null job
// the import returns 0 and the list stays empty. A null path gives 0 as well.
TEST_F(ContainerImport, WithoutTheJobTheSignerIsNotTrusted) {
  const fs::path dir = TestDir("container_nojob");
  WriteWholeFile(dir / "good.zip.p7m", Container(Archive("nojob", {pki::kOcspCertDer})));
  CqemCertList list;
  EXPECT_EQ(CqemImportTrustListFile(list, (dir / "good.zip.p7m").string().c_str(), 1, 1, nullptr),
            0u);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(CqemImportTrustListFile(list, nullptr, 1, 1, nullptr), 0u);
}

// x.zip.p7m beside the user's own x.zip: the scan imports the container through a work file
// of its own and loads x.zip as the archive it is, which stays byte for byte.
TEST_F(ContainerImport, TheArchiveBesideTheContainerStays) {
  const fs::path folder = TestDir("container_scan");
  fs::create_directories(folder / "sub");
  // The user's archive and the signed one hold different certificates, so the counts below tell
  // which of the two was read.
  const std::string userArchive = Archive("user", {pki::kRootEcCertDer});
  WriteWholeFile(folder / "sub" / "x.zip", userArchive);
  WriteWholeFile(folder / "sub" / "x.zip.p7m", Container(Archive("signed", {pki::kOcspCertDer})));

  JobScript script;
  script.doJob = [](const std::vector<std::pair<LONG, std::string>>& items, LONG) {
    // Takes the last item set as the file to verify, where VerdictsDecide searches by id.
    return OpensslVerdict(items.back().second);
  };
  ScriptedModule module(script);
  CqemVerifyFileJob job(&module);
  CqemCertList list;
  EXPECT_EQ(
      CqemLoadZipFolders(list, folder.string().c_str(), CqemCertificate::kSelfIssued, 1, &job),
      QEM_S_OK);
  EXPECT_EQ(Count(list, pki::kOcspCertDer), 1u);
  EXPECT_EQ(Count(list, pki::kRootEcCertDer), 1u);
  EXPECT_EQ(ReadWholeFile(folder / "sub" / "x.zip"), userArchive);
  // Still just the archive and its container: no work file was left beside them.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder / "sub"), {}).size(), 2u);

  // Without the job the container is refused; the user's archive is still read.
  CqemCertList withoutJob;
  // The 0 reports the refused container and does not mean an empty list: the certificate from the
  // user's archive is in it all the same.
  EXPECT_EQ(
      CqemLoadZipFolders(withoutJob, folder.string().c_str(), CqemCertificate::kSelfIssued, 1), 0u);
  EXPECT_EQ(Count(withoutJob, pki::kOcspCertDer), 0u);
  EXPECT_EQ(Count(withoutJob, pki::kRootEcCertDer), 1u);
  EXPECT_EQ(ReadWholeFile(folder / "sub" / "x.zip"), userArchive);
}

}  // namespace
