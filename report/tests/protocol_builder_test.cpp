// The protocol builder in this process: option 2 from an options script of the test.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "core/cert/cert_list.h"
#include "platform/os/path.h"
#include "report/protocol_builder.h"
#include "report/report_data.h"
#include "report/report_trust_anchors.h"
#include "report/report_job.h"
#include "report/tests/property_job.h"
#include "report/vreport_app.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PropertyJob;

// The options live in the one CqemVReportApp of the process and would reach the next test. Each
// test therefore installs its own client through Language, and TearDown takes it away again.
class ProtocolBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    // File names are appended to this string directly, hence the slash at its end.
    m_folder = qem::testing::FreshTempPath("options").string() + "/";
    // Reports go to a documents folder of the test's own.
    setenv("XDG_DOCUMENTS_DIR", qem::testing::TempPath("documents").c_str(), 1);
  }
  void TearDown() override { CqemVReportApp::Instance().SetOptions(nullptr); }

  // A file-mode options client whose option 2 holds language.
  // With reportFolder, option 53 holds it.
  void Language(const std::string& language, const std::string& reportFolder = "") {
    // 0x35 is option 53. Without a report folder the whole key is left out, so the option is
    // absent rather than empty.
    const std::string folderOption =
        reportFolder.empty() ? ""
                             : "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000035]\n"
                               "\"Type\"=dword:00000008\n\"Value\"=\"" + reportFolder + "\"\n\n";
    qem::testing::WriteWholeFile(m_folder + "qemOptions.reg",
                                 "Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000002]\n"
                                 "\"Type\"=dword:00000008\n\"Value\"=\"" + language + "\"\n\n" + folderOption +
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n"
                                 "\"Value\"=dword:00000001\n\n");
    CqemOptionsPlaces places;
    places.libraryFolder.SetText(m_folder.c_str());
    // A new client takes the place of the one before, so a test can call Language again to change
    // the options between two reports.
    CqemVReportApp::Instance().SetOptions(std::make_unique<CqemOptionsClient>(places));
  }

  // Runs the builder on a job with one signatory and returns property 0x8000800F. Nothing here
  // sets that property, so its text comes from the builder. The job is declared before the record
  // and so outlives it.
  std::string Report() {
    const auto job = PropertyJob::Make();
    job->SetText(0x80008000u, "XMLTXT");
    job->SetNumber(0x80002002u, 1);
    job->SetText(0x80002090u, "Erika");
    CqemReportJob record;
    record.m_job.m_interface = platform::ComPtr<IqemJob>(static_cast<IqemJob*>(job.Get()));
    EXPECT_EQ(BuildVerificationProtocol(&record), QEM_S_OK);
    return job->Text(0x8000800Fu);
  }

  std::string m_folder;
};

TEST_F(ProtocolBuilder, OptionTwoChoosesTheBuiltInTexts) {
  EXPECT_EQ(BuildVerificationProtocol(nullptr), QEM_E_NULL_POINTER);
  Language("ENGLISH");
  const std::string english = Report();
  EXPECT_NE(english.find("<caption>Signature Information:</caption>"), std::string::npos) << english;
  EXPECT_NE(english.find("- The signatures were not verified."), std::string::npos) << english;
  // This step relies on the English report just before it: "fra" selects nothing, and the texts
  // still in place are the English ones. In a different order the expected caption would be
  // another.
  Language("fra");
  EXPECT_NE(Report().find("<caption>Signature Information:</caption>"), std::string::npos)
      << "no language matches: the table of the report before stays";
  Language("Deutsch");
  const std::string german = Report();
  EXPECT_NE(german.find("<caption>Informationen zur Signatur:</caption>"), std::string::npos);
  EXPECT_NE(german.find("- Die Signaturen wurden nicht geprüft."), std::string::npos) << german;
}

TEST_F(ProtocolBuilder, NamesDescriptionsAndTimesOfTheJob) {
  Language("deu");
  {
    SCOPED_TRACE("no job object, no items");
    // The record has no job interface at all. The builder still succeeds and writes a report under
    // a default name in the documents folder.
    CqemReportJob record;
    EXPECT_EQ(BuildVerificationProtocol(&record), QEM_S_OK) << "the PDF is written";
    // The data belongs to the application object and not to the record, so it can be examined
    // after the call. It shows the latest report.
    CqemReportData& data = CqemVReportApp::Instance().Data();
    EXPECT_TRUE(data.m_signatures.empty());
    EXPECT_TRUE(record.Item(0x80008140u)->IsEmpty()) << "without a job object the file name stays empty";
    EXPECT_FALSE(data.m_environment.m_texts[2].IsEmpty()) << "the process's user";
    EXPECT_STREQ(CqemVReportApp::Instance().GetLastReportPath().GetText(), "") << "a written report empties it";
    char documents[MAX_PATH] = {};
    // The folder is the one SetUp put into XDG_DOCUMENTS_DIR. The test stops on failure because
    // the path below is made from the buffer.
    ASSERT_GE(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), 0);
    const std::filesystem::path written = std::filesystem::path(documents) / "VerificationProtocols/unknownFile.pdf";
    EXPECT_TRUE(std::filesystem::is_regular_file(written)) << written;
    // Removed so that a later run cannot mistake this file for its own.
    std::filesystem::remove(written);
  }
  const auto job = PropertyJob::Make();
  job->SetText(0x80008000u, "XMLTXT");
  job->SetText(0x80002020u, "20260101120000Z");
  job->SetText(0x80008282u, "/tmp/given.PDF");
  CqemReportJob record;
  record.m_job.m_interface = platform::ComPtr<IqemJob>(static_cast<IqemJob*>(job.Get()));
  // The description is set in the record and not in the job object. It is expected to turn up
  // under 0x80008190 and in the report's header.
  record.Item(0x80008170u)->SetText("Vertrag");
  ASSERT_EQ(BuildVerificationProtocol(&record), QEM_S_OK);
  EXPECT_STREQ(record.Item(0x80008140u)->GetText(), "unknownFile") << "the job object names no file";
  EXPECT_STREQ(record.Item(0x80008190u)->GetText(), "Vertrag") << "the second description stands in";
  CqemReportData& data = CqemVReportApp::Instance().Data();
  EXPECT_STREQ(data.m_header.m_signatureDescription.GetText(), "Vertrag");
  const std::string reference = data.m_environment.m_texts[1].GetText();
  EXPECT_FALSE(reference.empty());
  EXPECT_EQ(reference.find("\r\n"), std::string::npos);
  EXPECT_STREQ(CqemVReportApp::Instance().GetLastReportPath().GetText(), "/tmp/given.PDF");
}

// Where the report goes: the folder or ".pdf" file of 0x80008282, option 53, the documents
// folder's "VerificationProtocols"; the name from the document, the description and the first
// signatory, each part made safe.
TEST_F(ProtocolBuilder, ReportPlacement) {
  const std::string out = m_folder + "out";
  char documents[MAX_PATH] = {};
  ASSERT_GE(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), 0);
  const std::string protocols = std::string(documents) + "/VerificationProtocols/";
  // Two of the names worked through: "C:/docs/a\b.pdf" is cut after its last slash to "a\b.pdf",
  // and the backslash becomes "_". For "no climbing out", ".." becomes "__" and "../up" becomes
  // "___up"; with the "_" that joins the parts this makes six underscores before "up".
  const struct {
    const char* name;
    std::string reportFile;  // 0x80008282, empty: not given
    std::string option53;
    std::string fileName;  // 0x80008140
    std::string environment;  // property 0x80008170
    std::string expected;
  } cases[] = {
      {"folder of 0x80008282", out, "", "doc.txt", "", out + "/doc.txt_Muster.pdf"},
      {"a path ending in .PDF", out + "/Given.PDF", "", "doc.txt", "", out + "/Given.PDF"},
      {"option 53", "", m_folder + "opt53", "doc.txt", "Vertrag", m_folder + "opt53/doc.txt_Vertrag_Muster.pdf"},
      {"documents folder", "", "", "doc.txt", "", protocols + "doc.txt_Muster.pdf"},
      {"slash before backslash", out, "", "C:/docs/a\\b.pdf", "", out + "/a_b.pdf_Muster.pdf"},
      {"colon and question mark", out, "", "x:y?.txt", "", out + "/x_y_.txt_Muster.pdf"},
      {"no climbing out", out, "", "..", "../up", out + "/______up_Muster.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty option53 leaves the option out, so the case falls through to the documents folder
    // unless 0x80008282 is given.
    Language("deu", c.option53);
    const auto job = PropertyJob::Make();
    // The property is left unset when the case has no value, which is not the same as setting an
    // empty text.
    if (!c.reportFile.empty()) job->SetText(0x80008282u, c.reportFile);
    job->SetText(0x80008140u, c.fileName);
    if (!c.environment.empty()) job->SetText(0x80008170u, c.environment);
    job->SetNumber(0x80002002u, 1);
    job->SetText(0x80002090u, "Muster");
    CqemReportJob record;
    record.m_job.m_interface = platform::ComPtr<IqemJob>(static_cast<IqemJob*>(job.Get()));
    EXPECT_EQ(BuildVerificationProtocol(&record), QEM_S_OK);
    // The beginning of the file is compared, so a file of the right name that is no PDF fails as
    // well.
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(c.expected).rfind("%PDF-1.4", 0), 0u) << c.expected;
    std::filesystem::remove(c.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(out + "/VerificationProtocols")) << "no folder name added to 0x80008282";
}

TEST_F(ProtocolBuilder, TrustAnchorsFromTheRootStoreAndTheCertificateFolder) {
  // The store is a text file with one line for each root: the word "certificate" and the DER bytes
  // in Base64.
  std::string store;
  for (std::string_view root : {qem::testing::kRootRsaCertDer, qem::testing::kRootEcCertDer}) {
    CqemString der, text;
    const auto bytes = qem::testing::ReadPkiFile(root);
    ASSERT_EQ(der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    ASSERT_EQ(text.Base64Encode(der), 1u);
    store += std::string("certificate ") + text.GetText() + "\n";
  }
  // The root store is looked up under XDG_CONFIG_HOME, so the variable must be set in the
  // environment the test runs in.
  qem::testing::WriteWholeFile(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "quillbox/certstore/Root.store",
                               store);
  Language("deu");  // no option 0x32
  // The same list is filled twice. The count of 3 after the second call shows that the two roots
  // of the first are not counted again; appending would give 5.
  CqemCertList anchors;
  ASSERT_EQ(LoadReportTrustAnchors(anchors), QEM_S_OK);
  EXPECT_EQ(anchors.GetCount(), 2u) << "the root store alone";

  const std::string folder = m_folder + "certificates/";
  qem::testing::WriteWholeFile(folder + "ca1.cer", qem::testing::ReadWholeFile(qem::testing::PkiFile(qem::testing::kIntermediateCertDer)));
  // Replaces the options file that Language wrote, now with option 0x32 naming the certificate
  // folder. The new client below is what brings it into use.
  qem::testing::WriteWholeFile(m_folder + "qemOptions.reg",
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000032]\n"
                               "\"Type\"=dword:00000008\n\"Value\"=\"" + folder + "\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n"
                               "\"Value\"=dword:00000001\n\n");
  CqemOptionsPlaces places;
  places.libraryFolder.SetText(m_folder.c_str());
  CqemVReportApp::Instance().SetOptions(std::make_unique<CqemOptionsClient>(places));
  ASSERT_EQ(LoadReportTrustAnchors(anchors), QEM_S_OK);
  EXPECT_EQ(anchors.GetCount(), 3u) << "and the folder's certificate";
  // The store is outside the test's own folder and would otherwise supply roots to later tests.
  std::filesystem::remove(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "quillbox/certstore/Root.store");
}

}  // namespace
