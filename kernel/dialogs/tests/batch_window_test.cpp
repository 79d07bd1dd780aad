// The batch window: its certificate choice on the selection dialog (with no usable certificate
// the selection's message is shown and the batch is not prepared), its widgets, and its own
// Cancel button stopping a running batch.
#include "kernel/dialogs/batch_certificate.h"

#include <gtest/gtest.h>

#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using BatchCertificateTest = DialogTest;

// The real chooser is hung behind the hook, so Prepare goes through the certificate choice itself.
// The job starts without a container string.
TEST_F(BatchCertificateTest, NoUsableCertificateCancelsThePreparation) {
  qem::test::SetUiHook(&CqemUiHooks::chooseBatchCertificate, CqemDialogBatchCertificateChoice);
  platform::ui::DialogStep ok;
  ok.button = "IDOK";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({ok}));
  CqemWrapIqemJob batch;
  CqemBatchProgressDlg dlg(nullptr, nullptr);
  // Signer and view are both null here, so the refusal has to come before Prepare needs either of
  // them.
  EXPECT_EQ(dlg.Prepare(&batch), 0xE100FFF5u);
  // One step was scripted, so zero left means that one box took it.
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "the selection's message was shown";
  CqemString container;
  // A success code on reading the container back would mean that the failed choice had still left
  // a value in the job.
  EXPECT_NE(batch.GetString(0x80001310u, container), 0x21000001u) << "no container written";
  // The hook outlives this test unless it is taken out again, and the script likewise, so both are
  // reset for the tests that follow.
  qem::test::SetUiHook(&CqemUiHooks::chooseBatchCertificate, nullptr);
  platform::ui::DialogScript::Deactivate();
}

}  // namespace

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kernel/dialogs/batch_progress_view.h"
#include "kernel/testing/ui_hook.h"

namespace {

// Succeeds without touching a file, so the window can be tested without real signing. The plain
// int is enough because the test reads it after DoModal has returned.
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
  // With a container already in the job, Prepare succeeds although this test installs no chooser.
  container.SetText("3B;1;x;");
  batch.SetString(0x80001310u, container, 0);
  batch.SetNumber(0x80001090u, 1);
  std::vector<CqemBatchFile> files(2);
  // No file is made at these paths; the long first name is there to force the window wider.
  files[0].text[0].SetText("/tmp/eine-datei-mit-einem-recht-langen-namen-fuer-die-breite.pdf");
  files[1].text[0].SetText("/tmp/zwei.pdf");
  NothingSigner signer;
  CqemBatchProgressView view;
  // Taken before the dialog gets the view, so that the later comparison measures what the run
  // changed.
  const int before = view.width();
  CqemBatchProgressDlg dlg(&signer, &view);
  ASSERT_EQ(dlg.Prepare(&batch), 0x21000001u);
  dlg.SetFiles(files);
  // No button is pressed and no script is active: the window ends by itself with 1 once both files
  // are through.
  EXPECT_EQ(dlg.DoModal(), 1);
  EXPECT_EQ(signer.calls, 2);
  EXPECT_EQ(view.Progress()->maximum(), 2);
  EXPECT_EQ(view.windowTitle(), German(5434));
  EXPECT_EQ(view.CancelButton()->text(), German(102));
  EXPECT_GT(view.width(), before) << "widened for the longest name";
  EXPECT_TRUE(view.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(view.isVisible());
}

// Writes each file's ".p7s"; the second file waits until the batch is cancelled.
class WaitingSigner final : public CqemBatchSigner {
 public:
  DWORD SignFile(CqemWrapIqemJob& job) override {
    CqemString output;
    static_cast<void>(job.GetString(0x80001050u, output));
    // The old value is compared: the first call sees 0 and writes its output, the second sees 1
    // and waits. The counter already reads 2 during the wait, which is what the test's timer looks
    // for.
    if (calls++ == 1) {
      while (!CqemUIThread::Get()->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Success is returned even after the cancel, so the batch has to end because of the button
      // and not because of a failed file.
      return 0x21000001u;
    }
    // The temporary stream is closed at the end of this statement, so the output is on disk before
    // the call returns.
    std::ofstream(output.GetText()) << "signature";
    return 0x21000001u;
  }
  // Atomic because the test's timer reads it while SignFile is still waiting.
  std::atomic<int> calls{0};
};

TEST_F(BatchCertificateTest, TheWindowsCancelButtonStopsTheBatchAndRemovesItsOutputs) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(std::getenv("QEM_TEST_TMP")) / "batch-cancel";
  fs::create_directories(folder);
  CqemWrapIqemJob batch;
  CqemString container;
  container.SetText("3B;1;x;");
  batch.SetString(0x80001310u, container, 0);
  batch.SetNumber(0x80001090u, 1);
  std::vector<CqemBatchFile> files(3);
  for (size_t i = 0; i < files.size(); ++i)
    files[i].text[0].SetText((folder / ("datei" + std::to_string(i) + ".pdf")).string().c_str());
  WaitingSigner signer;
  CqemBatchProgressView view;
  CqemBatchProgressDlg dlg(&signer, &view);
  dlg.m_dwCancelSpread = 30;
  ASSERT_EQ(dlg.Prepare(&batch), 0x21000001u);
  dlg.SetFiles(files);
  // The user presses Cancel while the second file is being signed.
  bool pressed = false;
  // The timer fires from the event loop that DoModal runs, so it has to be started before that
  // call.
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    // Below 2 the second file has not begun; the flag keeps later ticks from clicking again.
    if (signer.calls < 2 || pressed) return;
    pressed = true;
    view.CancelButton()->click();
  });
  press.start(5);
  EXPECT_EQ(dlg.DoModal(), 2) << "IDCANCEL";
  EXPECT_TRUE(pressed);
  EXPECT_EQ(signer.calls, 2) << "the batch stopped after the current file";
  EXPECT_EQ(dlg.m_lResult, static_cast<LONG>(0xE100FFF5u));
  // The signer did write this file's output in its first call, so its absence shows that the
  // cancelled batch deleted it.
  EXPECT_FALSE(fs::exists(std::string(files[0].text[0].GetText()) + ".p7s")) << "removed";
  EXPECT_FALSE(view.CancelButton()->isEnabled());
  EXPECT_EQ(view.PositionText()->text(), German(5430));
  EXPECT_EQ(view.Progress()->value(), 0) << "counted down over the files";
  EXPECT_FALSE(view.isVisible());
}

}  // namespace
