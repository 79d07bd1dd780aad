// qem4TSP0 from a private copy of the stage: the authority and module it resolves from
// qem4TSP0.ini (recording back modules note what reaches them), the job it forwards to the real
// qem4TSP against the loopback TSA, and its entry checks.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/command.h"
#include "testing/pki/test_pki.h"
#include "testing/tsa_server.h"
#include "modules/timestamp/tests/tsp_test_env.h"

namespace {

using namespace tsp_test;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::TsaServer;

// The front takes 0x2013 in addition to the stamping job: it resolves the authority and loads its
// module without asking for a stamp.
constexpr LONG kTimestampFile = 0x2011;
constexpr LONG kCheckTsa = 0x2013;
// The certificate and the signature are given as bytes and serve to find the authority; kTsaSelect
// is a number that picks a section by itself.
constexpr DWORD kUrl = 0x80000080u, kInput = 0x800010C0u, kCertificate = 0x80000010u,
                kSignature = 0x800000C0u, kTsaSelect = 0x800010E0u;
// The front's answer when the matching section says URL=IGNORE.
constexpr DWORD kNoService = 0xE100FFF2u;

// A log that was never created reads as an empty string, and the tests use that as proof that no
// recording module was called.
std::string Lines(const fs::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TspFrontTest : public ::testing::Test {
 protected:
  // An installation with qem4TSP0, qem4TSP and the two recording back modules.
  std::unique_ptr<Installation> Install(const std::string& name, const std::string& ini) {
    // The front and the real qem4TSP come from the stage; the two recorders are copied in beside
    // them, because the front looks for the modules named in the ini within its own installation.
    auto inst = std::make_unique<Installation>(
        "front_" + name, std::vector<std::string>{"qem4TSP0.so", "qem4TSP.so"}, ini);
    for (const char* back : {"backA.so", "backB.so"})
      fs::copy_file(fs::path(QEM_TSP_BACK_MODULES) / back, inst->Root() / back);
    // Each Install points m_log at its own folder, so in a test with two installations
    // Lines(m_log) shows the latest one.
    m_log = inst->Root() / "calls.log";
    fs::create_directories(inst->Root() / "answers");
    // The file is named after the token's item id, 0x80000130; the recorder hands its content back
    // as that item. The five bytes contain no zero, so the literal arrives whole.
    qem::testing::WriteWholeFile(inst->Root() / "answers" / "80000130.der", "\x30\x03\x02\x01\x07");
    // Set before the front is bound and a recorder can be loaded. TearDown removes both variables,
    // since they belong to the whole process.
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS", (inst->Root() / "answers").c_str(), 1);
    inst->Bind("qem4TSP0.so");
    return inst;
  }
  void TearDown() override {
    unsetenv("QEM_FIXTURE_LOG");
    unsetenv("QEM_FIXTURE_ANSWERS");
  }
  // A certificate whose subject holds O=Example TSA (self-issued by openssl req).
  std::string ExampleTsaCertificate(const fs::path& folder) {
    // Key and certificate go into the installation's folder, so each caller gets a fresh pair.
    const fs::path key = folder / "example.key", cert = folder / "example.der";
    const auto made = RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:P-256", "-nodes", "-keyout", key.string(),
                                  "-subj", "/C=DE/O=Example TSA/CN=Stempelstelle", "-days", "2",
                                  "-outform", "DER", "-out", cert.string()});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return qem::testing::ReadWholeFile(cert);
  }
  fs::path m_log;
  TsaServer m_tsa;
};

TEST_F(TspFrontTest, TheAuthorityAndItsModuleByTheSettings) {
  const std::string erika = qem::testing::ReadWholeFile(PkiFile(qem::testing::kSignerCertDer));
  const std::string signature = qem::testing::ReadWholeFile(PkiFile(qem::testing::kCmsDetached));
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::pair<DWORD, std::string>> texts;  // text items besides the input
    std::vector<std::pair<DWORD, std::string>> bytes;
    LONG tsaSelect;
    DWORD result;
    const char* module;  // the back module that got the job; null: none
    const char* url;     // the URL it got
  };
  // The pattern is in lower case while the certificate says O=Example TSA, so the match must
  // ignore case. The ini names backA.dll, and the front has to find the backA.so that Install
  // copied.
  const std::string example = "[*o=example tsa*]\nURL=http://example.test/tsa\nModule=backA.dll\n";
  const std::string issuer =
      "[*CN=Quillbox Test Qualified CA 1*]\nURL=http://ca.test/tsa\nModule=backB.dll\n";
  const std::string fallback = "[Default]\nURL=http://default.test/tsa\nModule=backB.dll\n";
  const std::string telesec = "[Telesec PKS]\nURL=http://pks.test/tsa\nModule=backA.dll\n";
  // The rows fix the order of the search: subject, then issuer, then [Default]. An empty
  // certificate stands for the generated one, which needs the installation's folder first. With
  // tsaSelect 1 the section gives the module, and its URL counts only when the caller sent none.
  std::vector<Case> cases = {
      {"subject pattern", example + issuer + fallback, {}, {{kCertificate, ""}}, -1, QEM_S_OK,
       "backA", "http://example.test/tsa"},
      {"issuer next", example + issuer + fallback, {}, {{kCertificate, erika}}, -1, QEM_S_OK,
       "backB", "http://ca.test/tsa"},
      {"the signer of a signature", example + issuer, {}, {{kSignature, signature}}, -1, QEM_S_OK,
       "backB", "http://ca.test/tsa"},
      {"Default", example + fallback, {}, {{kCertificate, erika}}, -1, QEM_S_OK, "backB",
       "http://default.test/tsa"},
      {"IGNORE", "[Default]\nURL=IGNORE\nModule=backB.dll\n", {}, {}, -1, kNoService, nullptr,
       nullptr},
      {"no rule", example, {}, {}, -1, QEM_E_MODULE_INCOMPLETE, nullptr, nullptr},
      {"tsaSelect 1 keeps the caller's URL", telesec + fallback,
       {{kUrl, "http://caller.test/tsa"}}, {}, 1, QEM_S_OK, "backA", "http://caller.test/tsa"},
      {"tsaSelect 1 without a URL", telesec + fallback, {}, {}, 1, QEM_S_OK, "backA",
       "http://pks.test/tsa"},
  };
  int n = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number gives each row its own folder and log, so the searches below see the
    // calls of this row alone.
    auto inst = Install("resolve" + std::to_string(n++), c.ini);
    for (auto& [id, value] : c.bytes)
      if (id == kCertificate && value.empty()) value = ExampleTsaCertificate(inst->Root());
    std::vector<Item> items = {{kInput, ByteArray(std::string(32, '\3'))}};
    for (const auto& [id, text] : c.texts) items.emplace_back(id, Text(text));
    for (const auto& [id, bytes] : c.bytes) items.emplace_back(id, ByteArray(bytes));
    // -1 leaves the item out, which is different from sending a value.
    if (c.tsaSelect != -1) items.emplace_back(kTsaSelect, I4(c.tsaSelect));
    const JobRun run = RunJob(inst->module, kTimestampFile, std::move(items));
    // The mask drops the low byte, where the count sits: with three items 0x21000003 becomes
    // 0x21000000. The test does not depend on how many items the front forwards.
    if (c.result == QEM_S_OK)  // the recorder stores 0x21000000 plus its item count
      EXPECT_EQ(static_cast<DWORD>(run.doJob) & 0xFFFFFF00u, 0x21000000u) << run.doJob;
    else
      EXPECT_EQ(static_cast<DWORD>(run.doJob), c.result);
    const std::string log = Lines(m_log);
    // The search ended without an authority, so neither recorder may have been called, not even
    // for SetJob.
    if (!c.module) {
      EXPECT_TRUE(log.empty()) << "nothing loaded or sent:\n" << log;
      continue;
    }
    EXPECT_NE(log.find(std::string(c.module) + " SetJob 0x2011"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(c.module) + " SetData 0x80000080 flags 0x0 bstr " + c.url),
              std::string::npos) << log;
    EXPECT_EQ(log.find("SetData 0xC0000006"), std::string::npos) << "the caller's object stays";
    // The recorder's answer must come back through the front unchanged.
    EXPECT_EQ(run.token, std::string("\x30\x03\x02\x01\x07", 5));
  }
}

TEST_F(TspFrontTest, TheCheckJobBindsButSendsNothing) {
  auto inst = Install("check", "[Default]\nURL=http://default.test/tsa\nModule=backA.dll\n");
  EXPECT_EQ(static_cast<DWORD>(RunJob(inst->module, kCheckTsa,
                                      {{kInput, ByteArray("x")}}).doJob),
            QEM_S_OK);
  EXPECT_TRUE(Lines(m_log).empty()) << Lines(m_log);
  // A module that does not exist makes the check fail, so the success above means that backA was
  // really loaded although its log stayed empty.
  auto missing = Install("check_missing", "[Default]\nURL=http://d.test/tsa\nModule=none.dll\n");
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(
      RunJob(missing->module, kCheckTsa, {{kInput, ByteArray("x")}}).doJob)));
}

TEST_F(TspFrontTest, ACallersUrlWithoutSettingsGoesToQem4TSP) {
  auto inst = Install("default_module", "");
  // Removed after Install has bound the front and before the first job, so that the job finds no
  // settings file at all.
  fs::remove(inst->Root() / "qem4TSP0.ini");
  // The TSA takes SHA-1, the default without a section.
  const JobRun run = RunJob(inst->module, kTimestampFile,
                            {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray("Daten")}});
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  EXPECT_FALSE(run.token.empty());
  ASSERT_EQ(m_tsa.requests().size(), 1u);

  // An answer without a token: the module's failed read of it is the front's result.
  m_tsa.set_mode(TsaServer::Mode::Rejection);
  const JobRun refused = RunJob(inst->module, kTimestampFile,
                                {{kUrl, Text(m_tsa.url())}, {kInput, ByteArray("Daten")}});
  // qem4TSP alone answers such a job with 0 and fails when the token is read; the front reads it
  // during DoJob and passes that failure on as the job's own result.
  EXPECT_EQ(static_cast<DWORD>(refused.doJob), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(refused.tokenStatus, 0) << "no token: 0, not an error code";
  EXPECT_TRUE(refused.token.empty());
}

TEST_F(TspFrontTest, EntryChecks) {
  auto inst = Install("frame", "");
  CqemModule& m = inst->module;
  LONG job = 0, status = 0;
  EXPECT_EQ(m.SetJob(I4(0x2014), 0, &job, &status), QEM_E_INVALID_PARAMETER);
  ASSERT_EQ(m.SetJob(I4(kTimestampFile), 0, &job, &status), QEM_S_OK);
  VARIANT number = I4(5);
  // Handle 0 is accepted for this id, yet refused for the URL in the next check, which belongs to
  // a job.
  EXPECT_EQ(m.SetData(0, I4(static_cast<LONG>(0xF0010001u)), number, 0, &status), QEM_S_OK);
  EXPECT_EQ(m.SetData(0, I4(static_cast<LONG>(kUrl)), number, 0, &status), QEM_E_INVALID_PARAMETER);
  // The token's id is one to read, so setting it is refused even on a valid job.
  EXPECT_EQ(m.SetData(job, I4(static_cast<LONG>(0x80000130u)), number, 0, &status),
            QEM_E_INVALID_PARAMETER) << "not an item of the front";
  VARIANT out;
  VariantInit(&out);
  // Item 1 reads -1 on a job that has not run.
  EXPECT_EQ(m.GetData(job, I4(1), 0, &out, &status), QEM_S_OK);
  EXPECT_EQ(out.lVal, -1);
  EXPECT_EQ(m.GetData(job, I4(static_cast<LONG>(0xC0000002u)), 0, &out, &status), QEM_S_OK);
  EXPECT_EQ(TextOf(out), "qem4TSP0.dll");
  VariantClear(&out);
  EXPECT_EQ(m.CloseJob(job, 0, &status), QEM_S_OK);
}

}  // namespace
