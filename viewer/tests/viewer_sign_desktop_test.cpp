// The sign command of the staged qemView on a private X desktop, on the staged road (job server,
// kernel host, the soft token; every dialog answered by the road's dialog script): a TIFF gets
// a detached signature that openssl cms accepts; a PDF gets a visible signature whose rectangle
// is dragged on its page with xdotool, valid in pdfsig and clean in qpdf --check, its field
// where it was dragged.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/staged_road.h"
#include "pdf/array.h"
#include "pdf/dictionary.h"
#include "pdf/scalar_values.h"
#include "pdf/view_document.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/types.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qem::testing::RunCommand;

constexpr UINT kSignCommand = 32771;
constexpr const char* kSignFrameClass = "qemCtlFrame";
constexpr DWORD kOptionTakeSingleCertificate = 0x3;

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The X session and the road, once for the program: the viewers started here inherit both.
class SignDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_session = std::make_unique<qem::testing::XSession>(1024, 768);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The viewer's own dialogs: the PDF signature kind, the module's "visible?" (Yes), the mark
    // hint, the question whether to insert the field there (Yes). The kernel's are confirmed (its
    // first success message, captioned as the viewer's boxes, may take the first Yes and is then
    // closed unanswered, which changes nothing).
    s_road = std::make_unique<qem::testing::StagedRoad>(
        std::getenv("QEM_STAGE_DIR"), (qem::testing::TestTempDir() / "road").string(),
        std::vector<std::pair<DWORD, DWORD>>{{kOptionTakeSingleCertificate, 1}}, std::vector<qem::testing::PcscReaderLine>{},
        "[192]\nbutton=\"1066\"\n[Varentek Quillbox]\nbutton=IDYES\n[Varentek Quillbox]\nbutton=IDOK\n"
        "[Varentek Quillbox]\nbutton=IDYES\n");
    s_container = s_road->SoftTokenContainer();
  }
  static void TearDownTestSuite() {
    if (s_road) {
      EXPECT_TRUE(s_road->Shutdown());
    }
    s_road.reset();
    s_session.reset();
  }
  void SetUp() override { ASSERT_FALSE(s_container.empty()) << "the soft token's key never appeared"; }

  // The staged viewer on the file; its frame window, null when none came.
  HWND StartViewer(const std::string& file) {
    m_errors = qem::testing::TempPath("sign-viewer-stderr.txt");
    m_stderr = CreateFileA(m_errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    platform::SpawnOptions spawn;
    spawn.standardError = m_stderr;
    m_process = platform::SpawnProcess({std::string(std::getenv("QEM_STAGE_DIR")) + "/qemView", file}, spawn);
    HWND frame = nullptr;
    WaitFor([&] { return (frame = FindWindowA(kSignFrameClass, nullptr)) != nullptr; }, 20000);
    return frame;
  }
  void TearDown() override {
    if (HWND frame = FindWindowA(kSignFrameClass, nullptr)) PostMessageA(frame, WM_CLOSE, 0, 0);
    if (m_process) {
      if (!WaitFor([&] { return WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0; }, 10000))
        TerminateProcess(m_process, 1);
      CloseHandle(m_process);
    }
    if (m_stderr && m_stderr != INVALID_HANDLE_VALUE) CloseHandle(m_stderr);
  }
  std::string Errors() const { return qem::testing::ReadFileOrEmpty(m_errors); }

  static inline std::unique_ptr<qem::testing::XSession> s_session;
  static inline std::unique_ptr<qem::testing::StagedRoad> s_road;
  static inline std::string s_container;
  HANDLE m_process = nullptr;
  HANDLE m_stderr = nullptr;
  std::string m_errors;
};

TEST_F(SignDesktop, SignCommandOnATiffMakesADetachedSignature) {
  qem::testing::TempFolder folder("sign-desktop-tiff");
  const std::string tiff = folder.File("scan.tif");
  const auto made = RunCommand({"convert", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                                "rectangle 40,40 260,120", "-compress", "none", tiff});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const HWND frame = StartViewer(tiff);
  ASSERT_NE(frame, nullptr) << Errors();
  WaitFor([] { return false; }, 800);
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));
  const std::string p7s = tiff + ".p7s";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(p7s) && fs::file_size(p7s) > 0; }, 60000)) << Errors();
  WaitFor([] { return false; }, 500);
  const auto verified = RunCommand({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", p7s, "-content",
                                    tiff, "-noverify", "-out", "/dev/null"});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  EXPECT_NE(FindWindowA(kSignFrameClass, nullptr), nullptr) << "the viewer shows the signed document";
}

// The page's white area on the grey page view, right of the left pane.
QRect WhitePage(const QImage& shot) {
  int left = -1, right = -1, top = -1, bottom = -1;
  const int y = shot.height() / 2;
  for (int x = 250; x < shot.width(); ++x) {
    if ((shot.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) continue;
    if (left < 0) left = x;
    right = x;
  }
  if (left < 0) return {};
  const int x = (left + right) / 2;
  for (int yy = 0; yy < shot.height(); ++yy) {
    if ((shot.pixel(x, yy) & 0xFFFFFFu) != 0xFFFFFFu) continue;
    if (top < 0) top = yy;
    bottom = yy;
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(SignDesktop, VisibleSignatureAtTheDraggedRectangle) {
  qem::testing::TempFolder folder("sign-desktop-pdf");
  const std::string pdf = folder.File("offer.pdf");
  const auto made = RunCommand({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o", pdf,
                                "-c", "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Angebot) show showpage"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const HWND frame = StartViewer(pdf);
  ASSERT_NE(frame, nullptr) << Errors();
  WaitFor([] { return false; }, 1500);
  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kSignCommand, 0));
  // The hint is confirmed by the script; then the page waits in its marking mode.
  WaitFor([] { return false; }, 4000);
  const std::string shotPath = qem::testing::TempPath("sign-marking.png");
  s_session->Screenshot(shotPath);
  const QRect page = WhitePage(QImage(QString::fromStdString(shotPath)));
  ASSERT_GT(page.width(), 100) << "the page in its marking view";
  ASSERT_GT(page.height(), 100);
  // A drag over a quarter of the page's width near its lower left.
  const int x1 = page.left() + page.width() / 8, x2 = x1 + page.width() / 4;
  const int y1 = page.top() + page.height() * 3 / 4, y2 = y1 + page.height() / 10;
  const std::string display = s_session->Display();
  const auto dragged = RunCommand({"xdotool", "mousemove", std::to_string(x1), std::to_string(y1), "mousedown", "1",
                                   "mousemove", std::to_string((x1 + x2) / 2), std::to_string((y1 + y2) / 2),
                                   "mousemove", std::to_string(x2), std::to_string(y2), "mouseup", "1"});
  ASSERT_EQ(dragged.exitCode, 0) << dragged.output;
  // Signed when the viewer has the file back with a second revision.
  const std::string before = qem::testing::ReadWholeFile(pdf);
  ASSERT_TRUE(WaitFor([&] { return qem::testing::ReadFileOrEmpty(pdf).size() > before.size() + 1000; }, 60000))
      << Errors();
  WaitFor([] { return false; }, 1500);
  const auto checked = RunCommand({"pdfsig", pdf});
  EXPECT_NE(checked.output.find("Signature is Valid."), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("Total document signed"), std::string::npos) << checked.output;
  const auto qpdf = RunCommand({"qpdf", "--check", pdf});
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;

  // The field's rectangle in page points against the drag on the A4 page (595 x 842 points).
  CPDFViewDoc reader;
  ASSERT_EQ(reader.Load(pdf), CPDFViewDoc::kLoaded);
  std::vector<CPDFvDictionary*> fields;
  ASSERT_EQ(reader.GetSignatureFields(fields), 1);
  auto* rect = static_cast<CPDFvArray*>(fields.front()->Get("/Rect", true));
  ASSERT_NE(rect, nullptr);
  const auto number = [&](int i) {
    auto* n = static_cast<CPDFvNumeric*>(rect->GetAt(i));
    return n->IsInteger() ? static_cast<double>(n->GetInteger()) : n->GetReal();
  };
  const double sx = 595.0 / page.width(), sy = 842.0 / page.height();
  const double expected[4] = {(x1 - page.left()) * sx, (page.bottom() - y2) * sy, (x2 - page.left()) * sx,
                              (page.bottom() - y1) * sy};
  // The screen's pixels and the module's millimetres (72/25.4 against 2.8) give a few points.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(number(i), expected[i], 8.0) << "corner value " << i;
}

}  // namespace
