// qem4OCSP0 from a private copy of the stage: the responder and transport it resolves from
// qem4OCSP0.ini and the certificate (recording transports note what reaches them), the check
// job that leaves no module loaded, the basic response it unwraps, and a caller's URL sent to the
// real qem4OCSP against `openssl ocsp` on loopback.
#include <gtest/gtest.h>

#include <fstream>

#include "core/cert/certificate.h"
#include "modules/support/frame/module_settings.h"
#include "modules/validation/tests/ocsp_test_env.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace ocsp_test;
using qem::testing::PkiFile;

constexpr LONG kFrontGetOcsp = 0x2021;
constexpr LONG kFrontCheck = 0x2022;
// Two separate refusals: this one when the settings say IGNORE, the next when neither the
// certificate nor the settings give a URL.
constexpr DWORD kNoService = 0xE100FFF2u;
constexpr DWORD kNoResponder = 0xE100FFF3u;
constexpr const char* kOwnUrl = "http://127.0.0.1:18081";  // erika's authority information access

std::string FrontDer(std::string_view name) { return qem::testing::ReadWholeFile(PkiFile(name)); }

// A file that does not exist leaves the stream failed and the result empty, which the tests read
// as no recording transport having been called.
std::string FrontLines(const fs::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The kernel lists the files mapped into this process by full path, so a library that is still
// loaded is found here. Pass the folder and the ending too: "/qem4OCSP.so" does not match the
// front's own "/qem4OCSP0.so".
bool Mapped(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string all(std::istreambuf_iterator<char>(maps), {});
  return all.find(file) != std::string::npos;
}

// The issuer key the front computes for erika's issuer.
std::string ErikaIssuerKey() {
  CqemCertificate erika;
  erika.m_der = qem::testing::Bytes(FrontDer(qem::testing::kSignerCertDer));
  // m_issuerName is read only after Decode has worked through m_der. The key made from it serves
  // as the name of an ini section.
  EXPECT_EQ(erika.Decode(), 1u);
  return qem::frame::SectionKeyOfName(erika.m_issuerName);
}

class OcspFrontTest : public ::testing::Test {
 protected:
  // Each call points m_log and both environment variables at the newest installation, so a test
  // that installs twice has to read the first log before the second call.
  std::unique_ptr<OcspInstallation> Install(const std::string& name, const std::string& ini,
                                            const std::string& answer) {
    auto inst = std::make_unique<OcspInstallation>(
        "front_" + name, std::vector<std::string>{"qem4OCSP0.so", "qem4OCSP.so"}, ini);
    // The settings name these modules backA.dll and backB.dll while the files end in .so, so the
    // cases also depend on the front mapping one ending to the other.
    for (const char* back : {"backA.so", "backB.so"})
      fs::copy_file(fs::path(QEM_OCSP_BACK_MODULES) / back, inst->Root() / back);
    m_log = inst->Root() / "calls.log";
    fs::create_directories(inst->Root() / "answers");
    // The file name is kItemResponse in hex, 0x80000110: the recording transport hands out these
    // bytes when that item is asked for.
    qem::testing::WriteWholeFile(inst->Root() / "answers" / "80000110.der", answer);
    setenv("QEM_FIXTURE_LOG", m_log.c_str(), 1);
    setenv("QEM_FIXTURE_ANSWERS", (inst->Root() / "answers").c_str(), 1);
    inst->Bind("qem4OCSP0.so");
    return inst;
  }
  // The variables belong to the whole process; left set, they would send a later test's calls to
  // this test's log.
  void TearDown() override {
    unsetenv("QEM_FIXTURE_LOG");
    unsetenv("QEM_FIXTURE_ANSWERS");
  }
  // Builds new VARIANTs at each call, because RunOcspJob clears the ones it is given; a list
  // cannot be used for two jobs.
  static std::vector<OcspItem> Erika() {
    return {{kItemCertificate, ByteArray(FrontDer(qem::testing::kSignerCertDer))},
            {kItemIssuer, ByteArray(FrontDer(qem::testing::kIntermediateCertDer))}};
  }
  fs::path m_log;
};

TEST_F(OcspFrontTest, TheResponderAndItsTransportByTheSettings) {
  const std::string key = ErikaIssuerKey();
  ASSERT_FALSE(key.empty());
  const std::string good = FrontDer(qem::testing::kOcspResponseGood);
  struct Case {
    const char* name;
    std::string ini;
    const char* module;  // the transport that got the job; null: none
    std::string url;     // the URL it got
    DWORD result;
  };
  // Each case differs in module or URL from what a wrong choice would give. In the wildcard case
  // the second section would lead to backA and, having no flags, to the certificate's URL, so
  // backB with wild.test proves the first section was taken. With both flags set,
  // DoNotIgnoreCertResponderURL wins. The result column is compared only where the module is null.
  const std::vector<Case> cases = {
      {"issuer section without Flags: the certificate's own responder, the section's module",
       "[" + key + "]\nURL=http://issuer.test/ocsp\nModule=backA.dll\n", "backA", kOwnUrl, 0},
      {"IgnoreCertResponderURL: the configured one",
       "[" + key + "]\nURL=http://issuer.test/ocsp\nFlags=;IgnoreCertResponderURL;\nModule=backA.dll\n",
       "backA", "http://issuer.test/ocsp", 0},
      {"both flags: the certificate's",
       "[" + key + "]\nURL=http://issuer.test/ocsp\nFlags=;IgnoreCertResponderURL;"
       "DoNotIgnoreCertResponderURL;\nModule=backA.dll\n",
       "backA", kOwnUrl, 0},
      {"a wildcard section, first match in file order",
       "[*cn=quillbox test qualified ca 1*]\nURL=http://wild.test/ocsp\nFlags=;IgnoreCertResponderURL;\n"
       "Module=backB.dll\n[*Quillbox*]\nURL=http://second.test/ocsp\nModule=backA.dll\n",
       "backB", "http://wild.test/ocsp", 0},
      {"Default with its module",
       "[Default]\nURL=http://default.test/ocsp\nFlags=;IgnoreCertResponderURL;\nModule=backB.dll\n",
       "backB", "http://default.test/ocsp", 0},
      {"IGNORE in Default", "[Default]\nURL=IGNORE\nFlags=;IgnoreCertResponderURL;\nModule=backB.dll\n",
       nullptr, "", kNoService},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inst = Install("resolve" + std::to_string(n++), c.ini, good);
    const OcspRun run = RunOcspJob(inst->module, kFrontGetOcsp, Erika());
    const std::string log = FrontLines(m_log);
    // After the job the front names the responder its transport was sent to, for a caller
    // left without an answer; "ignore" names none.
    EXPECT_EQ(run.asked, c.url);
    EXPECT_EQ(static_cast<DWORD>(run.askedStatus), c.url.empty() ? QEM_E_EXCEPTION : QEM_S_OK);
    if (!c.module) {
      EXPECT_EQ(static_cast<DWORD>(run.doJob), c.result);
      EXPECT_TRUE(log.empty()) << "nothing loaded or sent:\n" << log;
      continue;
    }
    // The low byte is left open: 0x21000010 would pass as well as 0x21000000. The exact code is
    // therefore not fixed here.
    EXPECT_EQ(static_cast<DWORD>(run.doJob) & 0xFFFFFF00u, 0x21000000u) << run.doJob;
    EXPECT_NE(log.find(std::string(c.module) + " SetJob 0x2021"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(c.module) + " SetData 0x80000080 flags 0x0 bstr " + c.url),
              std::string::npos) << log;
    EXPECT_EQ(log.find("SetData 0xF0010001"), std::string::npos) << "no host interface passed on";
    EXPECT_EQ(run.response, good);
    EXPECT_FALSE(run.basic.empty());
    // DER nests whole encodings, so the basic response must appear unbroken inside the full
    // answer. The check for emptiness comes first because an empty string is found in any text.
    EXPECT_NE(good.find(run.basic), std::string::npos);
  }
  // No URL anywhere: a root names no responder.
  auto inst = Install("none", "", good);
  // Neither an issuer nor a URL is passed and the ini is empty, so the certificate is the only
  // place left to look.
  const OcspRun none = RunOcspJob(
      inst->module, kFrontGetOcsp,
      {{kItemCertificate, ByteArray(FrontDer(qem::testing::kRootRsaCertDer))}});
  EXPECT_EQ(static_cast<DWORD>(none.doJob), kNoResponder);
  EXPECT_EQ(static_cast<DWORD>(none.askedStatus), QEM_E_EXCEPTION) << "no responder to name";
  EXPECT_TRUE(none.asked.empty());
}

TEST_F(OcspFrontTest, TheCheckJobLeavesNoModuleLoaded) {
  // The default transport, qem4OCSP, is bound and released again; nothing is asked.
  auto inst = Install("check", "[Default]\nURL=http://d.test/ocsp\n", "");
  const OcspRun run = RunOcspJob(inst->module, kFrontCheck, Erika());
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  // The section names no Module, so the default transport had to be loaded for the check. It must
  // be gone while the installation, and with it the front, is still alive.
  EXPECT_FALSE(Mapped(inst->Root().string() + "/qem4OCSP.so"));
  // The counterpart: a transport that cannot be loaded makes the check job fail, so success above
  // means that loading really was tried.
  auto missing = Install("check_missing", "[Default]\nURL=http://d.test/ocsp\nModule=none.dll\n", "");
  EXPECT_FALSE(CqemSucceeded(static_cast<DWORD>(RunOcspJob(missing->module, kFrontCheck, Erika()).doJob)));
}

TEST_F(OcspFrontTest, TheBasicResponseOnlyOfASuccessfulAnswer) {
  // unauthorized (6) without response bytes
  auto inst = Install("status6", "[Default]\nURL=http://d.test/ocsp\nModule=backA.dll\n",
                      std::string("\x30\x03\x0A\x01\x06", 5));
  const OcspRun run = RunOcspJob(inst->module, kFrontGetOcsp, Erika());
  // The outer answer still reaches the caller unchanged, so its status can be read; only the
  // request for the basic response, GetData with flags 1, fails.
  EXPECT_EQ(run.response, std::string("\x30\x03\x0A\x01\x06", 5));
  EXPECT_EQ(static_cast<DWORD>(run.basicStatus), QEM_E_EXCEPTION);
}

TEST_F(OcspFrontTest, ACallersUrlGoesToQem4OCSP) {
  auto responder = qem::testing::StartOcspResponder();
  // The Default section is a trap: had it been consulted, backA would have got the job and written
  // to the log, which must stay empty.
  auto inst = Install("default_module", "[Default]\nURL=http://unused.test/\nModule=backA.dll\n", "");
  std::vector<OcspItem> items = Erika();
  items.emplace_back(kItemUrl, Text(responder.url()));
  const OcspRun run = RunOcspJob(inst->module, kFrontGetOcsp, std::move(items));
  EXPECT_EQ(static_cast<DWORD>(run.doJob), QEM_S_OK);
  EXPECT_FALSE(run.response.empty());
  EXPECT_TRUE(FrontLines(m_log).empty()) << "no section consulted";
}

TEST_F(OcspFrontTest, EntryChecks) {
  auto inst = Install("entry", "", "");
  CqemModule& module = inst->module;
  LONG job = 0, status = 0;
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(module.GetData(0, I4(0xC0000002), 0, &out, &status), QEM_E_INVALID_PARAMETER);
  // Job 0 stands for the module itself: it takes this setting, but an item such as the certificate
  // needs an open job.
  EXPECT_EQ(module.SetData(0, I4(0xF0010006), I4(7), 0, &status), QEM_S_OK);
  EXPECT_EQ(module.SetData(0, I4(0x80000010), I4(7), 0, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetJob(I4(0x2012), 0, &job, &status), QEM_E_INVALID_PARAMETER);
  ASSERT_EQ(module.SetJob(I4(0x2022), 0, &job, &status), QEM_S_OK);
  EXPECT_EQ(module.SetData(job, I4(3), I4(1), 0, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.SetData(job, I4(6), I4(3), 1, &status), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(module.GetData(job, I4(4), 0, &out, &status), QEM_E_EXCEPTION) << "a synchronous job";
  // The same question was refused above for job 0; it needs a live job.
  EXPECT_EQ(module.GetData(job, I4(0xC0000002), 0, &out, &status), QEM_S_OK);
  VariantClear(&out);
  module.CloseJob(job, 0, &status);
}

}  // namespace
