// The time stamp and OCSP answer of a new signature, through the test front modules qem4TSP0
// (answering with `openssl ts -reply`) and qem4OCSP0 (asking an `openssl ocsp` responder), with
// the failure questions answered by a dialog script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cms/signer_info.h"
#include "core/config/language_dlls.h"
#include "core/ident/oid_text.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/testing/sign_with_job_format.h"
#include "kernel/testing/signer_test_card.h"
#include "platform/contract/signing_ids.h"
#include "platform/contract/verify_codes.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace signer_test;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::PkiFile;
using qem::testing::RunCommand;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list and no error, so Count over it is 0. The last
// test relies on this after it has removed the calls log.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts the lines that contain the text, not its occurrences: a line adds 0 or 1. The match is a
// plain substring, so "i4 8" would also count a line with "i4 80".
std::size_t Count(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const auto& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

// Built from pointer and length, because DER holds zero bytes and a C string would end at the
// first one.
std::string BytesOf(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a following openssl command opens it.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Signs one small text file with a test card and keeps the signer, so that a test can look into
// its SignedData afterwards. The front modules, the kernel log, the dialog script and the
// environment belong to the whole process; SetUp and TearDown therefore bring them back to a known
// state around each test. A test loads the fronts it needs and sets its script before SignWith.
class SignerTspTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string german = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    static_cast<void>(CqemKernelLanguageDlls().LoadModule(german.c_str(), 1));
  }
  void SetUp() override {
    m_folder = qem::testing::TestTempDir().string() + "/tsp";
    fs::remove_all(m_folder);
    fs::create_directories(m_folder + "/tsa");
    fs::create_directories(m_folder + "/ocsp");
    m_data = m_folder + "/Vergabe.txt";
    Write(m_data, "Leistungsverzeichnis, Los 1\n");
    m_calls = m_folder + "/calls.log";
    m_log = m_folder + "/kernel.log";
    CqemKernelLog().SetFileName(m_log.c_str());
    m_tsaCommand = AnswerTimeStamps(m_folder);
  }
  // Runs even when an ASSERT has left the test body early, which is why the undoing stands here
  // and not at the end of the tests. A front still loaded would change what the test without front
  // modules sees.
  void TearDown() override {
    DialogScript::Deactivate();
    CqemKernelFixedModules().TimeStampFront().Unload();
    CqemKernelFixedModules().OcspFront().Unload();
    CqemKernelLog().SetFileName(nullptr);
    for (const char* name : {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS_qem4TSP0", "QEM_FIXTURE_ANSWERS_qem4OCSP0",
                             "QEM_FIXTURE_DOJOB_qem4TSP0", "QEM_FIXTURE_DOJOB_qem4OCSP0"})
      unsetenv(name);
  }

  // ASSERT_TRUE leaves only this helper; after a failed load the calling test still goes on and
  // fails at its later checks.
  void LoadFront(CqemModule& module, const char* name) {
    ASSERT_TRUE(CqemSucceeded(module.Load((std::string(QEM_TEST_FRONT_MODULES) + "/" + name).c_str())));
  }
  void AskResponder(const qem::testing::LoopbackServer& responder) { AnswerOcsp(m_folder, responder.url()); }
  // The buttons answer the dialogs in the order given. An empty list is a script too: together
  // with Failures().empty() it states that no dialog came up.
  void Script(std::initializer_list<const char*> buttons) {
    std::vector<DialogStep> steps;
    for (const char* button : buttons) {
      DialogStep step;
      step.button = button;
      steps.push_back(step);
    }
    DialogScript::Activate(DialogScript(steps));
  }

  // Signs the data with the format and the key; the signer stays for the checks.
  DWORD SignWith(DWORD format, Key key = Key::Erika()) {
    m_card = std::make_unique<TestCard>(std::move(key));
    m_job = std::make_unique<CqemWrapIqemJob>();
    SetNumber(*m_job, QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(format));
    m_signer = std::make_unique<CqemSigner>(m_kernel);
    m_signer->m_pCard = m_card.get();
    m_signer->m_readOption = m_options.Reader();
    m_signer->m_pTrustAnchors = m_anchors;
    m_signer->m_pJob = m_job.get();
    m_signer->SetContainer("Reader 0;TestCard;0123");
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only return from functions without
    // a result.
    EXPECT_EQ(m_signer->Prepare(m_data.c_str(), 1, nullptr), QEM_S_OK);
    ::testing::internal::CaptureStderr();
    const DWORD result = qem::testing::SignWithJobFormat(*m_signer);
    m_shown = ::testing::internal::GetCapturedStderr();
    return result;
  }

  // Looks at the first signer. No signer and no such attribute both give an empty string, so a
  // test for absence must also check that the signing itself succeeded.
  std::string Attribute(const char* oid) {
    CqemString oidDer, value;
    EXPECT_TRUE(CqemSucceeded(CqemOidFromText(oid, oidDer, kQemOidElement)));
    const CqemSignerInfo* info = m_signer->m_signedData.m_signerInfos.GetSigner(0);
    if (!info || !CqemSucceeded(info->GetAttribute(FALSE, oidDer, value))) return {};
    return BytesOf(value);
  }

  std::string Log() const { return qem::testing::ReadFileOrEmpty(m_log); }

  CqemSEM m_kernel;
  Options m_options;
  CqemCertList* m_anchors = &Anchors();
  std::unique_ptr<TestCard> m_card;
  std::unique_ptr<CqemWrapIqemJob> m_job;
  // Declared after the card, the job, the options and the kernel it points to: members are
  // destroyed in reverse order, so the signer goes before them.
  std::unique_ptr<CqemSigner> m_signer;
  std::string m_folder, m_data, m_calls, m_log, m_tsaCommand, m_shown;
};

TEST_F(SignerTspTest, TimeStampAndOcspAnswerBecomeUnsignedAttributesThatOpensslAccepts) {
  LoadFront(CqemKernelFixedModules().TimeStampFront(), "qem4TSP0.so");
  LoadFront(CqemKernelFixedModules().OcspFront(), "qem4OCSP0.so");
  qem::testing::LoopbackServer responder = qem::testing::StartOcspResponder();
  AskResponder(responder);
  ASSERT_EQ(SignWith(kQemFormatTimeStamp | kQemFormatOcsp), QEM_S_OK) << Log() << m_shown;

  CqemString der;
  ASSERT_EQ(m_signer->EncodeSignedData(der, 0), 1u);
  const std::string signature = m_folder + "/stamped.p7m";
  Write(signature, BytesOf(der));
  // Only the root is given as trusted. The verification can therefore succeed only if the
  // signature itself carries the CA certificate between the root and the signer.
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature,
                                    "-CAfile", PkiFile(qem::testing::kRootRsaCert), "-out", m_folder + "/out"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;

  // The token's imprint is the signature value.
  const std::string token = Attribute("1.2.840.113549.1.9.16.2.14");
  ASSERT_FALSE(token.empty());
  Write(m_folder + "/token.der", token);
  Write(m_folder + "/value.bin", BytesOf(m_signer->m_signatureValue));
  // With -token_in openssl takes the bare token instead of a whole time stamp response; the CA
  // certificate is handed over as untrusted, to build the chain up to the root.
  const auto ts = RunCommand({"openssl", "ts", "-verify", "-data", m_folder + "/value.bin", "-in", m_folder + "/token.der",
                              "-token_in", "-CAfile", PkiFile(qem::testing::kRootRsaCert), "-untrusted",
                              PkiFile(qem::testing::kIntermediateCert)});
  EXPECT_EQ(ts.exitCode, 0) << ts.output;
  EXPECT_NE(ts.output.find("Verification: OK"), std::string::npos) << ts.output;

  // revocationValues { [1] { SEQUENCE OF { the responder's answer } } }.
  const std::string values = Attribute("1.2.840.113549.1.9.16.2.24");
  ASSERT_GT(values.size(), 8u);
  EXPECT_EQ(static_cast<unsigned char>(values[0]), 0x30);
  std::size_t answerAt = 0;
  // Steps over three DER headers to the answer's first byte. A header is the tag, one length byte
  // and, in the long form, as many further bytes as the low seven bits say: first 0x45 moves on by
  // 2, first 0x82 by 4.
  for (const unsigned char tag : {0x30, 0xA1, 0x30}) {
    ASSERT_LT(answerAt + 2, values.size());
    EXPECT_EQ(static_cast<unsigned char>(values[answerAt]), tag);
    const unsigned char first = static_cast<unsigned char>(values[answerAt + 1]);
    answerAt += 2 + ((first & 0x80) ? (first & 0x7F) : 0);
  }
  Write(m_folder + "/answer.der", values.substr(answerAt));
  // The stored answer must be byte for byte the one the responder delivered; encoded anew, its
  // signature might no longer fit.
  EXPECT_EQ(values.substr(answerAt), qem::testing::ReadWholeFile(m_folder + "/ocsp/80000110.der"));
  const auto ocsp = RunCommand({"openssl", "ocsp", "-respin", m_folder + "/answer.der", "-noverify", "-resp_text"});
  EXPECT_NE(ocsp.output.find("Cert Status: good"), std::string::npos) << ocsp.output;

  const auto calls = Lines(m_calls);
  EXPECT_EQ(Count(calls, "qem4TSP0 SetJob 0x2013"), 1u);
  EXPECT_EQ(Count(calls, "qem4TSP0 SetJob 0x2011"), 1u);
  EXPECT_EQ(Count(calls, "qem4TSP0 SetData 0x80000400 flags 0x0 i4 8"), 1u);
  EXPECT_EQ(Count(calls, "qem4OCSP0 SetJob 0x2022"), 1u);
  EXPECT_EQ(Count(calls, "qem4OCSP0 SetJob 0x2021"), 1u);
}

TEST_F(SignerTspTest, ATimeStampAuthorityThatIsDownIsAskedUntilIgnored) {
  LoadFront(CqemKernelFixedModules().TimeStampFront(), "qem4TSP0.so");
  // The shell test exits with an error for job 2011 alone, so the other job of the front still
  // works and the request itself is what fails.
  setenv("QEM_FIXTURE_DOJOB_qem4TSP0", "[ \"$QEM_FIXTURE_JOB\" != 2011 ]", 1);
  Script({"IDRETRY", "IDRETRY", "IDIGNORE"});
  ASSERT_EQ(SignWith(kQemFormatTimeStamp), QEM_S_OK) << Log();
  EXPECT_TRUE(DialogScript::Failures().empty()) << m_shown;
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "three questions, no further message";
  const auto calls = Lines(m_calls);
  EXPECT_EQ(Count(calls, "qem4TSP0 SetJob 0x2011"), 3u);
  // The waiting time doubles with each retry: 8, 16, 32, one line in the log for each.
  for (const char* timeout : {"i4 8", "i4 16", "i4 32"})
    EXPECT_EQ(Count(calls, std::string("SetData 0x80000400 flags 0x0 ") + timeout), 1u) << timeout;
  EXPECT_TRUE(Attribute("1.2.840.113549.1.9.16.2.14").empty());
  EXPECT_EQ(Log().find("TSP error"), std::string::npos);
  EXPECT_NE(m_shown.find("Fehler beim Einholen eines Zeitstempels"), std::string::npos) << m_shown;

  // Abort fails the signature, and the silent form asks nothing and goes on.
  Script({"IDABORT"});
  EXPECT_EQ(SignWith(kQemFormatTimeStamp), kQemStatusAborted);
  EXPECT_EQ(m_signer->m_signedData.m_signerInfos.GetCount(), 0u);
  Script({});
  EXPECT_EQ(SignWith(kQemFormatTimeStamp | kQemFormatSilentTimeStamp), QEM_S_OK);
  EXPECT_TRUE(DialogScript::Failures().empty()) << m_shown;
}

TEST_F(SignerTspTest, ATokenOverOtherBytesLeadsToTheQuestionNotToAStoredToken) {
  LoadFront(CqemKernelFixedModules().TimeStampFront(), "qem4TSP0.so");
  // Exchanges the step that writes the data to be stamped. If the command no longer held that
  // text, find would give npos and replace would throw, so the test cannot pass with the unchanged
  // command.
  std::string other = m_tsaCommand;
  other.replace(other.find("openssl base64 -d -A -in 800010C0.in -out data.bin"),
                std::string("openssl base64 -d -A -in 800010C0.in -out data.bin").size(), "echo andere > data.bin");
  setenv("QEM_FIXTURE_DOJOB_qem4TSP0", other.c_str(), 1);
  Script({"IDIGNORE"});
  ASSERT_EQ(SignWith(kQemFormatTimeStamp), QEM_S_OK) << Log();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << m_shown;
  // Shows that the authority did answer. The empty attribute below then comes from the refused
  // token and not from a failed request.
  EXPECT_TRUE(qem::testing::ReadFileOrEmpty(m_folder + "/tsa/80000130.der").size() > 0) << "a token was delivered";
  EXPECT_TRUE(Attribute("1.2.840.113549.1.9.16.2.14").empty());
}

TEST_F(SignerTspTest, WithoutFrontModulesTheSignatureIsWrittenAfterOneMessage) {
  // One message for each of the two front modules; with both steps used up and no failure, there
  // was no third.
  Script({"IDOK", "IDOK"});
  ASSERT_EQ(SignWith(kQemFormatTimeStamp | kQemFormatOcsp), QEM_S_OK);
  EXPECT_TRUE(DialogScript::Failures().empty()) << m_shown;
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_NE(m_shown.find(CqemKernelText(kQemTextNoTspModule).GetText()), std::string::npos) << m_shown;
  EXPECT_NE(m_shown.find(CqemKernelText(kQemTextNoOcspModule).GetText()), std::string::npos) << m_shown;
  EXPECT_NE(Log().find("TSP error, rv == 0xE100FFF3"), std::string::npos) << Log();
  EXPECT_NE(Log().find("OCSP error, rv == 0xE100FFF3"), std::string::npos) << Log();
  EXPECT_EQ(m_signer->m_signedData.m_signerInfos.GetCount(), 1u);
}

TEST_F(SignerTspTest, ARevokedSignerCertificateIsNotSigned) {
  LoadFront(CqemKernelFixedModules().OcspFront(), "qem4OCSP0.so");
  qem::testing::LoopbackServer responder = qem::testing::StartOcspResponder();
  AskResponder(responder);
  Script({"IDOK"});
  EXPECT_EQ(SignWith(kQemFormatOcsp, Key::Max()), QEM_E_VERIFY_CERTIFICATE_FAILED) << Log();
  // The certificates are checked as well as the signers: a refused signing leaves neither behind
  // in the SignedData.
  EXPECT_EQ(m_signer->m_signedData.m_signerInfos.GetCount(), 0u);
  EXPECT_EQ(m_signer->m_signedData.m_certificates.GetCount(), 0u);
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the failure message, no question";
  EXPECT_NE(Log().find("OCSP error, rv == 0xE1002004"), std::string::npos) << Log();

  // A certificate whose issuer is not known: no OCSP request at all and no message.
  fs::remove(m_calls);
  Script({});
  // An empty list takes the place of the usual anchors; SignWith hands m_anchors to the new
  // signer, so the change must come before the call.
  CqemCertList none;
  m_anchors = &none;
  EXPECT_EQ(SignWith(kQemFormatOcsp, Key::Eva()), QEM_S_OK);
  EXPECT_EQ(Count(Lines(m_calls), "qem4OCSP0 SetJob"), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty()) << m_shown;
  // The signer still points to the local list, which ends with this test body, while m_signer
  // would live on until the fixture is destroyed. So it is released here.
  m_signer.reset();
}

}  // namespace
