// The batch window: its certificate choice on the selection dialog (with no usable certificate
// the selection's message is shown and the batch is not prepared) and its widgets.
#include "kernel/dialogs/batch_certificate.h"

#include <gtest/gtest.h>

#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/wrap_iqem_job.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using BatchCertificateTest = DialogTest;

TEST_F(BatchCertificateTest, NoUsableCertificateCancelsThePreparation) {
  CqemInstallDialogBatchCertificateChoice();
  platform::ui::DialogStep ok;
  ok.button = "IDOK";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({ok}));
  CqemWrapIqemJob batch;
  CqemBatchProgressDlg dlg(nullptr, nullptr);
  EXPECT_EQ(dlg.Prepare(&batch), 0xE100FFF5u);
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "the selection's message was shown";
  CqemString container;
  EXPECT_NE(batch.GetString(0x80001310u, container), 0x21000001u) << "no container written";
  CqemBatchProgressDlg::SetCertificateChoice(nullptr);
  platform::ui::DialogScript::Deactivate();
}

}  // namespace

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "kernel/dialogs/batch_progress_view.h"

namespace {

class NothingSigner final : public CqemBatchSigner {
 public:
  DWORD SignFile(CqemWrapIqemJob&) override {
    ++calls;
    return 0x21000001u;
  }
  int calls = 0;
};

TEST_F(BatchCertificateTest, TheWindowShowsTheBatchAndClosesWithOk) {
  CqemWrapIqemJob batch;
  CqemString container;
  container.SetText("3B;1;x;");
  batch.SetString(0x80001310u, container, 0);
  batch.SetNumber(0x80001090u, 1);
  std::vector<CqemBatchFile> files(2);
  files[0].text[0].SetText("/tmp/eine-datei-mit-einem-recht-langen-namen-fuer-die-breite.pdf");
  files[1].text[0].SetText("/tmp/zwei.pdf");
  NothingSigner signer;
  CqemBatchProgressView view;
  const int before = view.width();
  CqemBatchProgressDlg dlg(&signer, &view);
  ASSERT_EQ(dlg.Prepare(&batch), 0x21000001u);
  dlg.SetFiles(files);
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_EQ(signer.calls, 2);
  EXPECT_EQ(view.Progress()->maximum(), 2);
  EXPECT_EQ(view.windowTitle(), German(5434));
  EXPECT_EQ(view.CancelButton()->text(), German(102));
  EXPECT_GT(view.width(), before) << "widened for the longest name";
  EXPECT_TRUE(view.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(view.isVisible());
}

}  // namespace
