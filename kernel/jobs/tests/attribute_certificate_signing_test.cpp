// Format bit 29 of the signing jobs: the signer's attribute certificates, found in the folder
// the options server names (option 51, qemCFGo registered in this program's registry), go
// with the signature. The CMS signature carries one signed attribute 2.5.4.58 per certificate
// and still verifies with openssl cms; the XML signature hands one 0x800000D0 item per
// certificate to the component (the recording test module in its place). Without the bit, or
// for a signer without attribute certificates, none goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "core/config/options_client.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/sign_file_xml.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/testing/sign_with_job_format.h"
#include "kernel/testing/signer_test_card.h"
#include "platform/contract/signing_ids.h"
#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using namespace signer_test;
using qem::testing::PkiFile;
using qem::testing::ReadFileOrEmpty;
using qem::testing::RunCommand;

// Signs one small text as CMS and as XML, with and without format bit 29, and counts the attribute
// certificates that go with each signature. The suite setup registers the options server and
// points option 51 at a folder with two certificates; each test then gets a new work folder, input
// and log. Both tests walk through the same cases: the CMS test examines the finished file with
// openssl, the XML test the call log of the recording component. Registry, environment and signing
// peers are process-wide, so the teardowns put them back.
constexpr char kOptionsKey[] = "SOFTWARE\\Quillbox\\Options";
constexpr DWORD kSignFileKind = 6;
constexpr DWORD kNoDialogs = 0x80000000u;
// Each test combines its own value with the format of the case. Zero for the attached form adds no
// bit.
constexpr DWORD kAttached = 0, kEnveloping = 0x100;

std::string Base64Of(const std::string& bytes) {
  CqemString raw, text;
  static_cast<void>(raw.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  static_cast<void>(text.Base64Encode(raw));
  return std::string(text.GetText(), text.GetLength());
}

// Counts matches that do not overlap, since the search goes on behind each match: "aa" is found
// twice in "aaaa". The part must not be empty, or the position would never advance. Binary content
// with zero bytes works as well.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

// A failed ASSERT leaves only this helper, not its caller. For a text, size has to include the
// terminating zero.
void SetRegistryValue(const std::string& key, const char* name, DWORD type, const void* data,
                      DWORD size) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(handle, name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// The options server is shared by the suite, while the files and the log belong to the single
// test.
class AttributeCertificateSigning : public ::testing::Test {
 protected:
  // The options server answers option 51 with a folder holding Erika's two attribute
  // certificates; the process's options client connects to it afresh.
  static void SetUpTestSuite() {
    // The variable must be set, because a std::string cannot be assigned from a null pointer.
    s_stage = std::getenv("QEM_STAGE_DIR");
    const auto registered = RunCommand({s_stage + "/qemCFGo", "-RegServer"});
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    // Another process did the registering, hence the reset before this process writes its own
    // keys.
    platform::RegistryReset();
    s_folder = (qem::testing::TestTempDir() / "attribute certificates").string();
    // A file left from an earlier run would count as a further attribute certificate and upset the
    // expected number of two.
    fs::remove_all(s_folder);
    fs::create_directories(s_folder);
    for (const std::string_view file :
         {qem::testing::kSignerAttributeCert1, qem::testing::kSignerAttributeCert2})
      fs::copy_file(PkiFile(file), fs::path(s_folder) / file);
    const DWORD zero = 0, text = VT_BSTR;
    SetRegistryValue(kOptionsKey, "User", REG_DWORD, &zero, sizeof zero);
    // Hexadecimal 33 is 3 * 16 + 3, the option number 51.
    const std::string option = std::string(kOptionsKey) + "\\0x00000033";
    SetRegistryValue(option, "Type", REG_DWORD, &text, sizeof text);
    SetRegistryValue(option, "Value", REG_SZ, s_folder.c_str(),
                     static_cast<DWORD>(s_folder.size() + 1));
    CqemGetOptionsClient().Disconnect();
  }
  // The program's other tests meet the options as they were: no server.
  static void TearDownTestSuite() {
    // The client lets go of the server before the server's registration is removed.
    CqemGetOptionsClient().Disconnect();
    static_cast<void>(
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kOptionsKey) + "\\0x00000033").c_str()));
    static_cast<void>(RunCommand({s_stage + "/qemCFGo", "-UnregServer"}));
    platform::RegistryReset();
  }
  static inline std::string s_stage, s_folder;

  // The folder is emptied first, so no signature or log of an earlier test can be mistaken for a
  // new one.
  void SetUp() override {
    m_folder = (qem::testing::TestTempDir() / "attribute signing").string();
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    m_input = m_folder + "/Vollmacht.txt";
    std::ofstream(m_input, std::ios::binary) << "Vollmacht fuer Los 2\r\n";
    m_log = m_folder + "/kernel.log";
    CqemKernelLog().SetFileName(m_log.c_str());
    for (const std::string_view file :
         {qem::testing::kSignerAttributeCert1, qem::testing::kSignerAttributeCert2})
      m_attributeCerts.push_back(qem::testing::ReadWholeFile(PkiFile(file)));
  }
  // Also runs when an ASSERT ended the test early. The peers must be cleared because they point to
  // a card that lived inside the test's loop.
  void TearDown() override {
    CqemSetXmlSigningPeers(nullptr, nullptr);
    CqemKernelFixedModules().XmlSignature().Unload();
    CqemKernelLog().SetFileName(nullptr);
    // Environment variables outlive the test and would steer the recording module in later ones.
    for (const char* name :
         {"QEM_FIXTURE_LOG", "QEM_FIXTURE_ANSWERS_qem4TSP0", "QEM_FIXTURE_REFUSE"})
      unsetenv(name);
  }

  std::string Log() const { return ReadFileOrEmpty(m_log); }

  CqemSEM m_kernel;
  std::string m_folder, m_input, m_log;
  std::vector<std::string> m_attributeCerts;
};

struct Case {
  const char* name;
  DWORD format;
  bool erika;                     // else Eva, who has none
  size_t carried;                 // attribute certificates that go
  const char* refused = nullptr;  // the item the component refuses
};
// The second case shows that the bit is needed, the third that the bit alone adds nothing.
const Case kCases[] = {
    {"bit 29", kQemFormatAttributeCerts, true, 2},
    {"without bit 29", 0, true, 0},
    {"bit 29 for a signer without attribute certificates", kQemFormatAttributeCerts, false, 0},
};

// An ASSERT that fails in one case ends the whole test, so the remaining cases are then not tried.
TEST_F(AttributeCertificateSigning, ACmsSignatureCarriesOneAttributePerCertificate) {
  Options options;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Card and job are declared before the signer, which holds pointers to them, and are therefore
    // destroyed after it.
    TestCard card(c.erika ? Key::Erika() : Key::Eva());
    CqemWrapIqemJob job;
    SetNumber(job, QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(kAttached | c.format));
    CqemSigner signer(m_kernel);
    signer.m_pCard = &card;
    signer.m_readOption = options.Reader();
    signer.m_pTrustAnchors = &Anchors();
    signer.m_pJob = &job;
    signer.SetContainer("Reader 0;TestCard;0123");
    ASSERT_EQ(signer.Prepare(m_input.c_str(), 1, nullptr), QEM_S_OK);
    ASSERT_EQ(qem::testing::SignWithJobFormat(signer), QEM_S_OK) << Log();
    CqemString der;
    ASSERT_EQ(signer.EncodeSignedData(der, 0), 1u);
    // The stream is a temporary and closes at the end of its statement, so openssl finds the
    // complete file.
    const std::string signature = m_folder + "/signed.p7m";
    std::ofstream(signature, std::ios::binary)
        .write(reinterpret_cast<const char*>(der.GetData()), der.GetLength());

    // The two signers have different roots, one RSA and one EC, so the trusted file depends on the
    // case. The purpose "any" keeps openssl from rejecting the signer certificate for its intended
    // use.
    const auto verified = RunCommand(
        {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", signature, "-CAfile",
         PkiFile(c.erika ? qem::testing::kRootRsaCert : qem::testing::kRootEcCert), "-purpose",
         "any", "-out", m_folder + "/verified.out"});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const auto printed =
        RunCommand({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", signature});
    EXPECT_EQ(Count(printed.output, "(2.5.4.58)"), c.carried) << printed.output;
    // Searching the raw bytes shows that a certificate was embedded unchanged; a count of exactly
    // one also rules out a second copy elsewhere in the signature.
    const std::string bytes = ReadFileOrEmpty(signature);
    for (const std::string& attribute : m_attributeCerts)
      EXPECT_EQ(Count(bytes, attribute), c.carried ? 1u : 0u)
          << "each certificate once, as it is stored";
  }
}

// The component's answers come from files named after the item number, and its calls are read back
// from a log.
TEST_F(AttributeCertificateSigning, AnXmlSignatureHandsOneItemPerCertificateToTheComponent) {
  const std::string calls = m_folder + "/calls.log", answers = m_folder + "/component";
  fs::create_directories(answers);
  // The bytes form a SEQUENCE of 6 bytes holding an OCTET STRING of 4, which are the letters of
  // "Info".
  std::ofstream(answers + "/80000620.der", std::ios::binary) << FromHex("30 06 04 04") << "Info";
  std::ofstream(answers + "/80000650.der", std::ios::binary) << "<Signature/>";
  setenv("QEM_FIXTURE_LOG", calls.c_str(), 1);
  setenv("QEM_FIXTURE_ANSWERS_qem4TSP0", answers.c_str(), 1);
  ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().XmlSignature().Load(
      (std::string(QEM_TEST_FRONT_MODULES) + "/qem4TSP0.so").c_str())));
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  // A component that refuses the first certificate is handed no second; the signature goes on.
  cases.push_back(
      {"bit 29, the component refusing them", kQemFormatAttributeCerts, true, 1, "800000D0"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable is not unset inside the loop, so a refusing case has to stay last in the list.
    if (c.refused) setenv("QEM_FIXTURE_REFUSE", c.refused, 1);
    // Each case starts without a log and without the previous output, so the counts below belong
    // to this case alone.
    fs::remove(calls);
    fs::remove(m_input + ".dsm.xml");
    TestCard card(c.erika ? Key::Erika() : Key::Eva());
    CqemSetXmlSigningPeers(&card, &Anchors());
    CqemWrapIqemJob job;
    SetText(job, QEMJOB_NP_INPUTFILENAME, m_input);
    SetNumber(job, QEMJOB_NP_FILETYPE, 1);
    SetNumber(job, QEMJOB_NP_SIGNATUREFORMAT, static_cast<LONG>(kEnveloping | c.format));
    SetText(job, QEMJOB_NP_TOKEN_CONTAINER, "Reader 0;TestCard;0123");
    CqemFileJob sign(kSignFileKind, m_kernel);
    sign.m_dwDoJobFlags = kNoDialogs;
    ASSERT_EQ(sign.Run(&job), QEM_S_OK) << Log();
    // Holds for the refusing case too: the refusal neither prevents the signature nor causes a
    // second one.
    EXPECT_EQ(card.m_signed, 1);

    const std::string log = ReadFileOrEmpty(calls);
    // A refused call is logged as well, which is why the refusing case expects 1.
    EXPECT_EQ(Count(log, "SetData 0x800000D0 "), c.carried) << log;
    // Each as base64 text, in the file system's order.
    size_t found = 0;
    // The sum is compared, not each certificate, because in the refusing case either of the two
    // may be the one handed over.
    for (const std::string& attribute : m_attributeCerts)
      found += Count(log, "SetData 0x800000D0 flags 0x0 bstr " + Base64Of(attribute));
    EXPECT_EQ(found, c.carried) << log;
    // They go after the format and before the signer's description.
    if (c.carried) {
      // The first such item is compared with the format and the last with the description, so all
      // of them must lie between. With none carried there is no position to compare.
      EXPECT_LT(log.find("SetData 0x80001090"), log.find("SetData 0x800000D0")) << log;
      EXPECT_LT(log.rfind("SetData 0x800000D0"), log.find("SetData 0x80000640")) << log;
    }
  }
}

}  // namespace
