// The signature-policy steps on certificates openssl makes with the key usages, policies and QC
// statements at stake: the digest choice for option 0x50, the secondary-signature mask and the
// "NR" and "EUQC" policies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/validation/qemRegCert/signature_policy.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using qem::testing::RunCommand;

// A self-signed RSA certificate (DER) with the extensions given ("-addext" values).
std::string PolicyCert(const std::string& tag, const std::vector<std::string>& extensions) {
  // The tag goes into both file names and the subject's CN, so each certificate needs its own tag;
  // "nr" gives nr.key, nr.der and "/CN=nr".
  const std::string key = qem::testing::TempPath(tag + ".key");
  const std::string der = qem::testing::TempPath(tag + ".der");
  std::vector<std::string> args = {"openssl", "req", "-x509", "-newkey", "rsa:1024", "-nodes",
                                   "-keyout", key, "-subj", "/CN=" + tag, "-days", "30",
                                   "-outform", "DER", "-out", der};
  // Each extension becomes its own "-addext" pair, so one certificate can carry a key usage and a
  // policy together.
  for (const auto& extension : extensions) {
    args.push_back("-addext");
    args.push_back(extension);
  }
  // A failed openssl run is recorded and the function goes on, because gtest's ASSERT macros need
  // a function that returns void. The command's output is in the failure message.
  const auto made = RunCommand(args);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return qem::testing::ReadWholeFile(der);
}

class SignaturePolicy : public ::testing::Test {
 protected:
  // Made once for the suite, since each certificate costs an openssl run with a new RSA key. The
  // tests share the four strings and only read them.
  static void SetUpTestSuite() {
    s_nonRepudiation = PolicyCert("nr", {"keyUsage=critical,nonRepudiation"});
    s_digital = PolicyCert("ds", {"keyUsage=critical,digitalSignature"});
    // Neither this certificate nor the next has nonRepudiation, so in the EUQC cases only the
    // added extension can keep the signature bits.
    s_policyOnly =
        PolicyCert("policy", {"keyUsage=critical,digitalSignature", "certificatePolicies=1.3.36.8.1.1"});
    s_qcOnly = PolicyCert("qc", {"keyUsage=critical,digitalSignature",
                                 "1.3.6.1.5.5.7.1.3=DER:300A3008060604008E460101"});
  }
  // The container text is built from the usage, so usage 2 gives "R;1;2" and is never empty; a
  // test that needs an entry without a container clears it afterwards. A digest id of 0 stands for
  // a key without one.
  static CqemRegCertEntry Entry(const std::string& der, DWORD usage, DWORD digest = 0) {
    CqemRegCertEntry entry{der, "R;1;" + std::to_string(usage), usage, 2, 0};
    entry.digestId = digest;
    return entry;
  }
  static inline std::string s_nonRepudiation, s_digital, s_policyOnly, s_qcOnly;
};

TEST_F(SignaturePolicy, DigestComesFromTheLastQualifiedKeyElseFromOption56) {
  // The second argument is the option's value. At 0 there is no result at all, even though this
  // key would qualify with 1216.
  EXPECT_FALSE(CqemSignatureDigest({Entry(s_nonRepudiation, 2, 1216)}, 0)) << "option 0x56 is 0";
  EXPECT_FALSE(CqemSignatureDigest({}, 1216)) << "no entries";
  // Entry 1 lacks nonRepudiation, entry 3 has usage 1 without the value 2, and entry 4 has no
  // digest id. That leaves 1215 and 1216, and the later one wins over both 1215 and the option's
  // 1000.
  const std::vector<CqemRegCertEntry> card = {Entry(s_nonRepudiation, 2, 1215),
                                              Entry(s_digital, 2, 1217),
                                              Entry(s_nonRepudiation, 2, 1216),
                                              Entry(s_nonRepudiation, 1, 1218),
                                              Entry(s_nonRepudiation, 2, 0)};
  EXPECT_EQ(CqemSignatureDigest(card, 1000), 1216u)
      << "the last with nonRepudiation, bit 1 and a digest id";
  EXPECT_EQ(CqemSignatureDigest({Entry(s_digital, 2, 1217)}, 1000), 1000u);
}

TEST_F(SignaturePolicy, MaskLeavesSecondarySignatureKeysOnly) {
  // Only the second key carries the mask's bit: 0x103 without 0x100 leaves 0x3. The first key has
  // nonRepudiation and keeps its 2, and its presence is what puts the mask into effect.
  std::vector<CqemRegCertEntry> card = {Entry(s_nonRepudiation, 2), Entry(s_digital, 0x103)};
  EXPECT_TRUE(CqemNarrowSignatureUsages(card, 0x100, ""));
  EXPECT_EQ(card[0].usageFlags, 2u);
  EXPECT_EQ(card[1].usageFlags, 0x3u) << "bit 1 without nonRepudiation loses the mask's bits";

  std::vector<CqemRegCertEntry> noQualified = {Entry(s_digital, 0x103)};
  EXPECT_FALSE(CqemNarrowSignatureUsages(noQualified, 0x100, ""))
      << "no key with nonRepudiation: the mask counts as 0";
  EXPECT_EQ(noQualified[0].usageFlags, 0x103u);
}

TEST_F(SignaturePolicy, PoliciesClearTheSignatureBits) {
  struct Case {
    const char* what;
    const std::string* der;
    const char* policy;
    DWORD after;
  };
  // Every case starts at 0x1003. A policy that is not met clears the low two bits and leaves
  // 0x1000, so the higher bit shows that other usages survive. A policy text other than the two
  // known ones changes nothing.
  const Case kCases[] = {
      {"NR, nonRepudiation", &s_nonRepudiation, "NR", 0x1003},
      {"NR, digitalSignature only", &s_digital, "NR", 0x1000},
      {"EUQC, the policy only", &s_policyOnly, "EUQC", 0x1003},
      {"EUQC, QcCompliance only", &s_qcOnly, "EUQC", 0x1003},
      {"EUQC, neither", &s_digital, "EUQC", 0x1000},
      {"another policy text", &s_digital, "QES", 0x1003},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<CqemRegCertEntry> card = {Entry(*c.der, 0x1003)};
    // The mask is 0, so only the policy can act. The return value has to be true exactly when the
    // flags changed.
    EXPECT_EQ(CqemNarrowSignatureUsages(card, 0, c.policy), c.after != 0x1003u);
    EXPECT_EQ(card[0].usageFlags, c.after);
  }
  // With a container this entry would lose its bits under "NR", as the digitalSignature row above
  // shows; the empty container alone makes the difference.
  std::vector<CqemRegCertEntry> noContainer = {Entry(s_digital, 0x3)};
  noContainer[0].container.clear();
  EXPECT_FALSE(CqemNarrowSignatureUsages(noContainer, 0, "NR")) << "entries without a container stay";
}

}  // namespace
