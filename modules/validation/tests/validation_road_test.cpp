// Kernel jobs 0x2021 and 0x2012 through the staged road (connector, job server, kernel host,
// kernel) with the staged fronts and back modules: the OCSP answer of `openssl ocsp` on
// loopback handed out only when good (openssl reads it back; revoked and unknown give the
// check's codes), over both transports, the issuer
// looked up when none is given; the time stamp of the loopback TSA for a digest, read by
// `openssl ts -reply -token_in`, and none for an answer over another digest.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "connector/tests/staged_road.h"
#include "core/base/byte_string.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::StagedRoad;
using qem::testing::TsaServer;

constexpr DWORD kRoadOk = 0x21000001u;
constexpr DWORD kGetTsp = 0x2012, kGetOcsp = 0x2021;
constexpr DWORD kCertificate = 0x80000010u, kIssuer = 0x80000040u, kResponse = 0x80000110u,
                kTimeStamp = 0x80000130u, kTimeout = 0x80000400u, kInput = 0x800010C0u;
constexpr DWORD kTransport = 0x00011010u;

std::string Base64(const std::string& bytes) {
  CqemString encoded;
  EXPECT_TRUE(CqemSucceeded(encoded.Base64Encode(qem::testing::Bytes(bytes))));
  return qem::testing::ToStd(encoded);
}
std::string Unbase64(const std::string& text) {
  CqemString decoded, source = qem::testing::Bytes(text);
  if (!CqemSucceeded(decoded.Base64Decode(source))) return {};
  return qem::testing::ToStd(decoded);
}
std::string PkiDer(std::string_view name) { return qem::testing::ReadWholeFile(PkiFile(name)); }

// One road per transport, each with its own user settings naming the loopback peers.
class ValidationRoad : public testing::TestWithParam<DWORD> {
 protected:
  static void SetUpTestSuite() {
    s_responder = std::make_unique<qem::testing::LoopbackServer>(qem::testing::StartOcspResponder());
    s_tsa = std::make_unique<TsaServer>();
  }
  static void TearDownTestSuite() {
    s_responder.reset();
    s_tsa.reset();
  }
  void SetUp() override {
    const fs::path run = qem::testing::TestTempDir() / ("validation_road_" + std::to_string(GetParam()));
    fs::remove_all(run);
    const fs::path user = run / "config" / "quillbox";
    fs::create_directories(user);
    // erika names a responder of her own that does not listen: the settings' one comes first.
    for (const auto& [file, text] :
         {std::pair<const char*, std::string>{"qem4OCSP0.ini",
              "[Default]\nURL=" + s_responder->url() + "\nFlags=;IgnoreCertResponderURL;\n"},
          {"qem4TSP0.ini", "[Default]\nURL=" + s_tsa->url() + "\n[" + s_tsa->url() +
                               "]\nDigestAlgorithm=SHA256\n"}}) {
      qem::testing::WriteWholeFile(user / file, text);
      fs::permissions(user / file, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace);
    }
    m_run = run;
    m_road = std::make_unique<StagedRoad>(std::getenv("QEM_STAGE_DIR"), run.string(),
                                          std::vector<std::pair<DWORD, DWORD>>{{kTransport, GetParam()}});
  }
  void TearDown() override {
    EXPECT_TRUE(m_road->Shutdown()) << "the road's servers did not end by themselves";
    m_road.reset();
  }
  // Job 0x2021 for the certificate (issuer ca1 unless none): the result and the answer.
  std::pair<DWORD, std::string> Ocsp(std::string_view der, bool withIssuer = true) {
    StagedRoad::Items items = {{kCertificate, Base64(PkiDer(der))}, {kTimeout, 10}};
    if (withIssuer) items.emplace_back(kIssuer, Base64(PkiDer(qem::testing::kIntermediateCertDer)));
    std::string answer;
    std::string raw;
    const DWORD result = m_road->Run(kGetOcsp, items, [&] { raw = m_road->Item(kResponse); });
    answer = Unbase64(raw);
    return {result, answer};
  }

  // Job 0x2012 for a SHA-256 digest: the token, and none for an answer over another digest.
  void TimeStampForADigest();

  static inline std::unique_ptr<qem::testing::LoopbackServer> s_responder;
  static inline std::unique_ptr<TsaServer> s_tsa;
  fs::path m_run;
  std::unique_ptr<StagedRoad> m_road;
};

TEST_P(ValidationRoad, OcspAnswersAndATimeStamp) {
  const auto [result, answer] = Ocsp(qem::testing::kSignerCertDer);
  ASSERT_EQ(result, kRoadOk);
  const fs::path file = m_run / "erika.ors";
  qem::testing::WriteWholeFile(file, answer);
  const auto read = RunCommand({"openssl", "ocsp", "-respin", file.string(), "-issuer",
                                PkiFile(qem::testing::kIntermediateCert), "-cert",
                                PkiFile(qem::testing::kSignerCert), "-VAfile",
                                PkiFile(qem::testing::kOcspCert), "-no_nonce"});
  EXPECT_NE(read.output.find("Response verify OK"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find(": good"), std::string::npos) << read.output;

  // Revoked and unknown are no good answers: the check's code, and no answer.
  for (const auto& [other, code] : {std::pair{qem::testing::kRevokedSignerCertDer, 0xE1002004u},
                                    std::pair{qem::testing::kCardCertDer, 0xA1002005u}}) {
    SCOPED_TRACE(other);
    const auto [refused, none] = Ocsp(other);
    EXPECT_EQ(refused, code);
    EXPECT_TRUE(none.empty());
  }

  // Without an issuer it is looked up; a self-signed root has none to ask about.
  EXPECT_EQ(Ocsp(qem::testing::kSignerCertDer, false).first, kRoadOk);
  EXPECT_EQ(Ocsp(qem::testing::kRootRsaCertDer, false).first, 0xE100FFF2u);
  EXPECT_EQ(m_road->Run(kGetOcsp, {}), QEM_E_INVALID_PARAMETER) << "no certificate";

  // One road per transport is dear: the time stamp rides on the first.
  if (GetParam() == 0) TimeStampForADigest();
}

void ValidationRoad::TimeStampForADigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  const std::string data = "Angebot Los 7\n";
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  const std::string hash(reinterpret_cast<char*>(digest), length);
  std::string token;
  ASSERT_EQ(m_road->Run(kGetTsp, {{kInput, Base64(hash)}},
                        [&] { token = Unbase64(m_road->Item(kTimeStamp)); }),
            kRoadOk);
  const fs::path file = m_run / "stamp.tst";
  qem::testing::WriteWholeFile(file, token);
  const auto text = RunCommand({"openssl", "ts", "-reply", "-in", file.string(), "-token_in", "-text"});
  EXPECT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("Hash Algorithm: sha256"), std::string::npos) << text.output;

  s_tsa->set_mode(TsaServer::Mode::WrongImprint);
  std::string none;
  EXPECT_EQ(m_road->Run(kGetTsp, {{kInput, Base64(hash)}}, [&] { none = m_road->Item(kTimeStamp); }),
            QEM_E_EXCEPTION);
  EXPECT_TRUE(none.empty()) << "nothing written";
  s_tsa->set_mode(TsaServer::Mode::Reply);
  EXPECT_EQ(m_road->Run(kGetTsp, {}), QEM_E_INVALID_PARAMETER) << "no digest";
}

INSTANTIATE_TEST_SUITE_P(Transports, ValidationRoad, testing::Values(0u, 1u),
                         [](const testing::TestParamInfo<DWORD>& info) {
                           return info.param ? std::string("InternetLibrary") : std::string("Sockets");
                         });

}  // namespace
