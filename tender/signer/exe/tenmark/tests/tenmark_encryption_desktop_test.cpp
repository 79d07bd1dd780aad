// The staged tenmark with an encrypted package, as a person uses it on a private X display: the
// "Encrypted" tab's recipient rows in a kept screenshot, and Extras, Decrypt by keyboard. Without
// a card installation the decryption fails; nothing clear may appear beside the envelope.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

// Tests the condition before the clock, so it runs at least once even with ms = 0, and a slow
// condition can overrun the limit by its own running time.
bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The pattern is a regular expression searched within window names, so callers anchor it; xdotool
// exits with 0 only when some visible window matches.
bool WindowShown(const std::string& pattern) {
  return RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern}).exitCode == 0;
}

// The rows of the tree's left part that hold icon pixels (neither white, grey nor the frame),
// grouped: one y per row.
std::vector<int> IconRows(const QImage& image, int fromY, int toY) {
  std::vector<int> rows;
  // Far enough below any y that the first coloured line opens a row, even at y = 0.
  int last = -100;
  for (int y = fromY; y < toY && y < image.height(); ++y) {
    int coloured = 0;
    for (int x = 0; x < 60 && x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The gap between the strongest and weakest channel is 0 for any grey: (230, 235, 240) gives
      // 10 and is ignored, (200, 120, 40) gives 160 and counts.
      const int spread =
          std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
      coloured += spread > 60;
    }
    if (coloured == 0) continue;
    if (y - last > 1) rows.push_back(y);
    last = y;
  }
  return rows;
}

class TenmarkEncryptionDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"})
            .exitCode != 0)
      GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    // Has to precede the program's start, which inherits this process's environment.
    setenv("HOME", m_home.path().c_str(), 1);
    ASSERT_TRUE(tenmark_test::QuietUpdateCheck());

    const std::string content = m_files.File("bid.zip");
    std::ofstream(content) << "PK bid";
    // CMS holds one recipient entry per certificate given, so these two certificates are the two
    // recipient rows the test counts.
    const auto made =
        RunCommand({"openssl", "cms", "-encrypt", "-aes256", "-binary", "-outform", "DER", "-in",
                    content, "-out", m_envelope, qem::testing::PkiFile("opener_a.pem"),
                    qem::testing::PkiFile("opener_b.pem")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    m_program = tenmark_test::StartTenmark(QEM_STAGE, m_envelope, m_errors, {}, &m_pid);
    ASSERT_NE(m_program, nullptr);
    // With --sync the search blocks until a window matches; timeout ends it after 20 s with a
    // non-zero exit code, which fails the assertion below.
    const auto found = RunCommand({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible",
                                   "--name", "^ten-mark \\[.*Encrypted"});
    ASSERT_EQ(found.exitCode, 0) << Errors();
    // A matching title does not prove that the rows are painted yet, and the screenshot is taken
    // right after this.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  // GoogleTest calls this even when SetUp skipped or failed; m_program is then still null and
  // nothing is ended.
  void TearDown() override { tenmark_test::EndTenmark(m_program, m_pid); }
  QImage Shot(const std::string& name) {
    return QImage(QString::fromStdString(tenmark_test::KeptScreenshot(*m_session, name)));
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  std::unique_ptr<qem::testing::XSession> m_session;
  qem::testing::TempFolder m_home{"home"};
  qem::testing::TempFolder m_files{"files"};
  // Built from m_files, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string m_envelope = m_files.File("Bid.psp7");
  std::string m_errors = qem::testing::TempPath("tenmark_encryption.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
};

TEST_F(TenmarkEncryptionDesktop,
       TheEncryptedTabListsTwoRecipientsAndAFailedDecryptionLeavesNothingBeside) {
  const QImage image = Shot("tenmark_encrypted_tab.png");
  ASSERT_FALSE(image.isNull());
  // Starting at 100 keeps the menu and tool bar icons out of the count.
  const std::vector<int> rows = IconRows(image, 100, 500);
  ASSERT_EQ(rows.size(), 3u) << "the envelope's root and two recipients; " << Errors();

  // The Extras menu title sits right of File and Edit in the menu bar.
  RunCommand({"xdotool", "mousemove", "101", "8", "click", "1"});
  // The menu needs time to open, or the key below would not reach it.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Shot("tenmark_encrypted_extras.png");
  RunCommand({"xdotool", "key", "--clearmodifiers", "c"});
  // Waiting for this window comes before listing the folder: listed earlier, the folder could look
  // unchanged merely because the attempt had not run yet.
  ASSERT_TRUE(WaitFor([] { return WindowShown("^Decrypt$"); }, 10000)) << Errors();
  Shot("tenmark_decrypt_failed.png");
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(fs::path(m_envelope).parent_path()))
    beside.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, while the comparison below depends on it.
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"Bid.psp7", "bid.zip"}))
      << "nothing clear beside the envelope";
  RunCommand({"xdotool", "key", "--clearmodifiers", "Return"});
  // The dialog must be gone before the last check, which then looks at the main window alone.
  EXPECT_TRUE(WaitFor([] { return !WindowShown("^Decrypt$"); }, 5000));
  EXPECT_TRUE(WindowShown("^ten-mark \\[.*Encrypted")) << "the envelope stays open";
}

}  // namespace
