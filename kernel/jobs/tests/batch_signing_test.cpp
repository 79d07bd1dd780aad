// Batch signing with a recording signer: the files signed in order with their job data, the
// window's progress, OK at the end, and Cancel deleting only the outputs the batch wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/config/language_dlls.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/jobs/batch_signing.h"
#include "kernel/testing/ui_hook.h"
#include "platform/ui/message.h"

namespace {

namespace fs = std::filesystem;

// The job data of one call as the signer saw it. A text of "-" means the item was not in the job.
struct Signed {
  std::string input, detached, output, wide7, own2;
  LONG format = 0;
};

// Gives "-" when the item cannot be read, which keeps a missing item apart from an empty one.
std::string Item(CqemWrapIqemJob& job, DWORD id) {
  CqemString text;
  if (job.GetString(id, text) != 0x21000001u) return "-";
  return std::string(text.GetText(), text.GetLength());
}

// Writes each file's output and records the job data; the file at cancelAt asks the window to
// cancel (as its button would) and waits until the thread has seen it, writing nothing;
// failAt answers 0.
class RecordingSigner final : public CqemBatchSigner {
 public:
  // Blocks in the cancel case until the thread reports the cancel. That ends only if the window's
  // messages are handled on another thread than the one this runs on.
  DWORD SignFile(CqemWrapIqemJob& job) override {
    Signed s;
    s.input = Item(job, 0x80001030u);
    s.detached = Item(job, 0x80001050u);
    s.output = Item(job, 0x80001040u);
    s.wide7 = Item(job, 0x80006040u);
    s.own2 = Item(job, 0x800010A0u);
    job.GetNumber(0x80001090u, s.format);
    LONG window = 0;
    job.GetNumber(0x80001020u, window);
    // Taken before the call is added, so it is the zero-based index that failAt and cancelAt are
    // compared with. The failing or cancelling call is recorded as well: cancelAt 2 leaves three
    // calls.
    const size_t n = calls.size();
    {
      std::lock_guard lock(m_lock);
      calls.push_back(s);
    }
    if (static_cast<int>(n) == failAt) return 0;
    if (static_cast<int>(n) == cancelAt) {
      // The handle comes out of the job as a signed LONG. Going through DWORD keeps a set top bit
      // from being extended into the upper half of a 64-bit handle.
      PostMessageA(reinterpret_cast<HWND>(static_cast<UINT_PTR>(static_cast<DWORD>(window))),
                   WM_COMMAND, 2, 0);
      while (!CqemUIThread::Get()->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Answers success, so what stops the batch here is the cancel and not a failed file.
      return 0x21000001u;
    }
    // The detached item wins if it is there. With neither item in the job nothing is written.
    const std::string out = s.detached != "-" ? s.detached : s.output;
    if (out != "-") std::ofstream(out) << "signature of " << s.input;
    return 0x21000001u;
  }
  std::vector<Signed> calls;
  // An index is at least 0, so -1 means that no call fails or cancels.
  int cancelAt = -1, failAt = -1;

 private:
  std::mutex m_lock;
};

// Keeps the last title, label, cancel text, range and button state, but every position, position
// text and file name, so that tests can check the whole course of the progress.
class RecordingView final : public CqemBatchView {
 public:
  void SetTitle(const CqemString& t) override { title = t.GetText(); }
  void SetLabel(const CqemString& t) override { label = t.GetText(); }
  void SetCancelText(const CqemString& t) override { cancel = t.GetText(); }
  void SetRange(LONG files) override { range = files; }
  void SetPosition(LONG p) override { positions.push_back(p); }
  void SetPositionText(const CqemString& t) override { texts.push_back(t.GetText()); }
  void SetFileName(const CqemString& t) override { names.push_back(t.GetText()); }
  void EnableCancel(bool e) override { cancelEnabled = e; }
  std::string title, label, cancel;
  LONG range = 0;
  std::vector<LONG> positions;
  std::vector<std::string> texts, names;
  bool cancelEnabled = false;
};

class BatchSigning : public ::testing::Test {
 protected:
  // Loaded once for all tests, because they compare the window's German texts. QEM_STAGE_DIR must
  // be set, as the path is built straight from it.
  static void SetUpTestSuite() {
    const std::string german = (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
    static_cast<void>(CqemKernelLanguageDlls().LoadModule(german.c_str(), 1));
  }
  void SetUp() override {
    m_folder = fs::path(std::getenv("QEM_TEST_TMP")) / "batch";
    // Outputs left by an earlier test would count as there before the batch, and a cancelled batch
    // would then leave them in place.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    CqemString container;
    container.SetText("3B;89490000000000000123;00A4040C06D27600006601;");
    // With a container in the job, Prepare does not have to ask for a certificate. The last test
    // shows what happens without one.
    m_batch.SetString(0x80001310u, container, 0);
  }
  // Makes real files, datei1.pdf onwards, and fills only the path of each entry; the other texts
  // stay empty.
  std::vector<CqemBatchFile> Files(int n) {
    std::vector<CqemBatchFile> files(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const std::string path = (m_folder / ("datei" + std::to_string(i + 1) + ".pdf")).string();
      std::ofstream(path) << "Inhalt " << i;
      files[static_cast<size_t>(i)].text[0].SetText(path.c_str());
    }
    return files;
  }

  fs::path m_folder;
  CqemWrapIqemJob m_batch;
  RecordingSigner m_signer;
  RecordingView m_view;
};

TEST_F(BatchSigning, FourFilesAreSignedInOrderAndTheWindowClosesWithOk) {
  m_batch.SetNumber(0x80001090u, 0x10001);
  CqemString wide;
  wide.SetText("weit");
  m_batch.SetString(0x80006040u, wide, 0);
  auto files = Files(4);
  // A text of an entry replaces the batch's own value for that file alone: the second file gets
  // "eigen", the third "weit" again.
  files[1].text[6].SetText("eigen");
  files[2].text[1].SetText("zweiter Text");
  CqemBatchProgressDlg dlg(&m_signer, &m_view);
  ASSERT_EQ(dlg.Prepare(&m_batch), 0x21000001u);
  dlg.SetFiles(files);
  EXPECT_EQ(dlg.DoModal(), 1) << "IDOK";
  EXPECT_EQ(dlg.m_lResult, 0x21000001);
  ASSERT_EQ(m_signer.calls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Signed& s = m_signer.calls[i];
    EXPECT_EQ(s.input, files[i].text[0].GetText());
    EXPECT_EQ(s.detached, s.input + ".p7s") << "format 0x10001 counts as 1";
    EXPECT_EQ(s.output, "-");
    EXPECT_EQ(s.format, 0x10001);
    EXPECT_EQ(s.wide7, i == 1 ? "eigen" : "weit");
    EXPECT_TRUE(fs::exists(s.detached));
  }
  EXPECT_EQ(m_signer.calls[2].own2, "zweiter Text");
  // File 1 when the window opens, then one 0x8100 per file (the last one shows nothing more).
  EXPECT_EQ(m_view.positions, (std::vector<LONG>{1, 2, 3, 4}));
  EXPECT_EQ(m_view.texts.front(), "Signiere Datei 1 von 4");
  EXPECT_EQ(m_view.texts.back(), "Signiere Datei 4 von 4");
  EXPECT_EQ(m_view.range, 4);
  EXPECT_EQ(m_view.title, "Stapelsignatur");
  // The kernel's count of documents still to sign must be back at 0 once the batch is over.
  EXPECT_EQ(CqemKernel().m_lDocumentsToSign, 0);
}

// The thread is reused: a window that opens as soon as the last one closed gets its batch run,
// although the thread may still be finishing the last one's work.
TEST_F(BatchSigning, BatchesOneAfterAnotherEachRunToTheirEnd) {
  m_batch.SetNumber(0x80001090u, 1);
  const auto files = Files(1);
  // Signer, view and window are new in each round and die at its end, so work left over from one
  // round must not reach them in the next. From the second round on, the output already exists and
  // is written again.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    RecordingSigner signer;
    RecordingView view;
    CqemBatchProgressDlg dlg(&signer, &view);
    ASSERT_EQ(dlg.Prepare(&m_batch), 0x21000001u);
    dlg.SetFiles(files);
    ASSERT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.m_lResult, 0x21000001);
    EXPECT_EQ(signer.calls.size(), 1u);
  }
}

TEST_F(BatchSigning, CancelDeletesOnlyTheOutputsTheBatchWrote) {
  m_batch.SetNumber(0x80001090u, 1);
  auto files = Files(4);
  // Made before the batch is prepared, at the very name the fourth file's signature would get.
  const std::string before = std::string(files[3].text[0].GetText()) + ".p7s";
  std::ofstream(before) << "an older signature";
  // The third file cancels. The first two have outputs by then, the third writes none, and the
  // fourth is not reached.
  m_signer.cancelAt = 2;
  CqemBatchProgressDlg dlg(&m_signer, &m_view);
  ASSERT_EQ(dlg.Prepare(&m_batch), 0x21000001u);
  dlg.SetFiles(files);
  // Cancelling takes its time, since the window counts down over the files before it closes. The
  // limits below, 4.5 and 9 seconds, hold for the default m_dwCancelSpread.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dlg.DoModal(), 2) << "IDCANCEL";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(dlg.m_lResult, static_cast<LONG>(0xE100FFF5u));
  EXPECT_EQ(m_signer.calls.size(), 3u) << "the batch stops after the current file";
  EXPECT_FALSE(fs::exists(std::string(files[0].text[0].GetText()) + ".p7s"));
  EXPECT_FALSE(fs::exists(std::string(files[1].text[0].GetText()) + ".p7s"));
  EXPECT_TRUE(fs::exists(before)) << "an output that existed before the batch stays";
  EXPECT_TRUE(fs::exists(files[0].text[0].GetText())) << "inputs stay";
  EXPECT_GE(took, 4500);
  EXPECT_LE(took, 9000);
  EXPECT_EQ(m_view.texts.back(), "Die Signaturen werden abgebrochen ...");
  EXPECT_FALSE(m_view.cancelEnabled);
  EXPECT_EQ(m_view.positions.back(), 0) << "counted down over the files";
}

// A file that fails ends like a cancel, with the same two results. Of three files the first is
// written and deleted again, the second fails, and the third is not tried.
TEST_F(BatchSigning, AFailingFileEndsTheBatchAndItsOutputsGo) {
  m_batch.SetNumber(0x80001090u, 0x101);
  auto files = Files(3);
  m_signer.failAt = 1;
  CqemBatchProgressDlg dlg(&m_signer, &m_view);
  // Shortens the countdown that the test above measures, and has to be set before DoModal.
  dlg.m_dwCancelSpread = 30;
  ASSERT_EQ(dlg.Prepare(&m_batch), 0x21000001u);
  dlg.SetFiles(files);
  EXPECT_EQ(dlg.DoModal(), 2);
  EXPECT_EQ(dlg.m_lResult, static_cast<LONG>(0xE100FFF5u));
  ASSERT_EQ(m_signer.calls.size(), 2u);
  EXPECT_EQ(m_signer.calls[0].output, m_signer.calls[0].input + ".dss.xml");
  EXPECT_FALSE(fs::exists(m_signer.calls[0].output)) << "written by the batch, deleted";
}

TEST_F(BatchSigning, OutputNamesAndThePreparation) {
  struct Row {
    LONG format;
    const char* suffix;
    DWORD id;
  };
  // A row without a suffix is a format that has no output name: the function must return false,
  // and name and id are not looked at. Only the .p7s formats use the detached item, 0x80001050.
  const Row kRows[] = {{1, ".p7s", 0x80001050u},       {0x10001, ".p7s", 0x80001050u},
                       {0, ".p7m", 0x80001040u},       {0x101, ".dss.xml", 0x80001040u},
                       {0x100, ".dsm.xml", 0x80001040u}, {2, nullptr, 0}};
  CqemString input;
  input.SetText("/tmp/a.pdf");
  for (const Row& row : kRows) {
    CqemString name;
    DWORD id = 0;
    EXPECT_EQ(CqemBatchOutputName(input, row.format, name, id), row.suffix != nullptr) << row.format;
    if (row.suffix) {
      EXPECT_EQ(std::string(name.GetText()), std::string("/tmp/a.pdf") + row.suffix);
      EXPECT_EQ(id, row.id);
    }
  }
  // This job has no container, so Prepare depends on the hook: without one it fails, an error from
  // the hook comes back unchanged, and on success the chosen container is put into the job.
  CqemWrapIqemJob empty;
  CqemBatchProgressDlg dlg(&m_signer, &m_view);
  EXPECT_EQ(dlg.Prepare(&empty), 0xE100FFFFu) << "no choice at hand";
  qem::test::SetUiHook(&CqemUiHooks::chooseBatchCertificate, [](CqemWrapIqemJob&, CqemString&) { return 0xE100FFF5u; });
  EXPECT_EQ(dlg.Prepare(&empty), 0xE100FFF5u);
  EXPECT_EQ(dlg.DoModal(), 2) << "no window without a prepared batch";
  EXPECT_TRUE(m_signer.calls.empty());
  qem::test::SetUiHook(&CqemUiHooks::chooseBatchCertificate, [](CqemWrapIqemJob&, CqemString& container) {
    container.SetText("3B;1;x;");
    return 0x21000001u;
  });
  EXPECT_EQ(dlg.Prepare(&empty), 0x21000001u);
  EXPECT_EQ(Item(empty, 0x80001310u), "3B;1;x;") << "the chosen container is written";
  // The hook is global and would otherwise answer for later tests too.
  qem::test::SetUiHook(&CqemUiHooks::chooseBatchCertificate, nullptr);
}

}  // namespace
