// The kernel's dialogs for the staged qemView's signature under a window manager (openbox) on a
// private X desktop, on the staged road: the certificate choice and the signature request stay
// above the viewer after a click on the viewer's title bar, the viewer is the active window again
// once they have closed, and a request that comes while the kernel's settings sheet is open
// (modal) lies above the sheet and takes a person's key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connector/tests/staged_road.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "viewer/tests/message_wait.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;
using qem::testing::WaitDispatching;

constexpr UINT kSignCommand = 32771;
constexpr UINT kKernelSettingsCommand = 0x1700;
constexpr const char* kFrameClass = "qemCtlFrame";
constexpr const char* kKernelWindowClass = "qemSEMk_wclassVarentek Quillbox 2.8";
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

class ViewerWindowManager : public ::testing::Test {
 protected:
  // The X session under openbox and the road whose kernel answers its dialogs by the steps.
  void StartRoad(const std::string& steps) {
    m_session = std::make_unique<qem::testing::XSession>(1024, 768);
    m_session->StartWindowManager();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    m_road = std::make_unique<qem::testing::StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 0}},
        std::vector<qem::testing::PcscReaderLine>{}, steps);
    ASSERT_FALSE(m_road->SoftTokenContainer().empty()) << "the soft token's key never appeared";
  }
  void TearDown() override {
    if (HWND frame = FindWindowA(kFrameClass, nullptr)) PostMessageA(frame, WM_CLOSE, 0, 0);
    if (m_process) {
      if (!WaitDispatching([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000))
        TerminateProcess(m_process, 1);
      CloseHandle(m_process);
    }
    if (m_road) {
      EXPECT_TRUE(m_road->Shutdown());
    }
    m_road.reset();
    m_session.reset();
  }

  // The staged viewer on a fresh TIFF; its frame's X window, 0 when none came.
  unsigned long StartViewer() {
    const auto made = RunCommand({"convert", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                                  "rectangle 40,40 260,120", "-compress", "none", m_tiff});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    m_process = platform::SpawnProcess({std::string(std::getenv("QEM_STAGE_DIR")) + "/qemView", m_tiff}, {});
    unsigned long window = 0;
    WaitDispatching(
        [&] {
          m_frame = FindWindowA(kFrameClass, nullptr);
          window = m_frame ? static_cast<unsigned long>(GetWindowNativeId(m_frame)) : 0;
          return window != 0 && m_session->StackingOrder().size() >= 1;
        },
        20000);
    WaitDispatching([] { return false; }, 800);
    return window;
  }
  bool Signed() const { return fs::exists(m_tiff + ".p7s") && fs::file_size(m_tiff + ".p7s") > 0; }
  // The kernel host's log (the dialog script's answers, the host's warnings).
  static std::string KernelLog() {
    return qem::testing::ReadFileOrEmpty((qem::testing::TestTempDir() / "road/runtime/quillbox/qemSEMx.log").string());
  }
  std::string Order() const {
    std::string text;
    for (const unsigned long w : m_session->StackingOrder()) text += m_session->WindowName(w) + " | ";
    return text;
  }

  std::unique_ptr<qem::testing::XSession> m_session;
  std::unique_ptr<qem::testing::StagedRoad> m_road;
  qem::testing::TempFolder m_folder{"viewer-window-manager"};
  std::string m_tiff = m_folder.File("scan.tif");
  HANDLE m_process = nullptr;
  HWND m_frame = nullptr;
};

// A click on the viewer raises it with its kernel dialog above it: the choice, then the request;
// when the request has closed the viewer is the active window.
TEST_F(ViewerWindowManager, TheKernelsDialogsStayAboveTheViewerWhichIsActiveAfterwards) {
  // The choice and the request each wait as a person reads them, and so does the kernel's box
  // that says the file was signed.
  StartRoad("[dialog240]\ndelay=4000\n242=Erika Mustermann\nbutton=IDOK\n"
            "[dialog544]\ndelay=4000\nbutton=IDOK\n[Varentek Quillbox]\ndelay=3000\nbutton=IDOK\n");
  const unsigned long viewer = StartViewer();
  ASSERT_NE(viewer, 0u) << "the viewer's frame names no X window";
  ASSERT_TRUE(PostMessageA(m_frame, WM_COMMAND, kSignCommand, 0));
  for (const char* dialog : {"^Varentek Quillbox$", "Signaturanforderung"}) {
    SCOPED_TRACE(dialog);
    const unsigned long shown = m_session->WaitForWindow(dialog, 30000);
    ASSERT_NE(shown, 0u);
    WaitDispatching([] { return false; }, 500);
    m_session->ClickTitleBar(viewer);
    WaitDispatching([] { return false; }, 700);
    EXPECT_TRUE(m_session->StackedAbove(shown, viewer)) << Order() << "\n" << KernelLog();
  }
  ASSERT_TRUE(WaitDispatching([&] { return Signed(); }, 60000));
  EXPECT_TRUE(WaitDispatching([&] { return m_session->ActiveWindow() == viewer; }, 15000))
      << "active: " << m_session->WindowName(m_session->ActiveWindow()) << "; " << Order() << "\n" << KernelLog();
}

// The kernel's settings sheet is open and modal when the viewer asks for a signature: the request
// comes above the sheet, and Return there signs (its default button), while the sheet stays.
TEST_F(ViewerWindowManager, ARequestWhileTheSettingsSheetIsOpenIsOnTopAndTakesAKey) {
  // The sheet stays open, the choice is taken, the request waits far longer than the person
  // who answers it by a key.
  StartRoad("[Varentek Quillbox - Optionen]\ndelay=90000\nbutton=IDCANCEL\n"
            "[dialog240]\ndelay=1500\n242=Erika Mustermann\nbutton=IDOK\n"
            "[dialog544]\ndelay=90000\nbutton=IDCANCEL\n[Varentek Quillbox]\nbutton=IDOK\n");
  const unsigned long viewer = StartViewer();
  ASSERT_NE(viewer, 0u);
  HWND kernel = FindWindowA(kKernelWindowClass, nullptr);
  ASSERT_NE(kernel, nullptr);
  ASSERT_TRUE(PostMessageA(kernel, WM_COMMAND, kKernelSettingsCommand, 0));
  const unsigned long sheet = m_session->WaitForWindow("^Varentek Quillbox - ", 20000);
  ASSERT_NE(sheet, 0u) << Order();
  WaitDispatching([] { return false; }, 800);
  ASSERT_TRUE(PostMessageA(m_frame, WM_COMMAND, kSignCommand, 0));
  const unsigned long request = m_session->WaitForWindow("Signaturanforderung", 30000);
  ASSERT_NE(request, 0u) << Order();
  WaitDispatching([] { return false; }, 1000);
  EXPECT_TRUE(m_session->StackedAbove(request, sheet))
      << Order() << "\n" << KernelLog();
  EXPECT_EQ(m_session->ActiveWindow(), request) << m_session->WindowName(m_session->ActiveWindow());
  m_session->Key("Return");
  EXPECT_TRUE(WaitDispatching([&] { return Signed(); }, 30000)) << "the request took no key; " << Order();
  EXPECT_NE(m_session->WindowName(sheet), "") << "the sheet is still open";
  m_session->CloseWindow(sheet);
}

}  // namespace
