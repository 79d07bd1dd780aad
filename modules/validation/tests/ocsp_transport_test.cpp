// qem4OCSP from a private copy of the stage against `openssl ocsp` on loopback over both
// transports: good, revoked and unknown answers that openssl reads, the request's CertID as
// openssl builds it for SHA-1 and SHA-256, and the failures (no responder, an answer other than
// 200, garbage, 2 MiB, a silent responder within the time-out), the request read by a strict
// DER reader, the background job polled and
// its responder check (the revocation-list reminder only without a current list).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "modules/validation/tests/ocsp_test_env.h"
#include "testing/command.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/strict_der.h"
#include "testing/tsa_server.h"

namespace {

using namespace ocsp_test;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::TsaServer;

constexpr LONG kGetOcsp = 0x2021;
constexpr DWORD kNoResponder = 0xE100FFF3u;

std::string Der(std::string_view name) { return qem::testing::ReadWholeFile(PkiFile(name)); }

// What `openssl ocsp` reads from the answer about the certificate.
std::string OpensslStatus(const fs::path& folder, const std::string& response,
                          std::string_view certificate) {
  // Each call overwrites the same file, so one folder serves one call at a time. With -VAfile the
  // responder's certificate is trusted explicitly, and -no_nonce keeps openssl from expecting a
  // nonce in the stored answer. The exit code is not looked at; callers search the text.
  const fs::path file = folder / "answer.der";
  qem::testing::WriteWholeFile(file, response);
  const auto read = RunCommand({"openssl", "ocsp", "-respin", file.string(), "-issuer",
                                PkiFile(qem::testing::kIntermediateCert), "-cert",
                                PkiFile(certificate), "-VAfile", PkiFile(qem::testing::kOcspCert),
                                "-no_nonce"});
  return read.output;
}

// The CertID openssl builds for the certificate (the request without nonce: four SEQUENCE
// heads of two bytes each, then the CertID).
std::string OpensslCertId(const fs::path& folder, std::string_view certificate, const char* digest) {
  // The file stays in the folder on purpose: TheCertIdIsOpensslsForSha1AndSha256 reads it again
  // under this name, for example openssl_sha1.der, to compare the whole request.
  const fs::path file = folder / (std::string("openssl_") + digest + ".der");
  const auto made = RunCommand({"openssl", "ocsp", "-issuer", PkiFile(qem::testing::kIntermediateCert),
                                std::string("-") + digest, "-cert", PkiFile(certificate),
                                "-no_nonce", "-reqout", file.string()});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  const std::string request = qem::testing::ReadWholeFile(file);
  // Four heads of two bytes make 8, which holds only while each length is below 128. Two SHA-256
  // hashes with their heads take 68 bytes and fit; two SHA-512 hashes would take 132, the heads
  // would grow and the cut would fall in the wrong place. A request that is too short gives an
  // empty string, which the caller must check, since an empty string is found everywhere.
  return request.size() > 8 ? request.substr(8) : std::string();
}

// All tests of the suite share one responder, started before the first and destroyed after the
// last, so a test must not stop or replace it. Each test makes its own installation, and tests
// that need a misbehaving peer start a TsaServer of their own.
class OcspTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_responder = std::make_unique<qem::testing::LoopbackServer>(qem::testing::StartOcspResponder());
  }
  static void TearDownTestSuite() { s_responder.reset(); }

  // The transport is an option stored with the installation, 0 for sockets and kOcspOverInet for
  // the internet library, so changing it takes a new installation and not just another job.
  std::unique_ptr<OcspInstallation> Install(const std::string& name, const std::string& ini,
                                            DWORD transport = 0) {
    auto inst = std::make_unique<OcspInstallation>(
        name, std::vector<std::string>{"qem4OCSP.so"}, ini,
        std::vector<std::pair<DWORD, DWORD>>{{kTransportOption, transport}});
    inst->Bind("qem4OCSP.so");
    return inst;
  }
  // The time-out is in seconds. An empty URL leaves the item out instead of passing empty text.
  // The VARIANTs belong to the caller: RunOcspJob clears them, and a test that drives the module
  // itself has to do so.
  static std::vector<OcspItem> Items(std::string_view certificate, const std::string& url,
                                     LONG timeout = 10) {
    std::vector<OcspItem> items = {{kItemCertificate, ByteArray(Der(certificate))},
                                   {kItemIssuer, ByteArray(Der(qem::testing::kIntermediateCertDer))},
                                   {kItemTimeout, I4(timeout)}};
    if (!url.empty()) items.emplace_back(kItemUrl, Text(url));
    return items;
  }
  static inline std::unique_ptr<qem::testing::LoopbackServer> s_responder;
};

TEST_F(OcspTransportTest, GoodRevokedAndUnknownOverBothTransports) {
  struct Case {
    std::string_view der, pem;
    const char* status;
  };
  // Each certificate comes twice: the DER file goes to the module, the PEM file to openssl. The
  // status is searched with its colon because openssl prints it after the file name, so a file
  // name containing "revoked" cannot pass for the answer.
  const Case cases[] = {{qem::testing::kSignerCertDer, qem::testing::kSignerCert, ": good"},
                        {qem::testing::kRevokedSignerCertDer, qem::testing::kRevokedSignerCert,
                         ": revoked"},
                        {qem::testing::kCardCertDer, qem::testing::kCardCert, ": unknown"}};
  for (const DWORD transport : {0u, kOcspOverInet}) {
    auto inst = Install("answers" + std::to_string(transport), "", transport);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.pem) + (transport ? " over the internet library" : " over sockets"));
      const OcspRun run = RunOcspJob(inst->module, kGetOcsp, Items(c.der, s_responder->url()));
      ASSERT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
      EXPECT_EQ(static_cast<DWORD>(run.responseStatus), QEM_S_OK);
      const std::string read = OpensslStatus(inst->Root(), run.response, c.pem);
      // openssl checks the signature on its own, so the answer must have come through the module
      // undamaged, not merely contain the right status.
      EXPECT_NE(read.find("Response verify OK"), std::string::npos) << read;
      EXPECT_NE(read.find(c.status), std::string::npos) << read;
      // The basic response is the content of the response bytes.
      ASSERT_FALSE(run.basic.empty());
      EXPECT_NE(run.response.find(run.basic), std::string::npos);
    }
  }
}

TEST_F(OcspTransportTest, TheCertIdIsOpensslsForSha1AndSha256) {
  TsaServer recorder;  // records the request; its garbage answer does not matter here
  recorder.set_mode(TsaServer::Mode::Garbage);
  for (const char* digest : {"sha1", "sha256"}) {
    SCOPED_TRACE(digest);
    const std::string name = std::string(digest) == "sha1" ? "SHA1" : "sha256";
    // The section is named after the responder's URL, so the recorder must be running before the
    // ini can be written. The two spellings, SHA1 and sha256, differ in case as well.
    auto inst = Install(std::string("certid_") + digest,
                        "[" + recorder.url() + "]\nDigestAlgorithm=" + name + "\n");
    // The recorder lives through both rounds and keeps the earlier requests, so the count is
    // compared with the one before: exactly one request per job, with no second try after the
    // garbage answer.
    const std::size_t before = recorder.requests().size();
    static_cast<void>(RunOcspJob(inst->module, kGetOcsp,
                                 Items(qem::testing::kSignerCertDer, recorder.url())));
    ASSERT_EQ(recorder.requests().size(), before + 1);
    const TsaServer::Request request = recorder.requests().back();
    EXPECT_EQ(request.contentType, "application/ocsp-request");
    // Besides giving the CertID, this call writes the openssl request that the last comparison of
    // the round reads, so it has to come first.
    const std::string certId = OpensslCertId(inst->Root(), qem::testing::kSignerCert, digest);
    ASSERT_FALSE(certId.empty());
    EXPECT_NE(request.body.find(certId), std::string::npos);
    const fs::path file = inst->Root() / "ours.der";
    qem::testing::WriteWholeFile(file, request.body);
    const auto text = RunCommand({"openssl", "ocsp", "-reqin", file.string(), "-req_text"});
    // openssl prints the version number plus one with the raw value in brackets, so a version left
    // out, which means 0, reads as 1 (0x0).
    EXPECT_NE(text.output.find("Version: 1 (0x0)"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("Request Extensions"), std::string::npos) << "no nonce";
    // DER: the default version left out, as a strict reader demands.
    EXPECT_EQ(qem::testing::StrictDerRefusal(qem::testing::DerKind::OcspRequest, request.body), "");
    EXPECT_EQ(request.body, qem::testing::ReadWholeFile(inst->Root() /
                                                       (std::string("openssl_") + digest + ".der")))
        << "the bytes of openssl's request without nonce";
  }
}

TEST_F(OcspTransportTest, FailuresGiveCodesAndKeepNothing) {
  TsaServer peer;
  struct Case {
    const char* name;
    TsaServer::Mode mode;
    DWORD transport;
    DWORD result;
  };
  // The internet library passes the HTTP status on in the low bits: 500 is 0x1F4, so the result is
  // 0xE20001F4. Over sockets the same answer gives only the general code 0xE100FFFF, which an
  // oversized answer gives over both transports.
  const Case cases[] = {
      {"500 over the internet library", TsaServer::Mode::Status500, kOcspOverInet, 0xE2000000u | 500},
      {"500 over sockets", TsaServer::Mode::Status500, 0, 0xE100FFFFu},
      {"2 MiB over the internet library", TsaServer::Mode::Oversized, kOcspOverInet, 0xE100FFFFu},
      {"2 MiB over sockets", TsaServer::Mode::Oversized, 0, 0xE100FFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.set_mode(c.mode);
    auto inst = Install("fail", "", c.transport);
    const OcspRun run = RunOcspJob(inst->module, kGetOcsp, Items(qem::testing::kSignerCertDer, peer.url()));
    EXPECT_EQ(static_cast<DWORD>(run.doJob), c.result);
    EXPECT_TRUE(run.response.empty());
    // After a failed fetch, asking for the response is itself an error, so a caller cannot mistake
    // a refused or cut answer for an empty one.
    EXPECT_EQ(static_cast<DWORD>(run.responseStatus), QEM_E_INVALID_PARAMETER);
  }
  // Garbage arrives as it is (the kernel judges it); its basic response cannot be read.
  peer.set_mode(TsaServer::Mode::Garbage);
  auto inst = Install("garbage", "");
  // The fetch succeeds because the transport does not parse the body. The error appears only when
  // the basic response is asked for, which needs the answer decoded.
  const OcspRun garbage =
      RunOcspJob(inst->module, kGetOcsp, Items(qem::testing::kSignerCertDer, peer.url()));
  EXPECT_EQ(static_cast<DWORD>(garbage.doJob), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(garbage.basicStatus), QEM_E_INVALID_PARAMETER);

  // No URL and a certificate that names no responder: nothing is started.
  const OcspRun none = RunOcspJob(
      inst->module, kGetOcsp,
      {{kItemCertificate, ByteArray(Der(qem::testing::kRootRsaCertDer))},
       {kItemIssuer, ByteArray(Der(qem::testing::kRootRsaCertDer))}});
  EXPECT_EQ(static_cast<DWORD>(none.doJob), kNoResponder);
}

TEST_F(OcspTransportTest, ASilentResponderEndsWithinTheTimeOut) {
  TsaServer silent;
  silent.set_mode(TsaServer::Mode::Silent);
  for (const DWORD transport : {0u, kOcspOverInet}) {
    SCOPED_TRACE(transport);
    auto inst = Install("silent" + std::to_string(transport), "", transport);
    // The clock starts after Install, so copying and loading the module do not count against the
    // limit.
    const auto start = std::chrono::steady_clock::now();
    const OcspRun run =
        RunOcspJob(inst->module, kGetOcsp, Items(qem::testing::kSignerCertDer, silent.url(), 1));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only failure is required, not a particular code. The limit of three seconds does tell the
    // one-second time-out from the ten seconds that Items sets by default.
    EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(run.doJob)));
    // The time-out of one second and a margin for a loaded machine.
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_TRUE(run.response.empty());
  }
}

TEST_F(OcspTransportTest, ABackgroundJobIsPolledUntilDone) {
  auto inst = Install("background", "");
  CqemModule& module = inst->module;
  LONG job = 0, status = 0;
  ASSERT_EQ(module.SetJob(I4(kGetOcsp), 0, &job, &status), QEM_S_OK);
  // The list is a temporary that lives until the loop ends. Each value is cleared right after
  // SetData, so the module has to work from what it took over, not from the caller's memory.
  for (auto& [id, value] : Items(qem::testing::kSignerCertDer, s_responder->url())) {
    module.SetData(job, I4(static_cast<LONG>(id)), value, 0, &status);
    VariantClear(&value);
  }
  VARIANT none;
  VariantInit(&none);
  LONG result = 0;
  // Flag 1 starts the fetch in the background, so the result says only that it was started. How it
  // ended has to be asked for through GetData.
  module.DoJob(job, none, 1, &result);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  VARIANT done;
  VariantInit(&done);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Item 3 tells whether the job is done. It is a VARIANT_BOOL whose true value is -1, hence the
  // comparison with VARIANT_TRUE. The deadline keeps a job that never finishes from hanging the
  // test, and the assertion after the loop tells the two ways out apart.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    module.GetData(job, I4(3), 0, &done, &status);
  } while (done.boolVal != VARIANT_TRUE && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(done.boolVal, VARIANT_TRUE);
  VARIANT value;
  VariantInit(&value);
  // Item 1 is the HTTP status of the finished job, and item 5 below is the number of body bytes
  // received.
  module.GetData(job, I4(1), 0, &value, &status);
  EXPECT_EQ(value.lVal, 200);
  module.GetData(job, I4(5), 0, &value, &status);
  // Copied out before the next call puts the response into the same VARIANT. The numbers own no
  // memory; the byte array does, and is cleared at the end.
  const DWORD received = value.ulVal;
  module.GetData(job, I4(static_cast<LONG>(kItemResponse)), 0, &value, &status);
  EXPECT_EQ(BytesOf(value).size(), received);
  VariantClear(&value);
  module.CloseJob(job, 0, &status);
}

TEST_F(OcspTransportTest, EntryChecksAndTimeOutWidening) {
  auto inst = Install("entry", "");
  CqemModule& module = inst->module;
  LONG job = 0, status = 0;
  EXPECT_EQ(module.SetJob(I4(0x2022), 0, &job, &status), QEM_E_INVALID_PARAMETER);
  // The type is checked as well as the value: 1 is refused here as VT_I2 and accepted in the next
  // call as a four-byte integer.
  EXPECT_EQ(module.SetJob(I4(1, VT_I2), 0, &job, &status), QEM_E_INVALID_PARAMETER);
  ASSERT_EQ(module.SetJob(I4(1), 0, &job, &status), QEM_S_OK);
  EXPECT_EQ(module.SetData(job, I4(6), I4(2), 0x40000000, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetData(job, I4(3), I4(2), 0, &status), QEM_E_INVALID_PARAMETER) << "a URL is text";
  // The certificate supply module, in contrast, refuses this same id, so callers cannot rely on
  // one rule for all modules.
  EXPECT_EQ(module.SetData(job, I4(0x12345), I4(2), 0, &status), QEM_S_OK) << "unknown ids are accepted";
  VARIANT bytes = ByteArray("no certificate");  // the caller's to clear
  // Bytes that are no certificate are turned away when they are set, before any DoJob.
  EXPECT_EQ(module.SetData(job, I4(1), bytes, 0, &status), QEM_E_INVALID_PARAMETER);
  VariantClear(&bytes);
  VARIANT name;
  VariantInit(&name);
  EXPECT_EQ(module.GetData(job, I4(0xC0000002), 0, &name, &status), QEM_S_OK);
  // Only the presence of the name is checked, not its text.
  EXPECT_EQ(qem::testing::ToStd(CqemString(name.bstrVal ? "set" : "")), "set");
  VariantClear(&name);
  module.CloseJob(job, 0, &status);
}

}  // namespace

namespace {

// The responder check of a background fetch: the reminder (text 16387) only when the responder's
// issuer has no current revocation list installed.
TEST_F(OcspTransportTest, TheReminderOnlyWithoutACurrentList) {
  for (const bool current : {true, false}) {
    SCOPED_TRACE(current ? "a current list of the responder's issuer" : "no list");
    // The options need the folder paths before the installation exists, so the path is built here
    // by the same rule: OcspInstallation puts "ocsp_" before the name, and "reminder1" becomes
    // ocsp_reminder1. If that prefix changes, this line must follow.
    const fs::path root = qem::testing::TestTempDir() / (std::string("ocsp_reminder") + (current ? "1" : "0"));
    const fs::path pkd = root / "Data" / "PKDs", crls = root / "Data" / "CRLs";
    auto inst = std::make_unique<OcspInstallation>(
        std::string("reminder") + (current ? "1" : "0"), std::vector<std::string>{"qem4OCSP.so"}, "",
        std::vector<std::pair<DWORD, DWORD>>{},
        std::vector<std::pair<DWORD, std::string>>{{0x30, crls.string()}, {0x31, pkd.string()}});
    // Both stores are filled after the installation is made and before Bind, so the module finds
    // them complete from its first call.
    fs::create_directories(pkd);
    fs::create_directories(crls / "ca1");
    for (const std::string_view der : {qem::testing::kRootRsaCertDer, qem::testing::kIntermediateCertDer})
      fs::copy_file(PkiFile(der), pkd / fs::path(std::string(der)).filename());
    // The list store has a folder for the issuer, with the issuer's certificate beside its lists.
    // It is laid out in both rounds; only the list itself is missing in the second, so nothing
    // else can explain a different outcome.
    fs::copy_file(PkiFile(qem::testing::kIntermediateCertDer), crls / "ca1" / "ca1.der");
    if (current) fs::copy_file(PkiFile(qem::testing::kCrlEmpty), crls / "ca1" / "20240101000000Z.crl");
    inst->Bind("qem4OCSP.so");
    const fs::path log = root / "module.log";
    // Set for this round only and removed before the log is read, so that no other test writes
    // into it.
    setenv("QEM_MODULE_LOG", log.c_str(), 1);
    // The background job answers at once; the response is fetched once it is done.
    CqemModule& module = inst->module;
    LONG job = 0, status = 0;
    ASSERT_EQ(module.SetJob(I4(kGetOcsp), 0, &job, &status), QEM_S_OK);
    for (auto& [id, value] : Items(qem::testing::kSignerCertDer, s_responder->url())) {
      module.SetData(job, I4(static_cast<LONG>(id)), value, 0, &status);
      VariantClear(&value);
    }
    VARIANT none, value;
    VariantInit(&none);
    VariantInit(&value);
    LONG result = 0;
    // The job has to run in the background, since the responder check belongs to that kind of
    // fetch.
    module.DoJob(job, none, 1, &result);
    // At most 500 rounds of 20 ms, about ten seconds, which matches the time-out that Items sets.
    for (int i = 0; i < 500; ++i) {
      module.GetData(job, I4(3), 0, &value, &status);
      if (value.boolVal == VARIANT_TRUE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(module.GetData(job, I4(static_cast<LONG>(kItemResponse)), 0, &value, &status), QEM_S_OK);
    VariantClear(&value);
    module.CloseJob(job, 0, &status);
    unsetenv("QEM_MODULE_LOG");
    std::ifstream in(log);
    const std::string lines(std::istreambuf_iterator<char>(in), {});
    // One comparison covers both rounds: with a current list the text must be absent, without one
    // it must be present.
    EXPECT_EQ(lines.find("reminder shown") != std::string::npos, !current) << lines;
  }
}

}  // namespace
