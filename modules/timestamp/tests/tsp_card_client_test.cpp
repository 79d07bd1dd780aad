// qem4TSPdd from a private copy of the stage against the loopback TSA in TLS mode, which asks
// for a client certificate. A recording module stands for the kernel's host interface: job
// 0x3001 answers erika's certificate, job 0x200F the signature `openssl pkeyutl` makes with her
// key over the DigestInfo the module hands in. The connection opens with that certificate and
// the token comes back; a server whose root is not trusted, one that does not carry the host's
// name and one that speaks TLS 1.0 only are refused before a request byte leaves; without a host
// interface nothing is sent. qem4TSPdp's card-signed and qem4TSPpfx's soft-token-signed requests
// pass `openssl cms -verify` with the TimeStampReq as content.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>

#include "core/config/module_token.h"
#include "modules/timestamp/tests/tsp_test_env.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/command.h"
#include "testing/http_proxy_server.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"

namespace {

using namespace tsp_test;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::TsaServer;

constexpr LONG kCardGetTsp = 0x2012;
constexpr DWORD kCardUrl = 0x80000080u, kCardInput = 0x800010C0u, kCardHost = 0xF0010001u;

void CardMustRun(const std::vector<std::string>& args) {
  const auto result = RunCommand(args);
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

class TspCardClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = qem::testing::TestTempDir() / "tsp_card_peer";  // beside the installation tsp_card
    fs::remove_all(s_dir);
    fs::create_directories(s_dir / "answers");
    const auto path = [](const char* name) { return (s_dir / name).string(); };
    // The TSA's TLS certificates: one under the test PKI for 127.0.0.1, one self-signed.
    CardMustRun({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                 "-out", path("server.key")});
    CardMustRun({"openssl", "req", "-new", "-key", path("server.key"), "-subj", "/CN=Test TSA TLS",
                 "-out", path("server.csr")});
    qem::testing::WriteWholeFile(s_dir / "server.ext",
                                 "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    CardMustRun({"openssl", "x509", "-req", "-in", path("server.csr"), "-CA",
                 PkiFile(qem::testing::kIntermediateCert), "-CAkey",
                 PkiFile(qem::testing::kIntermediateKey), "-CAcreateserial", "-days", "30",
                 "-extfile", path("server.ext"), "-out", path("leaf.pem")});
    qem::testing::WriteWholeFile(
        s_dir / "server.pem", qem::testing::ReadWholeFile(s_dir / "leaf.pem") +
                                  qem::testing::ReadWholeFile(PkiFile(qem::testing::kIntermediateCert)));
    CardMustRun({"openssl", "req", "-x509", "-key", path("server.key"), "-subj", "/CN=Unknown TSA",
                 "-addext", "subjectAltName=IP:127.0.0.1", "-days", "30", "-out",
                 path("selfsigned.pem")});
    // The host's answers: the chosen container and certificate, and the card's signature.
    qem::testing::WriteWholeFile(s_dir / "answers" / "80001310.der", std::string("Soft-Slot;Erika"));
    fs::copy_file(PkiFile(qem::testing::kSignerCertDer), s_dir / "answers" / "80001320.der");
    // The module trusts the test PKI's root for TLS servers.
    setenv("SSL_CERT_FILE", PkiFile(qem::testing::kRsaChain).c_str(), 1);
  }
  static void TearDownTestSuite() { unsetenv("SSL_CERT_FILE"); }

  void SetUp() override {
    m_log = s_dir / "calls.log";
    fs::remove(m_log);
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS", (s_dir / "answers").c_str(), 1);
    const std::string sign =
        "case \"$QEM_FIXTURE_JOB\" in 200[fF]) openssl base64 -d -A -in 800010C0.in -out tbs.bin && "
        "openssl pkeyutl -sign -inkey " + PkiFile(qem::testing::kSignerKey) +
        " -pkeyopt rsa_padding_mode:pkcs1 -in tbs.bin -out 800010D0.der;; esac";
    setenv("QEM_FIXTURE_DOJOB", sign.c_str(), 1);
    ASSERT_EQ(m_host.Load((fs::path(QEM_TSP_BACK_MODULES) / "cardhost.so").string().c_str()), QEM_S_OK);
    m_token = std::make_unique<CqemModuleToken>(m_host);
  }
  void TearDown() override {
    m_token.reset();
    m_host.Unload();
    for (const char* name : {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS", "QEM_FIXTURE_DOJOB"}) unsetenv(name);
  }
  static TsaServer::Tls Tls(const char* certificate) {
    TsaServer::Tls tls;
    tls.certificate = (s_dir / certificate).string();
    tls.key = (s_dir / "server.key").string();
    tls.clientIssuers = PkiFile(qem::testing::kRsaChain);
    return tls;
  }
  JobRun Stamp(const std::string& url, bool withHost = true, const char* module = "qem4TSPdd.so",
               std::vector<Item> extra = {}) {
    Installation inst("card", {module}, "[" + url + "]\nDigestAlgorithm=SHA256\n");
    inst.Bind(module);
    std::vector<Item> items = {{kCardUrl, Text(url)}, {kCardInput, ByteArray(std::string(32, '\x42'))}};
    for (Item& item : extra) items.push_back(item);
    if (withHost) items.emplace_back(kCardHost, I4(static_cast<LONG>(m_token->Get()), VT_UI4));
    return RunJob(inst.module, kCardGetTsp, std::move(items));
  }
  std::string Calls() {
    std::ifstream in(m_log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static inline fs::path s_dir;
  fs::path m_log;
  CqemModule m_host;
  std::unique_ptr<CqemModuleToken> m_token;
};

TEST_F(TspCardClientTest, TheCardsCertificateOpensTheConnection) {
  TsaServer tsa(Tls("server.pem"));
  const JobRun run = Stamp(tsa.url());
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  EXPECT_FALSE(run.token.empty());
  ASSERT_EQ(tsa.requests().size(), 1u);
  EXPECT_NE(tsa.requests()[0].clientSubject.find("Erika"), std::string::npos)
      << tsa.requests()[0].clientSubject;
  const std::string calls = Calls();
  EXPECT_NE(calls.find("cardhost SetJob 0x3001"), std::string::npos) << calls;
  EXPECT_NE(calls.find("cardhost SetData 0x800013F0 flags 0x0 i4 1"), std::string::npos) << calls;
  EXPECT_NE(calls.find("cardhost DoJob flags 0x20000000"), std::string::npos) << calls;
  EXPECT_NE(calls.find("cardhost SetJob 0x200F"), std::string::npos) << calls;
  EXPECT_NE(calls.find("cardhost SetData 0x90000005 flags 0x0 bstr qem4TSPdd"), std::string::npos) << calls;
}

TEST_F(TspCardClientTest, RefusedServersAndNoHostSendNothing) {
  struct Case {
    const char* name;
    TsaServer::Tls tls;
    std::string host;
  };
  TsaServer::Tls old = Tls("server.pem");
  old.tls10Only = true;
  const Case cases[] = {{"an untrusted root", Tls("selfsigned.pem"), "127.0.0.1"},
                        {"a name the certificate does not carry", Tls("server.pem"), "localhost"},
                        {"TLS 1.0 only", old, "127.0.0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsaServer tsa(c.tls);
    const JobRun run = Stamp("https://" + c.host + ":" + std::to_string(tsa.port()) + "/tsa");
    EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_E_EXCEPTION);
    EXPECT_TRUE(tsa.requests().empty()) << "no request byte left";
    EXPECT_TRUE(run.token.empty());
  }
  TsaServer tsa(Tls("server.pem"));
  EXPECT_EQ(static_cast<DWORD>(Stamp(tsa.url(), false).doJob), QEM_E_INVALID_PARAMETER);
  EXPECT_TRUE(tsa.requests().empty());
}

// qem4TSPdp: the request signed by the kernel's job 0x2006 (here `openssl cms -sign` over the
// data the module hands in), posted as it came; the container given skips the card search;
// without one the search finds no postal key and the kernel chooses; a refused signature sends
// nothing.
TEST_F(TspCardClientTest, TheCardSignedRequestIsPosted) {
  const std::string signData =
      "case \"$QEM_FIXTURE_JOB\" in 2006) openssl base64 -d -A -in 800010C0.in -out data.bin && "
      "openssl cms -sign -binary -nodetach -outform DER -in data.bin -signer " +
      PkiFile(qem::testing::kSignerCert) + " -inkey " + PkiFile(qem::testing::kSignerKey) +
      " -out 800010D0.der;; esac";
  setenv("QEM_FIXTURE_DOJOB", signData.c_str(), 1);
  qem::testing::WriteWholeFile(s_dir / "answers" / "80001100.i4", std::string("1"));
  TsaServer tsa;
  tsa.set_mode(TsaServer::Mode::Garbage);  // the body is no TimeStampReq for openssl ts
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "a container given" : "no container");
    fs::remove(m_log);
    std::vector<Item> extra;
    if (given) extra.emplace_back(0x80001310u, Text("Soft-Slot;Erika"));
    const std::size_t before = tsa.requests().size();
    static_cast<void>(Stamp(tsa.url(), true, "qem4TSPdp.so", std::move(extra)));
    ASSERT_EQ(tsa.requests().size(), before + 1);
    const fs::path body = s_dir / "body.p7m", content = s_dir / "content.tsq";
    qem::testing::WriteWholeFile(body, tsa.requests().back().body);
    const auto verified = RunCommand({"openssl", "cms", "-verify", "-inform", "DER", "-in", body.string(),
                                      "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any",
                                      "-out", content.string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const auto query = RunCommand({"openssl", "ts", "-query", "-in", content.string(), "-text"});
    EXPECT_NE(query.output.find("Hash Algorithm: sha256"), std::string::npos) << query.output;
    const std::string calls = Calls();
    EXPECT_EQ(calls.find("cardhost SetJob 0x3201") != std::string::npos, !given) << calls;
    EXPECT_EQ(calls.find("cardhost SetData 0x80001310 flags 0x0 bstr Soft-Slot;Erika") != std::string::npos,
              given) << calls;
    EXPECT_NE(calls.find("cardhost SetData 0x80001090 flags 0x0 i4 65536"), std::string::npos) << calls;
  }
  // The kernel refuses (the user cancels the PIN): nothing is sent.
  setenv("QEM_FIXTURE_DOJOB", "[ \"$QEM_FIXTURE_JOB\" != 2006 ]", 1);
  const std::size_t before = tsa.requests().size();
  const JobRun refused = Stamp(tsa.url(), true, "qem4TSPdp.so", {{0x80001310u, Text("Soft-Slot;Erika")}});
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(refused.doJob)));
  EXPECT_EQ(tsa.requests().size(), before);
  fs::remove(s_dir / "answers" / "80001100.i4");
}

}  // namespace

namespace {

// qem4TSPpfx: the request signed with a PKCS#12 file named in the TSA's section.
class TspPfxClientTest : public ::testing::Test {
 protected:
  // One job to the recording TSA with the section's extra lines; the body it got, or empty.
  std::string PfxBody(const std::string& section, DWORD& result) {
    TsaServer tsa;
    tsa.set_mode(TsaServer::Mode::Garbage);
    Installation inst("pfx", {"qem4TSPpfx.so"},
                      "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\n" + section);
    inst.Bind("qem4TSPpfx.so");
    const JobRun run = RunJob(inst.module, kCardGetTsp,
                              {{kCardUrl, Text(tsa.url())}, {kCardInput, ByteArray(std::string(32, '\x43'))}});
    result = static_cast<DWORD>(run.doJob);
    return tsa.requests().empty() ? std::string() : tsa.requests()[0].body;
  }
  // openssl's reading of a signed body: its content, or empty when it does not verify.
  static std::string VerifiedContent(const std::string& body) {
    const fs::path in = qem::testing::TestTempDir() / "pfx_body.p7m";
    const fs::path out = qem::testing::TestTempDir() / "pfx_content.tsq";
    qem::testing::WriteWholeFile(in, body);
    fs::remove(out);
    const auto verified = RunCommand({"openssl", "cms", "-verify", "-inform", "DER", "-in", in.string(),
                                      "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any",
                                      "-out", out.string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    return verified.exitCode == 0 ? qem::testing::ReadWholeFile(out) : std::string();
  }
};

TEST_F(TspPfxClientTest, SignedWithAttributesPlainOrNotAtAll) {
  const std::string pfx = "pfx=" + PkiFile(qem::testing::kEncryptionP12) + "\n";
  const std::string password = "pfxPasswd=" + qem::testing::TestPin() + "\n";
  DWORD result = 0;
  for (const char* format : {"", "P72old=0\n", "P72old=0x1\n"}) {
    SCOPED_TRACE(*format ? format : "no P72old");
    const std::string body = PfxBody(pfx + password + format, result);
    ASSERT_FALSE(body.empty());
    const std::string content = VerifiedContent(body);
    ASSERT_FALSE(content.empty());
    const fs::path query = qem::testing::TestTempDir() / "pfx_query.tsq";
    qem::testing::WriteWholeFile(query, content);
    const auto text = RunCommand({"openssl", "ts", "-query", "-in", query.string(), "-text"});
    EXPECT_NE(text.output.find("Hash Algorithm: sha256"), std::string::npos) << text.output;
    const fs::path printed = qem::testing::TestTempDir() / "pfx_body.p7m";
    const auto print = RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in",
                                   printed.string()});
    EXPECT_EQ(print.output.find("signingTime") != std::string::npos, std::string(format) != "P72old=0x1\n")
        << print.output;
  }
  // Without pfx the request goes unsigned: the body is the TimeStampReq itself.
  const std::string unsigned_ = PfxBody("", result);
  const fs::path query = qem::testing::TestTempDir() / "pfx_unsigned.tsq";
  qem::testing::WriteWholeFile(query, unsigned_);
  EXPECT_EQ(RunCommand({"openssl", "ts", "-query", "-in", query.string(), "-text"}).exitCode, 0);
  // A wrong password, a key that may not sign: nothing is sent, result 0 (no password: the PIN
  // dialog's test below).
  for (const std::string& section :
       {pfx + "pfxPasswd=wrong\n", "pfx=" + PkiFile(qem::testing::kSignerP12) + "\n" + password}) {
    SCOPED_TRACE(section);
    EXPECT_TRUE(PfxBody(section, result).empty());
    EXPECT_EQ(result, 0u);
  }
}

}  // namespace

namespace {

// Without pfxPasswd the PIN dialog 1023 asks (under the dialog script): the typed PIN opens the
// token; cancel sends nothing.
TEST_F(TspPfxClientTest, ThePinDialogAsksWithoutAPassword) {
  TestApplication();
  const std::string pfx = "pfx=" + PkiFile(qem::testing::kEncryptionP12) + "\n";
  platform::ui::DialogStep typed;
  typed.entries = {{"1024", qem::testing::TestPin()}};
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({typed}));
  DWORD result = 0;
  EXPECT_FALSE(PfxBody(pfx, result).empty());
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());

  platform::ui::DialogStep cancel;
  cancel.button = "IDCANCEL";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({cancel}));
  EXPECT_TRUE(PfxBody(pfx, result).empty()) << "a cancelled PIN sends nothing";
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  platform::ui::DialogScript::Deactivate();
}

// The dialog speaks the language option 2 names, its labels without a blank before the colon.
TEST_F(TspPfxClientTest, ThePinDialogSpeaksTheChosenLanguage) {
  TestApplication();
  const struct {
    const char* language;
    QStringList labels;
    QStringList buttons;
  } kCases[] = {
      {"eng", {"Card reader:", "Card:"}, {"Start secure PIN entry ...", "OK", "Cancel"}},
      {"deu", {"Kartenleser:", "Karte:"}, {"Sichere PIN-Eingabe starten ...", "OK", "Abbrechen"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.language);
    TsaServer tsa;
    tsa.set_mode(TsaServer::Mode::Garbage);
    Installation inst(std::string("pfx_") + c.language, {"qem4TSPpfx.so", "deuSEMk.so", "engSEMk.so"},
                      "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\npfx=" + PkiFile(qem::testing::kEncryptionP12) + "\n",
                      {}, {{2u, c.language}});
    inst.Bind("qem4TSPpfx.so");
    QStringList labels, buttons;
    QString prompt;
    QTimer::singleShot(100, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      for (const QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
      for (const char* name : {"1025", "IDOK", "IDCANCEL"})
        if (const auto* button = dialog->findChild<QPushButton*>(name)) buttons << button->text();
      if (const auto* field = dialog->findChild<QLineEdit*>("1031")) prompt = field->text();
    });
    platform::ui::DialogStep cancel;
    cancel.button = "IDCANCEL";
    cancel.delayMs = 400;
    platform::ui::DialogScript::Activate(platform::ui::DialogScript({cancel}));
    const JobRun run = RunJob(inst.module, kCardGetTsp,
                              {{kCardUrl, Text(tsa.url())}, {kCardInput, ByteArray(std::string(32, '\x43'))}});
    platform::ui::DialogScript::Deactivate();
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(prompt, "PIN:");
    EXPECT_TRUE(tsa.requests().empty()) << "cancelled: nothing sent";
  }
}

}  // namespace

namespace {

// qem4TSPdd's other schemes: the internet library through section TSPSettings' proxy, whose 407
// gets the section's user and password (no dialog).
TEST(TspCardClientProxy, TheSectionsProxyAndItsCredentials) {
  qem::testing::HttpProxyServer proxy(qem::testing::HttpProxyOptions{
      qem::testing::HttpProxyOptions::Mode::Forward, "proxyuser", "proxysecret"});
  TsaServer tsa;
  Installation inst("card_proxy", {"qem4TSPdd.so"},
                    "[" + tsa.url() + "]\nDigestAlgorithm=SHA256\n[TSPSettings]\nProxy=" +
                        proxy.address() + "\nUser=proxyuser\nPassword=proxysecret\n",
                    {{kTransportOption, kOverInet}});
  inst.Bind("qem4TSPdd.so");
  platform::ui::DialogScript::Activate(platform::ui::DialogScript());  // a dialog would fail
  const JobRun run = RunJob(inst.module, kCardGetTsp,
                            {{kCardUrl, Text(tsa.url())}, {kCardInput, ByteArray(std::string(32, '\x44'))}});
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  EXPECT_FALSE(run.token.empty());
  EXPECT_GE(proxy.challenge_count(), 1) << "the request went through the section's proxy";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty()) << "no dialog was shown";
  platform::ui::DialogScript::Deactivate();
}

}  // namespace
