// qem4TSP and qem4TSPup bound by the module binder from private copies of the staged modules,
// against the loopback TSA (testing/tsa_server.h) over both transports: tokens checked by
// `openssl ts -verify`, requests read back by `openssl ts -query -text`, the entry checks, the
// TSA's failures, time-outs and stops, Basic authentication and dialog 1000 behind a proxy.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/net/internet.h"
#include "platform/net/proxy_helper.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/http_proxy_server.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"
#include "modules/timestamp/tests/tsp_test_env.h"

namespace {

using namespace tsp_test;
using qem::testing::RunCommand;
using qem::testing::TsaServer;
using Clock = std::chrono::steady_clock;

// Two ways to ask for a stamp: 0x2011 takes the data itself, as bytes or as a file path, and the
// module hashes it; 0x2012 takes a finished digest as its input.
constexpr LONG kTimestampFile = 0x2011;
constexpr LONG kGetTsp = 0x2012;
// Item ids for SetData. Their top bit is set, so they go into a VT_I4 through static_cast<LONG>.
// kInput carries bytes, kFile a path as text, kTimeout whole seconds.
constexpr DWORD kUrl = 0x80000080u, kInput = 0x800010C0u, kFile = 0x80001030u,
                kTimeout = 0x80000400u;

// Goes into gtest's parameter names, where letters, digits and underscores are allowed, and into
// installation names, so that the two transports of one test get separate names.
std::string Transport(bool inet) { return inet ? "wininet" : "sockets"; }

// The parameter picks the road: true sets the transport option to kOverInet, false sets it to 0.
// gtest builds a new fixture for each test, so m_tsa starts with no recorded requests and in its
// default mode.
class TspClientTest : public ::testing::TestWithParam<bool> {
 protected:
  // TspProxyTest in the same binary sets a user proxy; these tests expect the module to reach the
  // loopback TSA directly.
  void SetUp() override { SetUserProxy(""); }
  // An installation whose section for the TSA asks SHA-256 and policy 2.999.2.2.
  std::unique_ptr<Installation> Install(const std::string& name, const std::string& module,
                                        const std::string& extraKeys = "") {
    // The section is named by the TSA's URL, so the text can be put together only once m_tsa runs.
    // extraKeys comes last and therefore lands in the same section.
    const std::string ini = "[" + m_tsa.url() +
                            "]\nDigestAlgorithm=sha256\nTSAPolicy=2.999.2.2\n" + extraKeys;
    // Both transports write the option out, 0 for sockets included, so that no run leans on the
    // module's default.
    auto inst = std::make_unique<Installation>(
        name + "_" + Transport(GetParam()), std::vector<std::string>{module}, ini,
        std::vector<std::pair<DWORD, DWORD>>{{kTransportOption, GetParam() ? kOverInet : 0u}});
    // The ini and the options are in place before the module is bound. The returned object owns
    // the bound module, so a test must hold on to it until its last job is done.
    inst->Bind(module);
    return inst;
  }
  JobRun Stamp(CqemModule& module, const std::string& data, LONG timeout = -1) {
    // A negative timeout leaves the item out, so the module's own default applies; 0 or more is
    // sent as a VT_I4.
    std::vector<Item> items = {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray(data)}};
    if (timeout >= 0) items.emplace_back(kTimeout, I4(timeout));
    return RunJob(module, kTimestampFile, std::move(items));
  }
  TsaServer m_tsa;
};

TEST_P(TspClientTest, TheTokenOfAFileVerifiesAndTheRequestCarriesTheSettings) {
  auto inst = Install("token", "qem4TSP.so");
  // The module gets the path and hashes the file itself. openssl later hashes the same file, so
  // the two agree whatever the encoding of the text in it.
  const fs::path data = inst->Root() / "report.txt";
  qem::testing::WriteWholeFile(data, "Bericht über die Prüfung\n");
  const JobRun run = RunJob(inst->module, kTimestampFile,
                            {{kUrl, Text(m_tsa.url())}, {kFile, Text(data.string())}});
  // The results are signed LONGs while the QEM codes are compared as DWORDs; without the cast an
  // error code with its top bit set would be compared as a negative number.
  ASSERT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(run.tokenStatus), QEM_S_OK);
  EXPECT_EQ(run.httpStatus, 200);
  const fs::path token = inst->Root() / "token.der";
  qem::testing::WriteWholeFile(token, run.token);
  // -token_in tells openssl that the input is a bare token and not a whole time-stamp response.
  // The root is the trust anchor; the intermediate is offered merely as a link for building the
  // chain.
  const auto verified = RunCommand(
      {"openssl", "ts", "-verify", "-data", data.string(), "-in", token.string(), "-token_in",
       "-CAfile", qem::testing::PkiFile(qem::testing::kRootRsaCert), "-untrusted",
       qem::testing::PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;

  // An assertion and not an expectation, because requests()[0] below must not be read from an
  // empty list.
  ASSERT_EQ(m_tsa.requests().size(), 1u);
  const fs::path query = inst->Root() / "request.tsq";
  qem::testing::WriteWholeFile(query, m_tsa.requests()[0].body);
  const auto text = RunCommand({"openssl", "ts", "-query", "-in", query.string(), "-text"});
  // The first two lines come from the ini section, which shows that it was found by the URL. The
  // nonce differs from request to request, so its prefix is all that can be compared.
  for (const char* line : {"Hash Algorithm: sha256", "Policy OID: 2.999.2.2", "Nonce: 0x",
                           "Certificate required: yes"})
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
  EXPECT_EQ(m_tsa.requests()[0].contentType, "application/timestamp-query");
}

TEST_P(TspClientTest, AnswersWithoutAUsableToken) {
  // Two expected results, because the transports report an HTTP error differently: sockets give a
  // general exception code, wininet gives 0xE2000000 with the HTTP status in the low bits, so 500
  // becomes 0xE20001F4.
  struct Case {
    const char* name;
    TsaServer::Mode mode;
    DWORD socketResult;
    DWORD inetResult;
  };
  // Where 0 is expected, the HTTP exchange went through but brought no token to keep. DoJob then
  // answers 0, in contrast to the 1 of the bare token below, and reading the token fails with its
  // own code.
  const Case cases[] = {
      {"500", TsaServer::Mode::Status500, QEM_E_EXCEPTION, 0xE2000000u | 500},
      {"rejection", TsaServer::Mode::Rejection, 0, 0},
      {"garbage", TsaServer::Mode::Garbage, 0, 0},
      {"wrong nonce", TsaServer::Mode::WrongNonce, 0, 0},
      {"wrong imprint", TsaServer::Mode::WrongImprint, 0, 0},
      {"2 MiB", TsaServer::Mode::Oversized, 0, 0},
      {"200 without a body", TsaServer::Mode::Empty, 0, 0},
  };
  // All modes run on one bound module, one after the other, so a failed answer must not spoil the
  // jobs that follow it.
  auto inst = Install("failures", "qem4TSP.so");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_tsa.set_mode(c.mode);
    const JobRun run = Stamp(inst->module, "Daten");
    EXPECT_EQ(static_cast<DWORD>(run.doJob), GetParam() ? c.inetResult : c.socketResult);
    // The same on both transports and in every row: whatever DoJob answered, the token item cannot
    // be read afterwards.
    EXPECT_EQ(static_cast<DWORD>(run.tokenStatus), QEM_E_INVALID_PARAMETER);
    EXPECT_TRUE(run.token.empty());
  }
  // A bare token is kept as the TSA sent it.
  m_tsa.set_mode(TsaServer::Mode::Token);
  // The success comes after seven failures on the same module.
  const JobRun bare = Stamp(inst->module, "Daten");
  EXPECT_EQ(bare.doJob, 1);
  EXPECT_FALSE(bare.token.empty());
}

// The section asks SHA-256; a SHA-1 digest given as it is gets a SHA-1 request and a stamp
// over that digest; a digest of no algorithm's length sends nothing.
TEST_P(TspClientTest, ADigestIsStampedWithTheAlgorithmOfItsLength) {
  auto inst = Install("digest", "qem4TSP.so");
  // 20 bytes is the length of a SHA-1 digest. The section's sha256 would need 32, so the algorithm
  // found in the request shows which of the two decided.
  const std::string digest(20, '\x3C');
  const JobRun run =
      RunJob(inst->module, kGetTsp, {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray(digest)}});
  ASSERT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  const fs::path token = inst->Root() / "token.der";
  qem::testing::WriteWholeFile(token, run.token);
  std::string hex;
  // openssl's -digest wants hex, two digits a byte: 0x3C gives "3c". The loop variable is
  // unsigned, since a negative char shifted right would index in front of the digit table.
  for (const unsigned char b : digest)
    hex += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
  // -digest takes the place of -data here: the digest was made up, so there is no file that
  // openssl could hash.
  const auto verified =
      RunCommand({"openssl", "ts", "-verify", "-digest", hex, "-in", token.string(), "-token_in",
                  "-CAfile", qem::testing::PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                  qem::testing::PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;
  ASSERT_EQ(m_tsa.requests().size(), 1u);
  const fs::path query = inst->Root() / "request.tsq";
  qem::testing::WriteWholeFile(query, m_tsa.requests()[0].body);
  const auto text = RunCommand({"openssl", "ts", "-query", "-in", query.string(), "-text"});
  // "sha1" is not a beginning of "sha256", so a request with the section's algorithm cannot pass
  // this search.
  EXPECT_NE(text.output.find("Hash Algorithm: sha1"), std::string::npos) << text.output;

  // 33 bytes is one more than SHA-256's 32. The count below stays at 1, the request of the first
  // job, which shows that the length is checked before anything is sent.
  const JobRun odd =
      RunJob(inst->module, kGetTsp,
             {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray(std::string(33, '\1'))}});
  EXPECT_EQ(static_cast<DWORD>(odd.doJob), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(m_tsa.requests().size(), 1u) << "nothing sent";
}

TEST_P(TspClientTest, SchemesEachTransportTakes) {
  auto inst = Install("schemes", "qem4TSP.so");
  // The digest has a valid length, so the scheme is what remains to be refused. The code is the
  // one for a bad parameter, not a connection error.
  const JobRun ftp = RunJob(inst->module, kGetTsp,
                            {{kUrl, Text("ftp://127.0.0.1/tsa")}, {kInput, ByteArray(std::string(20, '\1'))}});
  EXPECT_EQ(static_cast<DWORD>(ftp.doJob), QEM_E_INVALID_PARAMETER);
  // https: the internet library's TLS road whatever the transport (nobody listens).
  const JobRun https = RunJob(inst->module, kGetTsp,
                              {{kUrl, Text("https://127.0.0.1:1/tsa")}, {kInput, ByteArray(std::string(20, '\1'))}});
  // The low bits that hold an HTTP status elsewhere are zero here: no answer ever came, so there
  // is no status to report.
  EXPECT_EQ(static_cast<DWORD>(https.doJob), 0xE2000000u);
  EXPECT_TRUE(m_tsa.requests().empty());
}

TEST_P(TspClientTest, ASilentTsaEndsAtTheTimeOut) {
  auto inst = Install("silent", "qem4TSP.so");
  m_tsa.set_mode(TsaServer::Mode::Silent);
  const auto start = Clock::now();
  // The TSA takes the request and does not answer, so the 3 second time-out is what has to end the
  // job.
  const JobRun run = Stamp(inst->module, "Daten", 3);
  const auto took = Clock::now() - start;
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(run.doJob)));
  // The upper bound allows a second of overhead. The lower one shows that the job really waited
  // instead of failing at once, with 100 ms to spare for timer differences.
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_GE(took, std::chrono::milliseconds(2900));
}

TEST_P(TspClientTest, AnAnswerOnAConnectionKeptOpenEndsAtItsLength) {
  auto inst = Install("keepopen", "qem4TSP.so");
  m_tsa.set_mode(TsaServer::Mode::KeepOpen);
  // Reading to the end of the connection would hold the job until its time-out and fail it.
  const JobRun run = Stamp(inst->module, "Daten", 20);
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(run.tokenStatus), QEM_S_OK);
  EXPECT_FALSE(run.token.empty());
}

// An authority over TLS, on either transport setting: its certificate checked against the
// installation's anchors.
TEST_P(TspClientTest, AnHttpsAuthorityIsReachedOverTlsAndAnUntrustedOneIsRefused) {
  namespace pki = qem::testing;
  // Named by transport and emptied first, so that certificates and tokens of an earlier run cannot
  // be picked up.
  const fs::path work = pki::TestTempDir() / ("https_peer_" + Transport(GetParam()));
  fs::remove_all(work);
  fs::create_directories(work);
  // Both servers below use this key, the trusted one and the unknown one, so what sets them apart
  // is the certificate they present.
  const std::string key = pki::PkiFile(pki::kTlsLocalhostKey);
  // The server's own certificate has to come first and its issuer after it, the order in which a
  // TLS server sends its chain. The client holds just the root and needs the intermediate from the
  // server.
  pki::WriteWholeFile(work / "chain.pem", pki::ReadWholeFile(pki::PkiFile(pki::kTlsLocalhostCert)) +
                                              pki::ReadWholeFile(pki::PkiFile(pki::kIntermediateCert)));
  ASSERT_EQ(RunCommand({"openssl", "req", "-x509", "-key", key, "-subj", "/CN=Unknown TSA",
                        "-addext", "subjectAltName=IP:127.0.0.1", "-days", "30", "-out",
                        (work / "selfsigned.pem").string()})
                .exitCode,
            0);
  // The anchor has to be in place before the first job. The self-signed certificate is left out of
  // this folder on purpose, as the second half of the test depends on that.
  const fs::path anchors = platform::TrustAnchorDir();
  fs::create_directories(anchors);
  fs::copy_file(pki::PkiFile(pki::kRootRsaCert), anchors / "root.pem",
                fs::copy_options::overwrite_existing);
  // An ASSERT leaves the test function early; the destructor still runs then, so the anchors do
  // not stay behind for later tests. It removes the whole folder, not just root.pem.
  struct Removal {
    fs::path folder;
    ~Removal() { fs::remove_all(folder); }
  } removal{anchors};

  TsaServer::Tls trusted;
  trusted.certificate = (work / "chain.pem").string();
  trusted.key = key;
  // m_tsa was started without TLS settings, so this test brings its own server.
  TsaServer tsa(trusted);
  Installation inst("https_" + Transport(GetParam()), {"qem4TSP.so"},
                    "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\n",
                    {{kTransportOption, GetParam() ? kOverInet : 0u}});
  inst.Bind("qem4TSP.so");
  const std::string data = "Angebot Los 7\n";
  const JobRun run = RunJob(inst.module, kTimestampFile, {{kUrl, Text(tsa.url())}, {kInput, ByteArray(data)}});
  ASSERT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  pki::WriteWholeFile(work / "data.txt", data);
  pki::WriteWholeFile(work / "token.der", run.token);
  // TLS must not change the token: it is checked against the same root and intermediate as one
  // fetched over plain HTTP.
  const auto verified = RunCommand(
      {"openssl", "ts", "-verify", "-data", (work / "data.txt").string(), "-in",
       (work / "token.der").string(), "-token_in", "-CAfile", pki::PkiFile(pki::kRootRsaCert),
       "-untrusted", pki::PkiFile(pki::kIntermediateCert)});
  EXPECT_NE(verified.output.find("Verification: OK"), std::string::npos) << verified.output;

  TsaServer::Tls unknown;
  unknown.certificate = (work / "selfsigned.pem").string();
  unknown.key = key;
  TsaServer untrusted(unknown);
  // The same module that has just succeeded, so a trust decision made for the first server must
  // not carry over to the second.
  const JobRun refused = RunJob(inst.module, kTimestampFile,
                                {{kUrl, Text(untrusted.url())}, {kInput, ByteArray(data)}});
  // One code for both parameters, since https takes the internet library's road on either setting.
  EXPECT_EQ(static_cast<DWORD>(refused.doJob), CqemWin32Status(ERROR_INTERNET_INVALID_CA));
  EXPECT_TRUE(untrusted.requests().empty()) << "nothing is sent to an untrusted server";
}

TEST_P(TspClientTest, AStopFromAnotherThreadEndsTheJob) {
  auto inst = Install("stop", "qem4TSP.so");
  // A silent TSA keeps DoJob waiting, so that there is a running job to stop.
  m_tsa.set_mode(TsaServer::Mode::Silent);
  CqemModule& module = inst->module;
  LONG job = 0, status = 0;
  // The job is driven by hand instead of through RunJob, because the other thread needs the handle
  // while DoJob is still running.
  ASSERT_EQ(module.SetJob(I4(kTimestampFile), 0, &job, &status), QEM_S_OK);
  VARIANT url = Text(m_tsa.url()), input = ByteArray("Daten");
  module.SetData(job, I4(static_cast<LONG>(kUrl)), url, 0, &status);
  module.SetData(job, I4(static_cast<LONG>(kInput)), input, 0, &status);
  VariantClear(&url);
  VariantClear(&input);
  // Written by the stopper and read after join(), which orders the two accesses; no lock is needed
  // as long as the read stays behind the join.
  Clock::time_point stopped;
  // Half a second gives DoJob time to send its request and start waiting. Setting item 1 on the
  // handle is the stop, and that SetData has to get through while DoJob is still busy on the same
  // job.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stopped = Clock::now();
    LONG r = 0;
    EXPECT_EQ(module.SetData(job, I4(1), I4(0), 0, &r), QEM_S_OK);
  });
  VARIANT none;
  VariantInit(&none);
  LONG result = 0;
  module.DoJob(job, none, 0, &result);
  // Taken before the join, so that waiting for the thread does not count towards the second that
  // the job may take to end.
  const auto ended = Clock::now();
  stopper.join();
  EXPECT_LT(ended - stopped, std::chrono::seconds(1));
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(result)));
  // After DoJob, item 2 must read as a VT_BOOL with VARIANT_TRUE, for a stopped job too. The
  // handle is still open, since CloseJob comes after this.
  VARIANT done;
  VariantInit(&done);
  module.GetData(job, I4(2), 0, &done, &status);
  EXPECT_EQ(done.vt, VT_BOOL);
  EXPECT_EQ(done.boolVal, VARIANT_TRUE);
  module.CloseJob(job, 0, &status);
}

TEST_P(TspClientTest, BasicAuthenticationFromTheTsasSection) {
  struct Case {
    const char* name;
    const char* keys;
    const char* header;
  };
  // Basic authentication encodes user, colon and password. With no Password key the header is
  // still sent, with an empty password; with no Username key there is no header, and the server
  // records an empty string.
  const Case cases[] = {
      {"user and password", "Username=anna\nPassword=geheim\n", "Basic YW5uYTpnZWhlaW0="},
      {"user alone", "Username=anna\n", "Basic YW5uYTo="},
      {"neither", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new TSA per row starts with an empty request list and has its own URL for the section
    // name.
    TsaServer tsa;
    const std::string ini = "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\n" + c.keys;
    // The loop runs over references, so &c - cases is the row's index: the names end in _0, _1 and
    // _2 and the installations stay apart. With a copy in c the subtraction would be meaningless.
    Installation inst(std::string("basic_") + Transport(GetParam()) + "_" +
                          std::to_string(&c - cases),
                      {"qem4TSPup.so"}, ini,
                      {{kTransportOption, GetParam() ? kOverInet : 0u}});
    inst.Bind("qem4TSPup.so");
    const JobRun run = RunJob(inst.module, kGetTsp,
                              {{kUrl, Text(tsa.url())}, {kInput, ByteArray(std::string(32, '\7'))}});
    EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
    ASSERT_EQ(tsa.requests().size(), 1u);
    EXPECT_EQ(tsa.requests()[0].authorization, c.header);
  }
  // A password in a file that others may read is used; one log line names the file, never
  // the password.
  {
    TsaServer tsa;
    Installation inst(std::string("basic_log_") + Transport(GetParam()), {"qem4TSPup.so"},
                      "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\nUsername=anna\nPassword=geheim\n",
                      {{kTransportOption, GetParam() ? kOverInet : 0u}});
    // The read right for others is added after the installation has written the file and before
    // the module is bound and reads it.
    fs::permissions(inst.Root() / "qem4TSP0.ini", fs::perms::others_read, fs::perm_options::add);
    const fs::path log = inst.Root() / "module.log";
    // The variable has to be set before Bind and the job, and is removed right after the job so
    // that later tests do not log into this folder.
    setenv("QEM_MODULE_LOG", log.c_str(), 1);
    inst.Bind("qem4TSPup.so");
    const JobRun run = RunJob(inst.module, kGetTsp,
                              {{kUrl, Text(tsa.url())}, {kInput, ByteArray(std::string(32, '\7'))}});
    unsetenv("QEM_MODULE_LOG");
    EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
    const std::string lines = qem::testing::ReadWholeFile(log);
    EXPECT_NE(lines.find((inst.Root() / "qem4TSP0.ini").string()), std::string::npos) << lines;
    EXPECT_EQ(lines.find("geheim"), std::string::npos) << lines;
    // The encoded credentials must stay out of the log as well. The padding sign is left off the
    // search text, so that a form without padding would be found too.
    EXPECT_EQ(lines.find("YW5uYTpnZWhlaW0"), std::string::npos) << lines;
  }
  // A wrong password: the TSA's 401 stands.
  TsaServer guarded;
  // The server accepts another password than the one in the ini below, so the header is sent and
  // refused.
  guarded.require_basic("anna", "richtig");
  Installation inst(std::string("basic_wrong_") + Transport(GetParam()), {"qem4TSPup.so"},
                    "[" + guarded.url() + "]\nDigestAlgorithm=SHA256\nUsername=anna\nPassword=falsch\n",
                    {{kTransportOption, GetParam() ? kOverInet : 0u}});
  inst.Bind("qem4TSPup.so");
  const JobRun run = RunJob(inst.module, kGetTsp,
                            {{kUrl, Text(guarded.url())}, {kInput, ByteArray(std::string(32, '\7'))}});
  // wininet gives 0xE2000000 with 401 in the low bits, 0xE2000191; sockets give the general
  // exception code. The HTTP status item says 401 on both, so a caller can still tell the reason
  // on sockets.
  EXPECT_EQ(static_cast<DWORD>(run.doJob), GetParam() ? (0xE2000000u | 401) : QEM_E_EXCEPTION);
  EXPECT_EQ(run.httpStatus, 401);
}

// Bool() yields false and true, so each test runs twice, with names ending in /sockets and
// /wininet.
INSTANTIATE_TEST_SUITE_P(Transports, TspClientTest, ::testing::Bool(),
                         [](const auto& info) { return Transport(info.param); });

// ---- entry checks of the frame

TEST(TspClientFrame, EntryChecks) {
  // Both modules lie in one installation, but inst binds just the first; the second is loaded by
  // hand below and must be unloaded by hand at the end. No TSA is started, as no row gets as far
  // as sending.
  Installation inst("frame", {"qem4TSP.so", "qem4TSPup.so"}, "");
  inst.Bind("qem4TSP.so");
  CqemModule& m = inst.module;
  CqemModule up;
  ASSERT_EQ(up.Load((inst.Root() / "qem4TSPup.so").string().c_str()), QEM_S_OK);
  // Three jobs for different purposes: job takes the item rows, urlOnly holds a URL and no input
  // for the DoJob rows, and upJob belongs to the second module and must be used with that one
  // alone.
  LONG job = 0, upJob = 0, urlOnly = 0, status = 0;
  ASSERT_EQ(m.SetJob(I4(kTimestampFile), 0, &job, &status), QEM_S_OK);
  ASSERT_EQ(m.SetJob(I4(kTimestampFile), 0, &urlOnly, &status), QEM_S_OK);
  ASSERT_EQ(up.SetJob(I4(kTimestampFile), 0, &upJob, &status), QEM_S_OK);
  VARIANT url = Text("http://127.0.0.1:1/x");
  ASSERT_EQ(m.SetData(urlOnly, I4(static_cast<LONG>(kUrl)), url, 0, &status), QEM_S_OK);
  VARIANT none;
  VariantInit(&none);

  struct Case {
    const char* name;
    std::function<DWORD(LONG*)> call;  // the export's return; its plResult goes to the pointer
    DWORD expected;
    std::string text = {};  // a BSTR answer to compare, when given
  };
  // The getData rows write their answer here through a reference, and the loop below compares and
  // clears it. It must therefore outlive the table.
  VARIANT out;
  VariantInit(&out);
  const auto setJob = [&](VARIANT type, LONG reserved) {
    return [&m, type, reserved](LONG* r) {
      LONG handle = 0;
      return m.SetJob(type, reserved, &handle, r);
    };
  };
  // The lambda holds a plain copy of the VARIANT, including its BSTR pointer, and frees it after
  // the call. A row may therefore run once and no more; it is mutable because VariantClear changes
  // the captured copy.
  const auto setData = [&](CqemModule& module, LONG handle, DWORD id, VARIANT value, LONG flags) {
    return [&module, handle, id, value, flags](LONG* r) mutable {
      const DWORD rc = module.SetData(handle, I4(static_cast<LONG>(id)), value, flags, r);
      VariantClear(&value);
      return rc;
    };
  };
  const auto getData = [&](LONG handle, DWORD id) {
    return [&m, &out, handle, id](LONG* r) {
      return m.GetData(handle, I4(static_cast<LONG>(id)), 0, &out, r);
    };
  };
  // The rows share job and run in order. The token row needs a job that has not run, so DoJob is
  // called on urlOnly instead. Items that are unknown or badly encoded for one module can still be
  // accepted, hence the QEM_S_OK rows. The backslash in "?\?!" keeps the compiler from reading a
  // trigraph.
  const std::vector<Case> cases = {
      {"initialize, cbSize 24", [&](LONG*) { tagSqemModuleInfo i{24, 0, 0, 0, 0}; return m.initialize(&i); },
       QEM_E_INVALID_PARAMETER},
      {"initialize, cbSize 20, no language module",
       [&](LONG*) { tagSqemModuleInfo i{20, 0, 0, 0, 0}; return m.initialize(&i); }, QEM_S_OK},
      {"SetJob VT_I2 0x2011", setJob(I4(kTimestampFile, VT_I2), 0), QEM_E_INVALID_PARAMETER},
      {"SetJob VT_I4 0x2013", setJob(I4(0x2013), 0), QEM_E_INVALID_PARAMETER},
      {"SetJob lReserved 1", setJob(I4(kTimestampFile), 1), QEM_E_INVALID_PARAMETER},
      {"SetJob VT_I4 0x2012", setJob(I4(kGetTsp), 0), QEM_S_OK},
      {"SetData lFlags 0x40000000", setData(m, job, kUrl, Text("http://x"), 0x40000000),
       QEM_E_INVALID_PARAMETER},
      {"SetData on handle 0", setData(m, 0, kUrl, Text("http://x"), 0), QEM_E_INVALID_PARAMETER},
      {"SetData a number for the URL", setData(m, job, kUrl, I4(5), 0), QEM_E_INVALID_PARAMETER},
      {"SetData 0x80001310 is ignored", setData(m, job, 0x80001310u, Text("c"), 0), QEM_S_OK},
      {"SetData Base64 in lines", setData(m, job, kInput, Text("RGF0\r\nZW4="), 0), QEM_S_OK},
      {"qem4TSPup SetData 0x800000C0 not Base64", setData(up, upJob, 0x800000C0u, Text("?\?!"), 0),
       QEM_S_OK},
      {"GetData module name on handle 0", getData(0, 0xC0000002u), QEM_E_INVALID_PARAMETER},
      {"GetData module name", getData(job, 0xC0000002u), QEM_S_OK, "qem4TSP.dll"},
      {"GetData the token before DoJob", getData(job, 0x80000130u), QEM_E_INVALID_PARAMETER},
      {"GetData an unknown id", getData(job, 0x80000010u), QEM_E_INVALID_PARAMETER},
      {"DoJob with a URL alone", [&](LONG* r) { return m.DoJob(urlOnly, none, 0, r); },
       QEM_E_INVALID_PARAMETER},
      {"DoJob without plResult", [&](LONG*) { return m.DoJob(urlOnly, none, 0, nullptr); },
       QEM_E_INVALID_PARAMETER},
      {"CloseJob of handle 0", [&](LONG* r) { return m.CloseJob(0, 0, r); }, QEM_S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker that no export returns as a status. If it is still there the export did not write
    // plResult, as in the rows that pass none; if it was overwritten, the value must equal the
    // return code.
    LONG stored = 0x12345;
    const DWORD rc = c.call(&stored);
    EXPECT_EQ(rc, c.expected);
    if (stored != 0x12345) {
      EXPECT_EQ(static_cast<DWORD>(stored), c.expected);
    }
    if (!c.text.empty()) {
      EXPECT_EQ(TextOf(out), c.text);
    }
    // Frees a BSTR answer before the next row writes to out, and leaves it VT_EMPTY, so one row's
    // text cannot pass for another's.
    VariantClear(&out);
  }
  VariantClear(&url);
  // Each job is closed on the module that made it, and upJob before Unload takes its module away.
  m.CloseJob(urlOnly, 0, &status);
  m.CloseJob(job, 0, &status);
  up.CloseJob(upJob, 0, &status);
  up.Unload();
}

// ---- dialog 1000 behind a proxy that wants credentials

class TspProxyTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Qt widgets need a QApplication, so it has to exist before a job can open the dialog.
    TestApplication();
    // The proxy is started first because its address is known only then; SetUserProxy passes that
    // on to the jobs. It forwards requests that carry these credentials and challenges the others
    // with 407.
    m_proxy = std::make_unique<qem::testing::HttpProxyServer>(
        qem::testing::HttpProxyOptions{qem::testing::HttpProxyOptions::Mode::Forward, "proxyuser",
                                       "proxysecret"});
    SetUserProxy(m_proxy->address());
  }
  void TearDown() override {
    // User proxy and dialog script outlive the fixture, so both are reset here; otherwise later
    // tests would be sent to a proxy that is gone.
    SetUserProxy("");
    platform::ui::DialogScript::Deactivate();
  }
  std::unique_ptr<qem::testing::HttpProxyServer> m_proxy;
  TsaServer m_tsa;
};

TEST_P(TspProxyTest, A407OpensTheDialogOnceAndItsCredentialsServeTheNextJob) {
  Installation inst("proxy_" + Transport(GetParam()), {"qem4TSP.so"},
                    "[" + m_tsa.url() + "]\nDigestAlgorithm=SHA256\n",
                    {{kTransportOption, GetParam() ? kOverInet : 0u}});
  inst.Bind("qem4TSP.so");
  platform::ui::DialogStep step;
  step.match = "Proxy-Authentifikation";
  // The entries are keyed by control: 1020 takes the user and 1022 the password, here the pair
  // that the proxy accepts.
  step.entries = {{"1020", "proxyuser"}, {"1022", "proxysecret"}};
  // The script has exactly one step. A second dialog would find none left and be recorded as a
  // failure, which the check after the second job looks for.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({step}));
  const auto job = [&] {
    return RunJob(inst.module, kGetTsp,
                  {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray(std::string(32, '\1'))}});
  };
  EXPECT_EQ(static_cast<DWORD>(job().doJob), QEM_S_OK);
  // No step left means that the first job did open the dialog; without this check a proxy that was
  // bypassed would look like a success.
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(static_cast<DWORD>(job().doJob), QEM_S_OK) << "the held credentials";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty()) << "no second dialog";
  // A lower bound, because the number of challenges may differ between the transports.
  EXPECT_GE(m_proxy->challenge_count(), 1);
}

TEST_P(TspProxyTest, AWrongPasswordAnswersTheProxyAuthenticationCode) {
  Installation inst("proxywrong_" + Transport(GetParam()), {"qem4TSP.so"},
                    "[" + m_tsa.url() + "]\nDigestAlgorithm=SHA256\n",
                    {{kTransportOption, GetParam() ? kOverInet : 0u}});
  inst.Bind("qem4TSP.so");
  platform::ui::DialogStep step;
  step.match = "Proxy-Authentifikation";
  // The user is right and the password is not, so each attempt is challenged again.
  step.entries = {{"1020", "proxyuser"}, {"1022", "falsch"}};
  // As often as either road asks.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript(std::vector(8, step)));
  const JobRun run = RunJob(inst.module, kGetTsp,
                            {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray(std::string(32, '\1'))}});
  // 407 in the low bits gives 0xE2000197, on both transports this time, unlike a server's 401,
  // which sockets report as a general exception.
  EXPECT_EQ(static_cast<DWORD>(run.doJob), 0xE2000000u | 407);
  // One challenge for the request without credentials and at least one more for the wrong ones:
  // the dialog's answer was really tried.
  EXPECT_GE(m_proxy->challenge_count(), 2);
  EXPECT_TRUE(m_tsa.requests().empty());
}

TEST_P(TspProxyTest, AServersOwn401NeverOpensTheDialog) {
  // SetUp has set the proxy; it is taken out again so that the 401 comes straight from the TSA and
  // no 407 can open the dialog.
  SetUserProxy("");
  m_tsa.require_basic("anna", "geheim");
  Installation inst("server401_" + Transport(GetParam()), {"qem4TSP.so"},
                    "[" + m_tsa.url() + "]\nDigestAlgorithm=SHA256\n",
                    {{kTransportOption, GetParam() ? kOverInet : 0u}});
  inst.Bind("qem4TSP.so");
  // An active script without steps: a dialog would be recorded as a failure instead of waiting for
  // a user.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript());
  const JobRun run = RunJob(inst.module, kGetTsp,
                            {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray(std::string(32, '\1'))}});
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(run.doJob)));
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty()) << "no dialog was shown";
}

// The user's proxy script on the internet library's road: fetched, run, and its proxy carries
// the request.
TEST(TspProxyScript, TheScriptsProxyCarriesTheTimeStamp) {
  TestApplication();
  // Registered before the job, which needs the helper to run the script, and taken back after it.
  ASSERT_EQ(platform::RegisterProxyHelperStandIn(), S_OK);
  qem::testing::HttpProxyServer proxy;
  TsaServer tsa;
  // Not parameterized, because the script belongs to the internet library's road; the option is
  // fixed to kOverInet.
  Installation inst("pac", {"qem4TSP.so"}, "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\n",
                    {{kTransportOption, kOverInet}});
  // The script ignores its arguments and names the same proxy for every URL, so the loopback
  // address of the TSA gets no exception.
  const fs::path script = inst.Root() / "proxy.pac";
  qem::testing::WriteWholeFile(
      script, "function FindProxyForURL(url, host) { return 'PROXY " + proxy.address() + "'; }");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string scriptUrl = "file://" + script.string();
  // The fixed proxy is switched off, which leaves the script as the one source of a proxy.
  const DWORD off = 0;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  // The size of a REG_SZ value includes the terminating null, hence the + 1.
  RegSetValueExA(key, "AutoConfigURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(scriptUrl.c_str()),
                 static_cast<DWORD>(scriptUrl.size() + 1));
  inst.Bind("qem4TSP.so");
  const JobRun run = RunJob(inst.module, kGetTsp,
                            {{kUrl, Text(tsa.url())}, {kInput, ByteArray(std::string(32, '\1'))}});
  // Taken back before the results are checked; a value left behind would point later jobs at this
  // test's script.
  RegDeleteValueA(key, "AutoConfigURL");
  RegCloseKey(key);
  platform::UnregisterProxyHelperStandIn();
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  // The proxy's count shows that the request did not go direct, and the TSA's count shows that it
  // was passed on.
  EXPECT_EQ(proxy.request_count(), 1) << "the script's proxy carried the request";
  EXPECT_EQ(tsa.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, TspProxyTest, ::testing::Bool(),
                         [](const auto& info) { return Transport(info.param); });

}  // namespace
