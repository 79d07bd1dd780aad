// Job 0x2000 with a chosen hash through the staged road (connector, job server, kernel host,
// kernel, the real options server): the kernel signs with option 0x50 as the connector set it
// for the job, and option 0x50 holds its earlier value again after every job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/tests/staged_road.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kJobSignFile = 0x2000;
constexpr DWORD kItemAlgDigest = 0x80000300u;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemSignatureFormat = 0x80001090u;
constexpr DWORD kItemContainer = 0x80001310u;
constexpr LONG kFormatDetached = 1;
constexpr DWORD kOptionDigestAlgorithm = 0x50;
constexpr DWORD kOptionDigestChoice = 0x57;  // bit 0: option 0x50 decides the signature's hash
constexpr DWORD kSha256 = 1216;

// One road for the whole program: starting the kernel and waiting for the soft token's key
// takes most of the time.
class StagedHashOption : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_road = std::make_unique<StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionDigestAlgorithm, kSha256},
                                             {kOptionDigestChoice, 1}});
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
  }
  static inline std::unique_ptr<StagedRoad> s_road;
  static inline std::string s_container;
};

// The digest algorithm the signature names, from openssl's print of the CMS structure.
std::string DigestOf(const std::string& signature) {
  const auto printed =
      RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature});
  for (const char* name : {"sha512", "sha384", "sha256", "sha1"})
    if (printed.output.find(std::string("algorithm: ") + name + " (") != std::string::npos)
      return name;
  return printed.output;
}

TEST_F(StagedHashOption, SignFileRunsWithTheChosenHashAndRestoresOption0x50) {
  ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared";
  ASSERT_EQ(s_road->Option(kOptionDigestAlgorithm), kSha256);
  struct Case {
    const char* what;
    const char* hash;  // item 0x80000300; nullptr: none chosen
    bool documentExists;
    DWORD expected;
    const char* digest;  // what the ".p7s" names
  };
  const Case cases[] = {
      {"no hash chosen: option 0x50 as stored", nullptr, true, kOk, "sha256"},
      {"SHA512 chosen", "SHA512", true, kOk, "sha512"},
      {"SHA512 chosen, the job fails", "SHA512", false, 0, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string document = qem::testing::TempPath("doc" + std::to_string(n++) + ".txt");
    if (c.documentExists) qem::testing::WriteWholeFile(document, std::string("Los 3, Rohbau.\n"));
    StagedRoad::Items items{{kItemInputFileName, document},
                            {kItemContainer, s_container},
                            {kItemSignatureFormat, kFormatDetached}};
    if (c.hash) items.emplace_back(kItemAlgDigest, std::string(c.hash));
    const DWORD result = s_road->Run(kJobSignFile, items);
    if (c.expected == kOk) {
      EXPECT_EQ(result, kOk);
      const std::string signature = document + ".p7s";
      ASSERT_TRUE(fs::exists(signature));
      EXPECT_EQ(DigestOf(signature), c.digest);
      const auto verified = RunCommand(
          {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature, "-content",
           document, "-CAfile", std::string(std::getenv("QEM_TEST_PKI")) + "/root_rsa.pem",
           "-out", "/dev/null"});
      EXPECT_EQ(verified.exitCode, 0) << verified.output;
    } else {
      EXPECT_NE(result, kOk);
    }
    EXPECT_EQ(s_road->Option(kOptionDigestAlgorithm), kSha256) << "option 0x50 not restored";
  }
}

}  // namespace
