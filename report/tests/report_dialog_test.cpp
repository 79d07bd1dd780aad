// Button 570 of the kernel's verification result dialog: the staged report module beside the
// kernel (this program, which links the kernel and exports its look-ups) gets the job and the
// verified document, and the protocol reaches the job.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/dialogs/verify_dialogs.h"
#include "kernel/base/kernel.h"
#include "kernel/jobs/signer.h"
#include "kernel/jobs/verify_job.h"
#include "kernel/base/wrap_iqem_job.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;

// Signs a small file with openssl, loads and verifies the result in the kernel, and leaves the
// verified signer ready for a dialog. Each test then attaches the signer, a job and the data
// file's path to a CqemVerifyResultDialog, activates a script for the save dialog and clicks the
// report button. What counts is the outcome: PDFs on disk, and in the first test the protocol in
// the job.
class ReportButton : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Reports go to a documents folder of the test's own.
    setenv("XDG_DOCUMENTS_DIR", qem::testing::TempPath("documents").c_str(), 1);
    // The name holds markup characters, a blank and a non-ASCII letter, so it has to survive the
    // file system, the command line and the XML.
    m_data = qem::testing::TempPath("report_button/Los A<B & C> ä.txt");
    std::filesystem::create_directories(std::filesystem::path(m_data).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // openssl reads the file.
    std::ofstream(m_data, std::ios::binary) << "Angebot fuer Los 9\r\n";
    const std::string signature = m_data + ".p7m";
    // -nodetach puts the content into the signature file, and -binary keeps it from being
    // converted as text. -certfile adds the intermediate certificate, which the path from the
    // signer to the root needs.
    const auto made = qem::testing::RunCommand(
        {"openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", "sha256", "-in", m_data, "-out",
         signature, "-certfile", PkiFile(qem::testing::kIntermediateCert), "-signer", PkiFile(qem::testing::kSignerCert),
         "-inkey", PkiFile(qem::testing::kSignerKey)});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (auto name : {qem::testing::kRootRsaCertDer, qem::testing::kIntermediateCertDer}) {
      auto certificate = std::make_unique<CqemCertificate>();
      const auto bytes = qem::testing::ReadPkiFile(name);
      ASSERT_EQ(certificate->m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
      ASSERT_EQ(certificate->Decode(), 1u);
      // Of the two certificates the root alone gets a trust level. It has to be set before the
      // move below, after which the pointer is empty.
      if (name == qem::testing::kRootRsaCertDer) certificate->m_bTrustLevel = 6;
      m_anchors.Add(std::move(certificate));
    }
    m_signer = std::make_unique<CqemSigner>(m_kernel);
    // The signer keeps a plain pointer to the fixture's list, which has to be filled before Verify
    // runs and must outlive the signer.
    m_signer->m_pTrustAnchors = &m_anchors;
    ASSERT_TRUE(CqemSucceeded(m_signer->LoadSignature(CqemString(signature.c_str()))));
    // The status is dropped because the tests look at what the dialog and the report make of the
    // verification.
    static_cast<void>(m_signer->Verify(0));
  }

  // Members are destroyed in reverse order, so the signer goes before the anchors and the kernel
  // it refers to. Keep this order when adding members.
  CqemSEM m_kernel;
  CqemCertList m_anchors;
  std::unique_ptr<CqemSigner> m_signer;
  std::string m_data;
};

// Runs the whole way from the click to the saved PDF and the XML property of the job.
TEST_F(ReportButton, RunsTheStagedModuleAndTheProtocolReachesTheJob) {
  ASSERT_TRUE(CqemVerifyReportModuleAvailable()) << "qemVReport beside the kernel";
  CqemWrapIqemJob job;
  job.m_dwJobId = 0x2100;
  CqemVerifyResultDialog dialog(nullptr);
  // Signer, job and data file are attached before OnInitDialog, so that the button's state can
  // take them into account.
  dialog.m_pSigner = m_signer.get();
  dialog.m_pJob = &job;
  dialog.m_strDataFile = QString::fromStdString(m_data);
  ASSERT_TRUE(dialog.OnInitDialog());
  // The dialog itself is not shown, so isVisible would be false; isVisibleTo asks whether the
  // button would appear along with it.
  ASSERT_TRUE(dialog.ReportButton()->isVisibleTo(&dialog));
  ASSERT_TRUE(dialog.ReportButton()->isEnabled());
  // The report asks where to save it: the proposed name is taken.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({platform::ui::DialogStep{}}));
  // click() runs the handler before it returns. The script therefore has to be active beforehand,
  // and the results can be checked right after.
  dialog.ReportButton()->click();
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
  platform::ui::DialogScript::Deactivate();
  // Any PDF in the folder counts, so a second report or a missing one both fail; the proposed name
  // itself is not fixed here.
  std::size_t reports = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(qem::testing::TempPath("documents/VerificationProtocols")))
    reports += entry.path().extension() == ".pdf" ? 1 : 0;
  EXPECT_EQ(reports, 1u) << "the proposed name in the documents folder's VerificationProtocols";
  CqemString xml;
  ASSERT_EQ(job.GetString(0x8000800Fu, xml), QEM_S_OK) << "the protocol is handed back";
  // Built with the length, so the whole value is compared even if it held a zero character.
  const std::string text(xml.GetText(), xml.GetLength());
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
  // The raw XML is searched here, hence the escaped form of the file name.
  EXPECT_NE(text.find("Los A&lt;B &amp; C&gt; ä.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("- Unterzeichner: Erika Mustermann"), std::string::npos) << text;
  EXPECT_EQ(text.find("</?xml>"), std::string::npos);
  // The module reaches the job through a number that is looked up in the kernel. After the click,
  // the number 1 must lead to no job.
  EXPECT_EQ(CqemVerifyReportJob(1), nullptr) << "the tokens end with the call";
}

// The report button asks where to save: the scripted dialog's path gets the PDF; a cancelled
// dialog writes nothing.
TEST_F(ReportButton, TheSaveDialogChoosesThePlaceOrCancels) {
  using platform::ui::DialogScript;
  using platform::ui::DialogStep;
  CqemWrapIqemJob job;
  job.m_dwJobId = 0x2100;
  CqemVerifyResultDialog dialog(nullptr);
  dialog.m_pSigner = m_signer.get();
  dialog.m_pJob = &job;
  dialog.m_strDataFile = QString::fromStdString(m_data);
  ASSERT_TRUE(dialog.OnInitDialog());
  // The folder lies outside the documents folder, so a file found in it comes from the path typed
  // into the dialog.
  const std::filesystem::path folder = qem::testing::TempPath("report_save");
  std::filesystem::create_directories(folder);
  const std::string chosen = (folder / "chosen.pdf").string();
  DialogStep save;
  save.match = "CqemReportSaveDialog";
  save.entries = {{"fileNameEdit", chosen}};
  DialogScript::Activate(DialogScript({save}));
  dialog.ReportButton()->click();
  // Two checks belong together: no step failed, and none was left over. Without the second, a
  // dialog that did not open would go unnoticed.
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the dialog was shown";
  // A missing file reads as empty and fails the comparison with the PDF header.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(chosen).rfind("%PDF-1.4", 0), 0u);

  DialogStep cancel;
  cancel.match = "CqemReportSaveDialog";
  // A usable path is entered before cancelling, so the missing file is due to the cancel button
  // and not to an empty name.
  cancel.entries = {{"fileNameEdit", (folder / "cancelled.pdf").string()}};
  cancel.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({cancel}));
  // The same dialog is clicked again: a finished report must not leave the button or the job
  // unusable.
  dialog.ReportButton()->click();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_FALSE(std::filesystem::exists(folder / "cancelled.pdf")) << "a cancelled dialog writes nothing";
  DialogScript::Deactivate();
}

}  // namespace
