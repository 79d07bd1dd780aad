// DevelopeFile's naming by a ".qbz" document type: openssl's envelopes opened with Erika's
// encryption key on the test card while the fixture document component takes every file for a
// ".qbz" container. An output without extension gains ".qbz", a signed content's signature
// ".qbz.p7s" (which openssl verifies over the renamed data); a name with a dot or a taken
// target stays as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/testing/data_job_fixture.h"
#include "platform/contract/signing_ids.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace data_job_test;
namespace fs = std::filesystem;
using qem::testing::PkiFile;

// kDevelopeFile is the job kind passed to RunFile, while kSignedContent goes into the job as
// QEMJOB_NP_FILETYPE.
constexpr DWORD kDevelopeFile = 5;
constexpr LONG kSignedContent = 119;

// Loads the document module and puts the test card in place before each test, so that a test only
// has to build an envelope and run Develope on it.
class QbzRenameTest : public DataJobTest {
 protected:
  void SetUp() override {
    DataJobTest::SetUp();
    ASSERT_TRUE(CqemSucceeded(CqemKernelFixedModules().Document().Load(QEM_QBZ_DOCUMENT_MODULE)));
    m_card = std::make_unique<TestDataCard>(signer_test::Key{
        PkiFile(qem::testing::kEncryptionCertDer), PkiFile(qem::testing::kEncryptionKey)});
    // The key entry belongs to the card, so this pointer is only borrowed. It is filled in before
    // AddCard puts the card into the kernel's list.
    CqemCardKeyEntry* key = m_card->m_card->m_keys.GetAt(0);
    const std::string der = Read(PkiFile(qem::testing::kEncryptionCertDer));
    // SetBytes reports success as 1, unlike the job calls, which return QEM_S_OK. Decode works on
    // the bytes stored here and so has to come after it.
    ASSERT_EQ(key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    key->m_certificate.Decode();
    key->m_strContainerName.SetText("QemSim Leser 1;Verschluesselung;02");
    ASSERT_EQ(CqemKernelCardLayer().AddCard(m_card->m_card), QEM_S_OK);
    // Only a raw pointer is handed over. m_card keeps the ownership and has to outlive every job a
    // test runs.
    CqemSetDataJobCard(m_card.get());
    m_content = "Angebotscontainer fuer Los 4\n";
    m_data = File("Angebot");
    Write(m_data, m_content);
  }
  // The document module and the card list are reached through kernel-wide accessors, not through
  // the fixture, so they are emptied here or the next test would start with them.
  void TearDown() override {
    CqemKernelFixedModules().Document().Unload();
    CqemKernelCardLayer().Clear();
    DataJobTest::TearDown();
  }

  // openssl's envelope of file for Erika's encryption certificate.
  std::string Envelope(const std::string& file, const std::string& name) {
    const std::string envelope = File(name);
    const auto made = Openssl({"cms", "-encrypt", "-binary", "-aes256", "-outform", "DER", "-in",
                               file, "-out", envelope, PkiFile(qem::testing::kEncryptionCert)});
    // EXPECT instead of ASSERT, because a fatal assertion can't be used in a function that returns
    // a value. openssl's output becomes the failure message.
    EXPECT_TRUE(made.first) << made.second;
    return envelope;
  }

  DWORD Develope(const std::string& envelope, const std::string& output, LONG type = 1) {
    auto job =
        NewJob(0x2401, {{QEMJOB_NP_INPUTFILENAME, envelope}, {QEMJOB_NP_OUTPUTFILENAME, output}},
               {{QEMJOB_NP_FILETYPE, type}});
    return RunFile(kDevelopeFile, job.Get());
  }

  std::unique_ptr<TestDataCard> m_card;
  std::string m_content, m_data;
};

TEST_F(QbzRenameTest, AnOutputWithoutExtensionTakesTheContainersExtension) {
  const std::string envelope = Envelope(m_data, "Angebot.p7m");
  // With taken set, a file named output plus ".qbz" exists before the job runs; expected is the
  // path that must hold the content afterwards.
  struct Case {
    const char* name;
    std::string output;
    bool taken;
    std::string expected;
  };
  const Case kCases[] = {
      {"no extension", File("Bieterangebot"), false, File("Bieterangebot.qbz")},
      {"an extension of its own", File("Bieterangebot.dat"), false, File("Bieterangebot.dat")},
      {"the container's name taken", File("Belegt"), true, File("Belegt")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.taken) Write(c.output + ".qbz", "vorher");
    EXPECT_EQ(Develope(envelope, c.output), QEM_S_OK) << Read(m_log);
    EXPECT_EQ(Read(c.expected), m_content);
    // The plain output may exist only where no rename was due: "Bieterangebot" must be gone once
    // "Bieterangebot.qbz" is there, while "Bieterangebot.dat" and "Belegt" must remain.
    EXPECT_EQ(fs::exists(c.output), c.expected == c.output);
    if (c.taken) {
      EXPECT_EQ(Read(c.output + ".qbz"), "vorher") << "never moved over another file";
    }
  }
}

TEST_F(QbzRenameTest, ASignedContentsDataAndSignatureAreRenamedTogether) {
  const std::string signedFile = File("Angebot.p7m");
  // -nodetach embeds the content in the signature, so one file carries both into the envelope, and
  // -binary keeps openssl from translating line ends.
  const auto made = Openssl(
      {"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", m_data, "-out", signedFile,
       "-signer", PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey)});
  ASSERT_TRUE(made.first) << made.second;
  // Two layers: the envelope holds the signed message, which holds the data. One job with
  // kSignedContent has to undo both.
  const std::string envelope = Envelope(signedFile, "Angebot.p7m.p7m");
  const std::string output = File("Signiert");
  ASSERT_EQ(Develope(envelope, output, kSignedContent), QEM_S_OK) << Read(m_log);
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(output + ".p7s"));
  EXPECT_EQ(Read(output + ".qbz"), m_content);
  // The signature file is now detached, so openssl needs the data through -content. Success shows
  // that the two renamed files still belong together.
  const auto verified = Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in",
                                 output + ".qbz.p7s", "-content", output + ".qbz", "-CAfile",
                                 PkiFile(qem::testing::kRsaChain), "-out", File("verified.out")});
  EXPECT_TRUE(verified.first) << verified.second;
  EXPECT_EQ(Read(File("verified.out")), m_content);
}

}  // namespace
