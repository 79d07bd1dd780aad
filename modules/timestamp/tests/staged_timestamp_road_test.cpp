// Kernel job 0x2011 through the staged road (connector, job server, kernel host, kernel) with
// the staged qem4TSP0 and qem4TSP against the loopback TSA: the answer beside the file passes
// `openssl ts -verify`, the request carries the TSA's settings and is the request of its own
// nonce byte for byte, and format 1 writes ".tsm" without reaching the front as a TSA choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "connector/tests/staged_road.h"
#include "modules/timestamp/common/tsp_request_builder.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TsaServer;

constexpr DWORD kOk = 0x21000001u;
constexpr DWORD kJobTimestampFile = 0x2011;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemTspFormat = 0x800010E0u;

class StagedTimestampRoad : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_tsa = std::make_unique<TsaServer>();
    const fs::path run = qem::testing::TestTempDir() / "tsp_road";
    fs::remove_all(run);
    // The user's own settings file: the stage's qem4TSP0.ini is not this test's to change. A
    // "Telesec PKS" section with a missing module catches a format taken for a TSA choice.
    const fs::path user = run / "config" / "quillbox";
    fs::create_directories(user);
    qem::testing::WriteWholeFile(
        user / "qem4TSP0.ini",
        "[Default]\nURL=" + s_tsa->url() + "\n[" + s_tsa->url() +
            "]\nDigestAlgorithm=SHA256\nTSAPolicy=2.999.2.2\n"
            "[Telesec PKS]\nURL=http://127.0.0.1:1/none\nModule=absent.dll\n");
    fs::permissions(user / "qem4TSP0.ini", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    s_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), run.string());
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_road->Shutdown()) << "the road's servers did not end by themselves";
    s_road.reset();
    s_tsa.reset();
  }
  static inline std::unique_ptr<TsaServer> s_tsa;
  static inline std::unique_ptr<StagedRoad> s_road;
};

TEST_F(StagedTimestampRoad, AFilesTimeStampFromTheTsa) {
  const std::string report = qem::testing::TempPath("bericht.txt");
  qem::testing::WriteWholeFile(report, std::string("Angebot Los 3, Rohbau.\n"));
  ASSERT_EQ(s_road->Run(kJobTimestampFile, {{kItemInputFileName, report}}), kOk);
  const auto verified = RunCommand({"openssl", "ts", "-verify", "-data", report, "-in",
                                    report + ".tsr", "-token_in", "-CAfile",
                                    PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                                    PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;

  ASSERT_EQ(s_tsa->requests().size(), 1u);
  const std::string request = s_tsa->requests()[0].body;
  const std::string query = qem::testing::TempPath("road.tsq");
  qem::testing::WriteWholeFile(query, request);
  const auto text = RunCommand({"openssl", "ts", "-query", "-in", query, "-text"});
  for (const char* line : {"Hash Algorithm: sha256", "Policy OID: 2.999.2.2", "Nonce: 0x",
                           "Certificate required: yes"})
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;

  // The request rebuilt from the file's digest, the policy and its own nonce.
  ASSERT_GT(request.size(), 17u);
  ASSERT_EQ(request.substr(request.size() - 17, 2), std::string("\x02\x0C", 2));
  const std::string nonce = request.substr(request.size() - 15, kQemTspNonceLength);
  const std::string digestFile = qem::testing::TempPath("road.sha256");
  ASSERT_EQ(RunCommand({"openssl", "dgst", "-sha256", "-binary", "-out", digestFile, report})
                .exitCode, 0);
  std::string policy;
  ASSERT_TRUE(EncodeOid("2.999.2.2", policy));
  EXPECT_EQ(request,
            BuildTimeStampReq(SelectDigestAlgorithm("SHA256").prefix +
                                  qem::testing::ReadWholeFile(digestFile),
                              policy, nonce));
}

TEST_F(StagedTimestampRoad, FormatOneWritesTsmAndIsNoTsaChoice) {
  const std::string report = qem::testing::TempPath("bericht_tsm.txt");
  qem::testing::WriteWholeFile(report, std::string("Nachtrag.\n"));
  const std::size_t before = s_tsa->requests().size();
  ASSERT_EQ(s_road->Run(kJobTimestampFile, {{kItemInputFileName, report}, {kItemTspFormat, 1}}),
            kOk);
  EXPECT_TRUE(fs::exists(report + ".tsm"));
  EXPECT_FALSE(fs::exists(report + ".tsr"));
  EXPECT_EQ(s_tsa->requests().size(), before + 1) << "the Default TSA, not Telesec PKS";
}

}  // namespace
