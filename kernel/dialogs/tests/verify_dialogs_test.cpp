// The verification result and detail dialogs over a document signed by openssl cms (Erika under
// CA 1, Eva under the EC root) and verified by the kernel's signer.
#include "kernel/dialogs/verify_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/kernel.h"
#include "kernel/kernel_texts.h"
#include "kernel/signer.h"
#include "kernel/wrap_iqem_job.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
using qem::testing::PkiFile;

// The texts of the message boxes shown while it lives.
struct BoxTexts final : QObject {
  QStringList texts;
  BoxTexts() { qApp->installEventFilter(this); }
  ~BoxTexts() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) texts << box->text();
    return false;
  }
};

class VerifyDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const std::string data = qem::testing::TempPath("verify_dialogs/data.txt");
    std::filesystem::create_directories(std::filesystem::path(data).parent_path());
    std::ofstream(data, std::ios::binary) << "Angebot fuer Los 9\r\n";
    m_signature = data + ".p7m";
    const auto made = qem::testing::RunCommand(
        {"openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", "sha256", "-in", data, "-out",
         m_signature, "-certfile", PkiFile(qem::testing::kIntermediateCert), "-signer",
         PkiFile(qem::testing::kSignerCert), "-inkey", PkiFile(qem::testing::kSignerKey), "-signer",
         PkiFile(qem::testing::kEcSignerCert), "-inkey", PkiFile(qem::testing::kEcSignerKey)});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (auto name : {qem::testing::kRootRsaCertDer, qem::testing::kRootEcCertDer, qem::testing::kIntermediateCertDer}) {
      auto certificate = std::make_unique<CqemCertificate>();
      const auto bytes = qem::testing::ReadPkiFile(name);
      ASSERT_EQ(certificate->m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
      ASSERT_EQ(certificate->Decode(), 1u);
      if (name != qem::testing::kIntermediateCertDer) certificate->m_bTrustLevel = 6;
      m_anchors.Add(std::move(certificate));
    }
    m_signer = std::make_unique<CqemSigner>(m_kernel);
    m_signer->m_pTrustAnchors = &m_anchors;
    ASSERT_TRUE(CqemSucceeded(m_signer->LoadSignature(CqemString(m_signature.c_str()))));
    static_cast<void>(m_signer->Verify(0));
  }
  void TearDown() override { DialogScript::Deactivate(); }

  CqemSignerInfo& Signer(DWORD n) { return *m_signer->m_signedData.m_signerInfos.GetSigner(n); }
  DWORD ErikasIndex() {
    for (DWORD n = 0; n < m_signer->m_signedData.m_signerInfos.GetCount(); ++n) {
      CqemString subject;
      static_cast<void>(Signer(n).m_signerCertificate.BuildStatusText(102, subject));
      if (CqemToQString(subject).contains("Erika")) return n;
    }
    return 0;
  }
  // A text as the multi-line edit shows it (CR LF as one break).
  static QString Shown(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

  CqemSEM m_kernel;
  CqemCertList m_anchors;
  std::unique_ptr<CqemSigner> m_signer;
  std::string m_signature;
};

TEST_F(VerifyDialogTest, TheResultDialogHasASummaryAndATabPerSignature) {
  CqemVerifyResultDialog dialog(nullptr);
  dialog.m_pSigner = m_signer.get();
  ASSERT_TRUE(dialog.OnInitDialog());
  QTabBar* tabs = dialog.Tabs();
  ASSERT_EQ(tabs->count(), 3);
  // One tab per signer, in the document's order, titled by the certificate's subject.
  for (int tab : {1, 2}) {
    CqemString subject;
    ASSERT_GT(static_cast<LONG>(Signer(tab - 1).m_signerCertificate.BuildStatusText(102, subject)), 0);
    EXPECT_EQ(tabs->tabText(tab), CqemToQString(subject));
  }
  EXPECT_TRUE(tabs->tabText(1).contains("Erika") || tabs->tabText(2).contains("Erika"));
  EXPECT_FALSE(dialog.Summary().isEmpty());
  EXPECT_EQ(dialog.Text()->Text(), Shown(dialog.Summary()));
  EXPECT_FALSE(dialog.DetailsButton()->isVisibleTo(&dialog)) << "the summary has no signature";
  EXPECT_FALSE(dialog.ShowDataButton()->isEnabled());
  EXPECT_FALSE(dialog.ReportButton()->isVisibleTo(&dialog)) << "no job to report";
  {
    // A job that asked for its report has had it: the button is not offered again.
    CqemWrapIqemJob job;
    CqemString marker("report");
    ASSERT_EQ(job.SetString(0x80008000u, marker, 0), QEM_S_OK);
    CqemVerifyResultDialog asked(nullptr);
    asked.m_pSigner = m_signer.get();
    asked.m_pJob = &job;
    ASSERT_TRUE(asked.OnInitDialog());
    EXPECT_FALSE(asked.ReportButton()->isVisibleTo(&asked));
    EXPECT_EQ(asked.windowTitle().left(17), QStringLiteral("Varentek Quillbox"));
  }

  tabs->setCurrentIndex(1);
  EXPECT_TRUE(dialog.DetailsButton()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.OnlineButton()->isVisibleTo(&dialog)) << "no OCSP front module";
  CqemString status;
  ASSERT_GT(static_cast<LONG>(Signer(0).m_signerCertificate.BuildStatusText(112, status)), 0);
  EXPECT_TRUE(dialog.Text()->Text().contains(Shown(CqemToQString(status)).trimmed()))
      << dialog.Text()->Text().toStdString();
  EXPECT_NE(dialog.Text()->Text(), Shown(dialog.Summary()));

  // Button 143 opens the detail dialog of the tab's signature.
  DialogStep close;
  close.match = "dialog501";
  close.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({close}));
  dialog.OnDetails();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(VerifyDialogTest, ASecondResultDialogAnswersCancelAfterText900) {
  CqemVerifyResultDialog first(nullptr);
  first.m_pSigner = m_signer.get();
  int second = -1;
  BoxTexts boxes;
  QTimer::singleShot(0, &first, [&] {
    DialogScript::Activate(DialogScript({DialogStep{}}));
    CqemVerifyResultDialog other(nullptr);
    other.m_pSigner = m_signer.get();
    second = other.DoModal();
    first.reject();
  });
  EXPECT_EQ(first.DoModal(), kDialogCancel);
  EXPECT_EQ(second, kDialogCancel);
  EXPECT_EQ(boxes.texts, QStringList{CqemToQString(CqemKernelText(900))});
  EXPECT_TRUE(DialogScript::Failures().empty());
  // The mark is cleared: the next dialog runs, here as the verification jobs show it.
  DialogStep close;
  close.match = "dialog401";
  close.button = "IDCANCEL";
  DialogScript::Activate(DialogScript({close}));
  CqemShowVerifyResult(0, CqemString(), *m_signer);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(VerifyDialogTest, TheDetailDialogListsTheSignaturesObjectsAndOpensTheCertificate) {
  CqemVerifyDetailDialog details(nullptr);
  details.m_pSigner = m_signer.get();
  details.m_dwSigner = ErikasIndex();
  ASSERT_TRUE(details.OnInitDialog());
  QTreeWidget* list = details.List();
  ASSERT_EQ(list->topLevelItemCount(), 3) << "Erika's certificate, CA 1 and Eva";
  EXPECT_TRUE(list->topLevelItem(0)->text(0).contains("Erika"));
  EXPECT_EQ(details.Items()[0].kind, 4);
  EXPECT_EQ(details.RowImage(0), 1);
  for (int row : {1, 2}) {
    EXPECT_EQ(details.Items()[static_cast<size_t>(row)].kind, 3);
    EXPECT_EQ(details.RowImage(row), 3);
  }
  EXPECT_FALSE(details.DetailsButton()->isEnabled()) << "nothing selected";
  list->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(details.DetailsButton()->isEnabled());
  EXPECT_FALSE(details.Text()->Text().isEmpty());

  DialogStep close;
  close.match = "dialog402";
  DialogScript::Activate(DialogScript({close}));
  details.OnDetails();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the certificate viewer was shown";
}

TEST(VerifyDetailImages, ByKindAndFailure) {
  const LONG failed = CqemVerifyDetailItem::kFailed;
  const struct { LONG kind; int image; } cases[] = {
      {4, 1}, {16, 5}, {48, 4}, {256, 2}, {256 | failed, 2}, {16 | failed, 5},
      {3 | failed, 0}, {512 | failed, 0}, {3, 3}, {512, 3}, {768, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(CqemVerifyDetailImage(c.kind), c.image) << std::hex << c.kind;
}

}  // namespace
