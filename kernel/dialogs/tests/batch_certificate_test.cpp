// The batch window's certificate choice on the selection dialog: with no usable certificate
// the selection's message is shown and the batch is not prepared.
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
