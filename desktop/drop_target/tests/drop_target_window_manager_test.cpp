// The staged qemDropTarget's verification under a window manager (openbox) on a private Xvfb,
// on the staged road: the kernel's result ("Prüfergebnis") for a dropped signature stays above
// the drop target after a click on the target's title bar, and the drop target is the active
// window again once the result has closed.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "desktop/drop_target/drop_target_texts.h"
#include "desktop/drop_target/tests/drop_session.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using namespace qem::drop_target;
using namespace qem::drop_target::testing;

constexpr DWORD kOptionTakeSingleCertificate = 0x3;
constexpr LONG kDetachedFormat = 1;
constexpr int kVerifyRow = 3;  // the handler's menu: the rows down to "Signatur prüfen"

class DropTargetWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    m_session->StartWindowManager();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The result waits as a person reads it, then its close button.
    m_road = std::make_unique<qem::testing::StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}},
        std::vector<qem::testing::PcscReaderLine>{}, "[dialog401]\ndelay=5000\nbutton=IDCANCEL\n");
    m_container = m_road->SoftTokenContainer();
    ASSERT_FALSE(m_container.empty()) << "the soft token's key never appeared";
    static int argc = 1;
    static char name[] = "drop_target_window_manager_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    // The program's own script answers only the handler's box.
    qem::testing::WriteWholeFile(m_script, std::string("[qemSHX]\nbutton=IDOK\n"));
    const std::string roadScript = std::getenv("QEM_DIALOG_SCRIPT");
    setenv("QEM_DIALOG_SCRIPT", m_script.c_str(), 1);
    m_program = platform::SpawnProcess({QEM_DROP_TARGET}, {}, &m_pid);
    setenv("QEM_DIALOG_SCRIPT", roadScript.c_str(), 1);
    ASSERT_NE(m_program, nullptr);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(kWindowClass, nullptr)) != nullptr; }, 10000));
    SendMessageA(window, WM_COMMAND, kCommandShow, 0);
    m_target = m_session->WaitForWindow("^Varentek Quillbox Dateiverarbeitung$", 10000);
    ASSERT_NE(m_target, 0u);
    // In the top left corner, where the kernel's result moved aside leaves its title bar free.
    WaitFor([] { return false; }, 500);
    qem::testing::RunCommand({"xdotool", "windowmove", "--sync", std::to_string(m_target), "20", "30"});
    WaitFor([] { return false; }, 800);
  }
  void TearDown() override {
    if (m_program) {
      if (WaitForSingleObject(m_program, 0) != WAIT_OBJECT_0) platform::EndProcess(m_pid, 1000);
      CloseHandle(m_program);
    }
    m_app.reset();
    if (m_road) {
      EXPECT_TRUE(m_road->Shutdown());
    }
    m_road.reset();
    m_session.reset();
  }
  std::string Order() const {
    std::string text;
    for (const unsigned long w : m_session->StackingOrder()) text += m_session->WindowName(w) + " | ";
    return text;
  }

  std::unique_ptr<qem::testing::XSession> m_session;
  std::unique_ptr<qem::testing::StagedRoad> m_road;
  std::unique_ptr<QApplication> m_app;
  std::string m_container;
  qem::testing::TempFolder m_files{"wm-files"};
  std::string m_script = qem::testing::TempPath("drop_target_wm_answers.txt");
  HANDLE m_program = nullptr;
  DWORD m_pid = 0;
  unsigned long m_target = 0;
};

TEST_F(DropTargetWindowManager, TheResultStaysAboveTheTargetWhichIsActiveAfterwards) {
  const std::string document = m_files.File("Vertrag.txt");
  qem::testing::WriteWholeFile(document, std::string("Vertrag, unterschrieben.\r\n"));
  ASSERT_EQ(m_road->Run(QEMJOB_JOB_SIGNFILE, {{QEMJOB_NP_INPUTFILENAME, document},
                                              {QEMJOB_NP_TOKEN_CONTAINER, m_container},
                                              {QEMJOB_NP_SIGNATUREFORMAT, kDetachedFormat}}),
            QEM_S_OK);
  const auto place = m_session->WindowGeometry(m_target);
  DragOnto({place.x, place.y, place.width, place.height}, {QString::fromStdString(document + ".p7s")});
  ASSERT_TRUE(WaitFor([] { return WindowNamed("qemSHX").width > 0; }, 5000)) << Order();
  for (int i = 0; i < kVerifyRow; ++i) m_session->Key("Down");
  m_session->Key("Return");

  const unsigned long result = m_session->WaitForWindow("Pr\xC3\xBC" "fergebnis$", 60000);
  ASSERT_NE(result, 0u) << Order();
  WaitFor([] { return false; }, 800);
  // The result moved aside, as a person drags it off the small target it covers.
  const auto shown = m_session->WindowGeometry(result);
  ASSERT_EQ(qem::testing::RunCommand({"xdotool", "windowmove", "--sync", std::to_string(result),
                                      std::to_string(m_session->Width() - shown.width - 10),
                                      std::to_string(m_session->Height() - shown.height - 10)})
                .exitCode,
            0);
  WaitFor([] { return false; }, 500);
  m_session->ClickTitleBar(m_target);
  WaitFor([] { return false; }, 700);
  EXPECT_TRUE(m_session->StackedAbove(result, m_target)) << "the result buried by a click: " << Order();
  ASSERT_TRUE(WaitFor([&] { return m_session->WindowName(result).empty(); }, 30000)) << "the result stays";
  EXPECT_TRUE(WaitFor([&] { return m_session->ActiveWindow() == m_target; }, 15000))
      << "active: " << m_session->WindowName(m_session->ActiveWindow()) << "; " << Order();
}

}  // namespace
