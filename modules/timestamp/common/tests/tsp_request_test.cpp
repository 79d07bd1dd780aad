// The TimeStampReq and the check of its answer, in this process: algorithm names, policy OIDs,
// the request's bytes with a fixed nonce, every request shape read by a strict DER reader, and answers of `openssl ts -reply` (testing/tsa_server.h)
// judged against the request's nonce and imprint.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "modules/timestamp/common/timestamp_ids.h"
#include "modules/timestamp/common/tsp_exchange.h"
#include "modules/timestamp/common/tsp_job.h"
#include "modules/timestamp/common/tsp_request_builder.h"
#include "modules/timestamp/common/tsp_response_check.h"
#include "testing/bytes.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/strict_der.h"
#include "testing/tsa_server.h"

namespace {

using qem::testing::Hex;
using qem::testing::TsaServer;

// Checks the time-stamp request from its parts up to a full exchange. The plain tests cover
// algorithm names, policy OIDs, exact request bytes and drawn nonces. The fixture then runs
// CallTSP against a loopback TSA with the nonce fixed, so the bytes it receives can be predicted,
// and passes the answers to CheckTimeStampAnswer with the imprint and nonce of the same exchange.
// The last tests cover digest lengths and settings for which nothing may be sent.
constexpr char kFixedNonce[] = "Quillbox Pro";

// The loop variable is unsigned so that bytes from 0x80 up do not turn into negative indices: 0xA5
// gives "a5".
std::string HexText(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

TEST(TspRequest, DigestAlgorithmNames) {
  struct Case {
    const char* name;
    DWORD id;
    std::size_t length;
  };
  // Upper and lower case are both accepted, but the spelling has to match: "SHA-256" with a hyphen
  // selects nothing. Id 0 with an empty prefix marks a name without an algorithm.
  const Case cases[] = {{"SHA1", 1212, 20},     {"sha256", 1216, 32}, {"Sha512", 1218, 64},
                        {"ripemd160", 1211, 20}, {"MD5", 1215, 16},   {"SHA-256", 0, 0},
                        {"", 0, 0},             {"SHA384", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CqemTspDigestAlgorithm a = SelectDigestAlgorithm(c.name);
    EXPECT_EQ(a.id, c.id);
    EXPECT_EQ(a.digestLength, c.length);
    if (c.id) {
      // The head announces exactly the digest that follows.
      EXPECT_EQ(static_cast<unsigned char>(a.prefix.back()), c.length);
      // Byte 1 is the length of the outer SEQUENCE, which counts everything after its two header
      // bytes. For SHA1 the prefix has 15 bytes, so 15 - 2 + 20 = 33, or 0x21.
      EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(a.prefix[1])),
                a.prefix.size() - 2 + c.length);
    } else {
      EXPECT_TRUE(a.prefix.empty());
    }
  }
}

TEST(TspRequest, PolicyOids) {
  struct Case {
    const char* text;
    bool ok;
    const char* der;
  };
  // The first two arcs share one number, 40 times the first plus the second: 1.2 gives 42 (0x2A),
  // and 2.999 gives 1079, which in base 128 is 88 37. 1.2.128 needs two bytes for its last arc.
  // 1.40 must be refused because it would give 80, the number of 2.0, and 3.1 because the first
  // arc ends at 2.
  const Case cases[] = {
      {"1.2.840.113549.1", true, "06 07 2A 86 48 86 F7 0D 01"},
      {"2.999.2.2", true, "06 04 88 37 02 02"},
      {"1.2.128", true, "06 03 2A 81 00"},
      {"1.2.0", true, "06 02 2A 00"},
      {"1", false, ""},
      {"1..2", false, ""},
      {"1.2.x", false, ""},
      {"3.1", false, ""},
      {"1.40", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string der;
    EXPECT_EQ(EncodeOid(c.text, der), c.ok);
    if (c.ok) {
      EXPECT_EQ(der, Hex(c.der));
    }
  }
}

TEST(TspRequest, BytesOfARequestForADigest) {
  const std::string digest(20, '\x11');
  const std::string imprint = SelectDigestAlgorithm("SHA1").prefix + digest;
  // The outer length 0x37 is 55: 3 bytes of version, 35 of imprint, 14 of nonce and 3 of certReq.
  const std::string expected = Hex("30 37 02 01 01 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14") +
                               digest + Hex("02 0C") + kFixedNonce + Hex("01 01 FF");
  EXPECT_EQ(BuildTimeStampReq(imprint, "", kFixedNonce), expected);

  // With a policy, reqPolicy sits between the imprint and the nonce.
  std::string policy;
  ASSERT_TRUE(EncodeOid("2.999.2.2", policy));
  const std::string withPolicy = BuildTimeStampReq(imprint, policy, kFixedNonce);
  // The six policy bytes raise the length from 55 to 61, or 0x3D.
  EXPECT_EQ(withPolicy.substr(0, 2), Hex("30 3D"));
  // Offset 40 is the end of the imprint: 2 bytes of outer header, 3 of version and 35 of imprint.
  EXPECT_EQ(withPolicy.substr(40, 6), policy);

  // A request of 128 bytes or more takes the long length form.
  const std::string big = SelectDigestAlgorithm("SHA1").prefix + std::string(115, '\x22');
  // The content is 3 + 130 + 14 + 3 = 150 bytes, or 0x96, so 81 announces one length byte. The 115
  // filler bytes are no real digest; only the outer header is compared here.
  EXPECT_EQ(BuildTimeStampReq(big, "", kFixedNonce).substr(0, 3), Hex("30 81 96"));
}

// Every request shape is DER as a strict reader of RFC 3161 takes it: each digest, with and
// without a policy, with drawn nonces.
TEST(TspRequest, RequestsAreStrictDer) {
  std::string policy;
  ASSERT_TRUE(EncodeOid("1.3.6.1.4.1.99999.7.1", policy));
  for (const char* name : {"SHA1", "SHA256", "SHA512", "RIPEMD160", "MD5"}) {
    const CqemTspDigestAlgorithm algorithm = SelectDigestAlgorithm(name);
    const std::string imprint = algorithm.prefix + std::string(algorithm.digestLength, '\x80');
    // The empty string stands for a request without reqPolicy; the other value is the OID already
    // encoded as DER.
    for (const std::string& reqPolicy : {std::string(), policy}) {
      SCOPED_TRACE(std::string(name) + (reqPolicy.empty() ? "" : " with a policy"));
      const std::string nonce = DrawNonce();
      ASSERT_FALSE(nonce.empty());
      // An empty refusal text means the strict reader accepted the request.
      EXPECT_EQ(qem::testing::StrictDerRefusal(qem::testing::DerKind::TimeStampRequest,
                                               BuildTimeStampReq(imprint, reqPolicy, nonce)),
                "");
    }
  }
}

TEST(TspRequest, DrawnNoncesArePositiveAndDiffer) {
  const std::string a = DrawNonce();
  const std::string b = DrawNonce();
  ASSERT_EQ(a.size(), kQemTspNonceLength);
  EXPECT_NE(a, b);
  // With the top bit set, the DER INTEGER would be negative.
  EXPECT_EQ(static_cast<unsigned char>(a[0]) & 0x80, 0);
  // A leading zero byte in front of a byte below 0x80 would not be the shortest INTEGER encoding,
  // which DER requires.
  EXPECT_NE(a[0], 0);
}

// CallTSP in this process with the nonce fixed: the TSA receives exactly the request above,
// and its reply passes the check.
class TspExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::TestTempDir() / "exchange/";
    std::filesystem::create_directories(m_folder);
    // The nonce source is set outside the fixture object, so TearDown has to clear it again; other
    // tests in this process rely on drawn nonces.
    SetNonceSourceForTest([] { return std::string(kFixedNonce); });
  }
  void TearDown() override { SetNonceSourceForTest({}); }

  // The ini file is rewritten on each call, so settings of an earlier run do not carry over, while
  // m_tsa goes on collecting requests within a test. The exchange is returned after a failure too,
  // which lets a test inspect its result.
  std::unique_ptr<CqemTspExchange> Run(const std::string& ini, DWORD job, const std::string& input) {
    qem::testing::WriteWholeFile(m_folder / "qem4TSP0.ini", ini);
    CqemTspCall call;
    call.jobId = job;
    call.url = m_tsa.url();
    call.inputData = qem::testing::Bytes(input);
    call.timeoutSeconds = 10;
    call.moduleFolder = m_folder.string();
    auto exchange = std::make_unique<CqemTspExchange>();
    CallTSP(call, *exchange);
    return exchange;
  }

  std::filesystem::path m_folder;
  TsaServer m_tsa;
};

TEST_F(TspExchangeTest, TheRequestOfADigestIsByteExactAndItsReplyPasses) {
  const std::string digest(20, '\x5A');
  // With an empty ini the algorithm is SHA1, and this job takes its input as a finished digest, so
  // the 20 bytes appear unchanged in the request.
  const auto run = Run("", QEMJOB_JOB_GETTSP, digest);
  const CqemTspExchange& exchange = *run;
  ASSERT_EQ(exchange.result, QEM_S_OK);
  ASSERT_EQ(m_tsa.requests().size(), 1u);
  EXPECT_EQ(m_tsa.requests()[0].body,
            Hex("30 37 02 01 01 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14") + digest +
                Hex("02 0C") + kFixedNonce + Hex("01 01 FF"));
  EXPECT_EQ(m_tsa.requests()[0].contentType, "application/timestamp-query");
  std::string token;
  EXPECT_EQ(CheckTimeStampAnswer(exchange.response, exchange.messageImprint, exchange.nonce, token),
            QEM_S_OK);
  EXPECT_FALSE(token.empty());
  EXPECT_NE(exchange.response, token) << "the token, not the TimeStampResp";
}

TEST_F(TspExchangeTest, AnswersJudgedAgainstTheRequest) {
  struct Case {
    const char* name;
    TsaServer::Mode mode;
    DWORD expected;
  };
  const Case cases[] = {
      {"reply", TsaServer::Mode::Reply, QEM_S_OK},
      {"bare token", TsaServer::Mode::Token, kQemTspBareToken},
      {"rejection", TsaServer::Mode::Rejection, kQemTspNoToken},
      {"garbage", TsaServer::Mode::Garbage, kQemTspNoToken},
      {"wrong nonce", TsaServer::Mode::WrongNonce, kQemTspNoToken},
      {"wrong imprint", TsaServer::Mode::WrongImprint, kQemTspNoToken},
  };
  const std::string ini = "[" + m_tsa.url() + "]\nDigestAlgorithm=sha256\nTSAPolicy=2.999.2.2\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_tsa.set_mode(c.mode);
    // Five bytes match no digest length, yet the exchange succeeds, because this job takes data to
    // be hashed rather than a digest.
    const auto run = Run(ini, QEMJOB_JOB_TIMESTAMPFILE, "Daten");
    const CqemTspExchange& exchange = *run;
    // The exchange reports success even for a rejection or garbage: it covers the transport, and
    // the content is judged by CheckTimeStampAnswer.
    ASSERT_EQ(exchange.result, QEM_S_OK);
    std::string token;
    EXPECT_EQ(CheckTimeStampAnswer(exchange.response, exchange.messageImprint, exchange.nonce, token),
              c.expected);
    // A token comes back in every case but the no-token result, so a refused answer leaves nothing
    // that could be taken for a stamp.
    EXPECT_EQ(token.empty(), c.expected == kQemTspNoToken);
    if (c.mode == TsaServer::Mode::Token) {
      EXPECT_EQ(token, exchange.response) << "kept as received";
    }
  }
}

// Job 0x2012 with digests of each length under each configured algorithm: the request names
// the algorithm of the digest's length (the configured one when it fits), it is strict DER,
// and the stamp verifies against the digest; a length of no algorithm is refused unsent.
TEST_F(TspExchangeTest, ADigestOfAnyLengthGetsAWellFormedRequestOrNone) {
  struct Configured {
    const char* keys;  // the TSA section's DigestAlgorithm line
    const char* name;  // the algorithm it selects
  };
  // A missing line and an unknown name such as SHA-3 both end up with SHA1.
  const Configured configured[] = {{"", "SHA1"},
                                   {"DigestAlgorithm=SHA256\n", "SHA256"},
                                   {"DigestAlgorithm=sha512\n", "SHA512"},
                                   {"DigestAlgorithm=RIPEMD160\n", "RIPEMD160"},
                                   {"DigestAlgorithm=MD5\n", "MD5"},
                                   {"DigestAlgorithm=SHA-3\n", "SHA1"}};
  const std::filesystem::path token = m_folder / "token.der";
  for (const Configured& c : configured) {
    const std::string ini = "[" + m_tsa.url() + "]\n" + c.keys;
    const CqemTspDigestAlgorithm chosen = SelectDigestAlgorithm(c.name);
    // 33 fits no algorithm and covers the refusal. The chosen algorithm's own length is added for
    // MD5, whose 16 bytes are not among the fixed values.
    for (const std::size_t length : {std::size_t{20}, std::size_t{32}, std::size_t{64},
                                     std::size_t{33}, chosen.digestLength}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes");
      const std::string digest(length, '\xA5');
      // The TSA keeps the requests of all rounds, so each round compares against the count before
      // its own run.
      const std::size_t sent = m_tsa.requests().size();
      const auto run = Run(ini, QEMJOB_JOB_GETTSP, digest);
      // The configured algorithm wins when the length fits it: 20 bytes under RIPEMD160 stay
      // RIPEMD160, while 32 bytes under SHA1 are sent as SHA256.
      const CqemTspDigestAlgorithm expected =
          length == chosen.digestLength ? chosen : DigestAlgorithmOfLength(length);
      if (expected.id == 0) {
        EXPECT_EQ(run->result, QEM_E_INVALID_PARAMETER);
        EXPECT_EQ(m_tsa.requests().size(), sent) << "nothing sent";
        continue;
      }
      ASSERT_EQ(run->result, QEM_S_OK);
      ASSERT_EQ(m_tsa.requests().size(), sent + 1);
      const std::string body = m_tsa.requests().back().body;
      EXPECT_EQ(qem::testing::StrictDerRefusal(qem::testing::DerKind::TimeStampRequest, body), "");
      EXPECT_EQ(run->messageImprint, expected.prefix + digest);
      // The loopback TSA takes the SHA family only.
      if (DigestAlgorithmOfLength(expected.digestLength).id != expected.id) continue;
      std::string stamp;
      ASSERT_EQ(CheckTimeStampAnswer(run->response, run->messageImprint, run->nonce, stamp),
                QEM_S_OK);
      qem::testing::WriteWholeFile(token, stamp);
      // OpenSSL gives an independent verdict on the stamp. It needs -token_in because the file
      // holds the bare token rather than a whole TimeStampResp, and the intermediate certificate
      // to build the chain up to the root.
      const auto verified = qem::testing::RunCommand(
          {"openssl", "ts", "-verify", "-digest", HexText(digest), "-in", token.string(),
           "-token_in", "-CAfile", qem::testing::PkiFile(qem::testing::kRootRsaCert), "-untrusted",
           qem::testing::PkiFile(qem::testing::kIntermediateCert)});
      EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;
    }
  }
}

TEST_F(TspExchangeTest, ABadPolicyOrAMissingDigestSendsNothing) {
  const std::string ini = "[" + m_tsa.url() + "]\nTSAPolicy=not.an.oid\n";
  // The digest has a valid length here, so the policy alone causes the refusal; the next run has
  // no policy and fails for its empty digest.
  EXPECT_EQ(Run(ini, QEMJOB_JOB_GETTSP, std::string(20, '\1'))->result, QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(Run("", QEMJOB_JOB_GETTSP, "")->result, QEM_E_INVALID_PARAMETER);
  // Checked after both runs, as the TSA's list would show a request from either.
  EXPECT_TRUE(m_tsa.requests().empty());
}

}  // namespace
