// The protocol builder in this process: option 2 from an options script of the test.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "report/protocol_builder.h"
#include "report/report_job.h"
#include "report/tests/property_job.h"
#include "report/vreport_app.h"
#include "testing/files.h"

namespace {

using qem::testing::PropertyJob;

class ProtocolBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = qem::testing::FreshTempPath("options").string() + "/";
  }
  void TearDown() override { CqemVReportApp::Instance().SetOptions(nullptr); }

  // A file-mode options client whose option 2 holds language.
  void Language(const std::string& language) {
    qem::testing::WriteWholeFile(m_folder + "qemOptions.reg",
                                 "Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x00000002]\n"
                                 "\"Type\"=dword:00000008\n\"Value\"=\"" + language + "\"\n\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillbox\\Options\\0x80000000]\n"
                                 "\"Value\"=dword:00000001\n\n");
    CqemOptionsPlaces places;
    places.libraryFolder.SetText(m_folder.c_str());
    CqemVReportApp::Instance().SetOptions(std::make_unique<CqemOptionsClient>(places));
  }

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
  Language("fra");
  EXPECT_NE(Report().find("<caption>Signature Information:</caption>"), std::string::npos)
      << "no language matches: the table of the report before stays";
  Language("Deutsch");
  EXPECT_NE(Report().find("<caption>Informationen zur Signatur:</caption>"), std::string::npos);
}

}  // namespace
