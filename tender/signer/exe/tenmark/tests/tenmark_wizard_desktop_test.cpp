// The staged tenmark with a bid package on a private X display: the tool bar's "Bidding
// wizard..." opens the bidding wizard the program installed over its main window, its integrity
// page with the passed check's icon in a kept screenshot; Escape closes it again and leaves the
// package open.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "tender/signer/exe/tenmark/tests/tenmark_desktop.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;

bool WaitForWindow(const std::string& pattern, bool shown, int ms) {
  const auto start = std::chrono::steady_clock::now();
  while ((RunCommand({"xdotool", "search", "--onlyvisible", "--name", pattern}).exitCode == 0) != shown) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class TenmarkWizardDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"}).exitCode != 0)
      GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("HOME", m_home.path().c_str(), 1);
    const std::string table = m_files.File("content.xml");
    std::ofstream(table) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><common>"
                            "<upload_endpoint>https://127.0.0.1:1/dispatcher.php</upload_endpoint>"
                            "<lv_id>4711</lv_id></common><verfahren><flag>3</flag></verfahren>"
                            "<structure><file><name>heftung1</name><file><name>notice.pdf</name></file></file>"
                            "<file><name>heftung2</name><file><name>Angebot.pdf</name></file></file>"
                            "</structure></content>\n";
    ASSERT_EQ(RunCommand({"python3", MAKE_PACKAGE_SCRIPT, m_package, "--content", table,
                          "heftung1/notice.pdf=%PDF-1.4 n", "heftung2/Angebot.pdf=%PDF-1.4 a"})
                  .exitCode,
              0);
    m_program = tenmark_test::StartTenmark(QEM_STAGE, m_package, m_errors, {}, &m_pid);
    ASSERT_NE(m_program, nullptr);
    ASSERT_EQ(RunCommand({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^ten-mark \\["})
                  .exitCode,
              0)
        << Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  void TearDown() override { tenmark_test::EndTenmark(m_program, m_pid); }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  std::unique_ptr<qem::testing::XSession> m_session;
  qem::testing::TempFolder m_home{"home"};
  qem::testing::TempFolder m_files{"files"};
  std::string m_package = m_files.File("Bid.tenmark");
  std::string m_errors = qem::testing::TempPath("tenmark_wizard.err");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
};

TEST_F(TenmarkWizardDesktop, TheToolBarOpensTheBiddingWizardOverTheWindowAndEscapeClosesIt) {
  // The tool bar's "Bidding wizard..." button (the window stands at the top left, no window
  // manager moves it).
  tenmark_test::ClickBiddingWizard(*m_session, m_session->WaitForWindow("^ten-mark \\[", 5000));
  const bool opened = WaitForWindow("^Ten-mark Bidding Wizard$", true, 10000);
  fs::create_directories(QEM_SCREENSHOT_DIR);
  if (!opened) m_session->Screenshot((fs::path(QEM_SCREENSHOT_DIR) / "tenmark_wizard_missing.png").string());
  ASSERT_TRUE(opened) << RunCommand({"xdotool", "search", "--onlyvisible", "--name", "."}).output << Errors();
  // The integrity page shows its verdict once the check has run.
  const QImage image =
      tenmark_test::ShotShowing(*m_session, "tenmark_wizard.png", tenmark_test::kIntegrityPassedColour);
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 3u) << "the screenshot is blank";
  // The passed check's icon (green, from the program's "icons" folder) on the integrity page.
  EXPECT_GE(tenmark_test::ColourCount(image, tenmark_test::kIntegrityPassedColour), tenmark_test::kIconPixels)
      << "no integrity-passed icon";

  RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^Ten-mark Bidding Wizard$", "windowactivate", "--sync"});
  RunCommand({"xdotool", "key", "--clearmodifiers", "Escape"});
  EXPECT_TRUE(WaitForWindow("^Ten-mark Bidding Wizard$", false, 10000)) << Errors();
  EXPECT_TRUE(WaitForWindow("^ten-mark \\[.*Bid.tenmark", true, 5000)) << "the package stays open; " << Errors();
  EXPECT_EQ(WaitForSingleObject(m_program, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program runs on";
}

}  // namespace
