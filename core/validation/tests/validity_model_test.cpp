// The revocation-failure policy and the models on single certificates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/debug_log.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/config/policy_file.h"
#include "core/validation/tests/chain_fixtures.h"
#include "core/validation/chain_validation.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using namespace qem::validation::test;

// Exercises the revocation policy and the two validity models directly, without a revocation
// module or a full verification. The functions work on values stored in the certificate, so the
// tests set the revocation reason or time by hand. The policy table is shared by the process, so
// each test sets up the state it needs and leaves the table empty.
TEST(RevocationPolicy, ReasonsAreMatchedAsListEntries) {
  CqemCertificate certificate;
  certificate.m_lRevocationReason = 4;
  struct Case {
    long value;
    const char* reasons;
    // 1 if the check time is after the revocation, 0 if it is before.
    int after;
    DWORD expected;
  } cases[] = {
      {1, nullptr, 0, QEM_S_OK},        {1, nullptr, 1, QEM_E_EXCEPTION},
      {2, ",4,5,", 0, QEM_S_OK},        {2, "4,5", 0, QEM_S_OK},
      {2, "5,4", 0, QEM_S_OK},          {2, "4", 0, QEM_S_OK},
      {2, "14,45", 0, QEM_E_EXCEPTION}, {2, ",4,5,", 1, QEM_E_EXCEPTION},
      {2, nullptr, 0, QEM_E_EXCEPTION}, {3, ",4,", 0, QEM_E_EXCEPTION},
      {0, nullptr, 0, QEM_E_EXCEPTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + (c.reasons ? c.reasons : "-") + " " +
                 std::to_string(c.after));
    ValidationEnvironment::SetPolicy(c.value, c.reasons);
    EXPECT_EQ(qem::validation::CheckRevocationPolicy(certificate, c.after), c.expected);
  }
  CqemGetPolicyTable().DeleteAll();
}

TEST(RevocationPolicy, MissingEntryIsLoggedAndCounts) {
  const std::string logFile = qem::testing::TempPath("policy_debug.log");
  CqemDebugLogEnable(logFile.c_str(), true, nullptr);
  CqemGetPolicyTable().DeleteAll();
  CqemCertificate certificate;
  EXPECT_EQ(qem::validation::CheckRevocationPolicy(certificate, 0), QEM_E_EXCEPTION);
  // The log is closed before it is read so that the message is in the file.
  CqemDebugLogClose();
  const std::string log = qem::testing::ReadWholeFile(logFile);
  EXPECT_NE(log.find("Could not read policy '/Verification/FailOnRevocation' 'FailOnRevocation', "
                     "rv = 0x00000000"),
            std::string::npos)
      << log;
}

TEST(ValidityModels, CertificateWithoutIssuersAndEmptyTimes) {
  ValidationEnvironment::SetPolicy(1, nullptr);
  auto root = LoadCertificate(qem::testing::PkiFile(qem::testing::kRootRsaCertDer));
  CqemTime inside, outside, empty;
  inside.SetText("20300101000000Z");
  outside.SetText("20410101000000Z");
  // FindIssuers was not called, so both models judge the root on its own dates.
  EXPECT_EQ(qem::validation::CheckValidityChainModel(*root, &inside), QEM_S_OK);
  EXPECT_EQ(qem::validation::CheckValidityShellModel(*root, &inside), QEM_S_OK);
  EXPECT_EQ(qem::validation::CheckValidityShellModel(*root, &outside), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::validation::CheckValidityShellModel(*root, &empty), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::validation::CheckValidityChainModel(*root, nullptr), QEM_E_EXCEPTION);
  // A revocation after the time does not count under policy 1; one before it does.
  root->m_revocationTime.SetText("20350101000000Z");
  // Checked in 2030: a revocation in 2035 is still to come, one in 2025 has already happened.
  EXPECT_EQ(qem::validation::CheckValidityShellModel(*root, &inside), QEM_S_OK);
  root->m_revocationTime.SetText("20250101000000Z");
  EXPECT_EQ(qem::validation::CheckValidityShellModel(*root, &inside), QEM_E_EXCEPTION);
  CqemTime issued;
  EXPECT_EQ(qem::validation::GetIssuerCheckTime(*root, &issued, -1), QEM_S_OK);
  // With no separate generation date to use, the issue time falls back to notBefore.
  EXPECT_EQ(issued.Compare(root->m_notBefore), 0);
  CqemGetPolicyTable().DeleteAll();
}

}  // namespace
