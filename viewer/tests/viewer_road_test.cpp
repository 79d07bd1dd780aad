// The staged road to the viewer: job 0x4900 (show data) on a job object of the staged job
// server, through kernel host and kernel, starts the staged qemView on a private X desktop with X, TOP, R and
// Option=S-V-; the job answers the viewer's exit code: the cancel when the window is closed, the
// confirmation after command 33103. The stage's own registry (QEM_ROOT unset) as scripts/demo
// uses it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "platform/suite/jobserver/job_interface.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pcsc/pcsc_daemon.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr DWORD kRoadOk = 0x21000001u;
constexpr DWORD kRoadCancelled = 0xE100FFF5u;
constexpr DWORD kJobShowData = 0x4900;
constexpr DWORD kJobExit = 0x100F;
constexpr DWORD kItemWndParent = 0x80001020u;
constexpr DWORD kItemInputFileName = 0x80001030u;
constexpr DWORD kItemInputData = 0x800010C0u;  // base64: handed to the viewer in shared memory
constexpr UINT kRoadRepaintNotice = 0x8100u;

VARIANT RoadNumber(DWORD value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return v;
}

VARIANT RoadText(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// One job on a job object of the job server, on the calling thread (its own apartment):
// SetJob, the items, DoJob, CloseJob; the first result that is not success, else DoJob's.
DWORD RunServerJob(DWORD job, const std::vector<std::pair<DWORD, VARIANT>>& items) {
  static_cast<void>(CoInitialize(nullptr));
  DWORD result = 0;
  {
    platform::ComPtr<IqemJob> object;
    if (FAILED(CoCreateInstance(CLSID_QuillboxJob1, nullptr, CLSCTX_ALL, IID_IqemJob,
                                object.PutVoid())))
      return 0;
    LONG r = 0;
    object->SetJob(RoadNumber(job), 0, &r);
    result = static_cast<DWORD>(r);
    for (auto [id, value] : items) {
      r = 0;
      if (result == kRoadOk) object->SetData(RoadNumber(id), value, 0, &r);
      VariantClear(&value);
      if (result == kRoadOk && static_cast<DWORD>(r) != kRoadOk) result = static_cast<DWORD>(r);
    }
    if (result == kRoadOk) {
      VARIANT none;
      VariantInit(&none);
      r = 0;
      object->DoJob(none, 0, &r);
      result = static_cast<DWORD>(r);
    }
    LONG closed = 0;
    object->CloseJob(0, &closed);
  }
  CoUninitialize();
  return result;
}

LRESULT CALLBACK RoadReportProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
std::atomic<int> g_roadNotices{0};
LRESULT CALLBACK RoadReportProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRoadRepaintNotice) ++g_roadNotices;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void RoadPump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HWND RoadFrame(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (HWND frame = FindWindowA("qemCtlFrame", nullptr)) return frame;
    RoadPump(50);
  }
  return nullptr;
}

bool RoadScreenShowsFrame(qem::testing::XSession& session, const std::string& path) {
  session.Screenshot(path);
  QImage shot(QString::fromStdString(path));
  if (shot.isNull()) return false;
  std::set<QRgb> colours;
  int drawn = 0, total = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 420; ++x) {
      const QRgb pixel = shot.pixel(x, y) & 0xFFFFFFu;
      ++total;
      if (pixel != 0) ++drawn;
      colours.insert(pixel);
    }
  return drawn * 10 >= total * 9 && colours.size() >= 6;
}

// Whether the page pane (right of the tab view) shows a white text page with text on it, where
// an empty frame is grey.
bool RoadPageShowsText(qem::testing::XSession& session, const std::string& path) {
  session.Screenshot(path);
  QImage shot(QString::fromStdString(path));
  if (shot.isNull()) return false;
  int white = 0, dark = 0;
  for (int y = 70; y < 500; ++y)
    for (int x = 300; x < 850; ++x) {
      const QRgb pixel = shot.pixel(x, y) & 0xFFFFFFu;
      if (pixel == 0xFFFFFFu) ++white;
      if (qGray(pixel) < 100) ++dark;
    }
  return white > 550 * 430 * 8 / 10 && dark > 50;
}

TEST(ViewerRoad, ShowDataJobStartsTheStagedViewerAndAnswersItsExitCode) {
  const fs::path run = qem::testing::TestTempDir() / "road";
  fs::create_directories(run / "runtime");
  fs::permissions(run / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  unsetenv("QEM_ROOT");
  setenv("XDG_RUNTIME_DIR", (run / "runtime").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (run / "data").c_str(), 1);
  setenv("QEM_KERNEL_PAUSE_MS", "0", 1);
  const bool privatePcscd = geteuid() == 0 || !fs::exists("/run/pcscd/pcscd.comm");
  if (privatePcscd) setenv("PCSCLITE_CSOCK_NAME", (run / "pcscd.comm").c_str(), 1);
  std::optional<qem::testing::PcscDaemon> pcscd;
  if (privatePcscd) pcscd.emplace(std::vector<qem::testing::PcscReaderLine>{});
  qem::testing::XSession session(1024, 768);
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  WNDCLASSA wc{};
  wc.lpfnWndProc = RoadReportProcedure;
  wc.lpszClassName = "viewerRoadReport";
  ASSERT_NE(RegisterClassA(&wc), 0);
  const HWND report = CreateWindowExA(0, "viewerRoadReport", "kernel dialog", 0, 0, 0, 0, 0,
                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(report, nullptr);
  const std::string document = (run / "Angebot.txt").string();
  std::ofstream(document) << "Angebot zur Ausschreibung: Los 3.\n";

  // The jobs run on a thread of their own: DoJob waits for the viewer, while this thread plays
  // the user.
  auto showData = [&](DWORD item, const std::string& value) {
    return std::async(std::launch::async, [&, item, value] {
      return RunServerJob(kJobShowData,
                             {{kItemWndParent, RoadNumber(static_cast<DWORD>(
                                                   reinterpret_cast<std::uintptr_t>(report)))},
                              {item, RoadText(value)}});
    });
  };
  {
    auto job = showData(kItemInputFileName, document);
    const HWND frame = RoadFrame(20000);
    if (!frame && job.wait_for(std::chrono::seconds(1)) == std::future_status::ready)
      ADD_FAILURE() << "the job ended without a window: 0x" << std::hex << job.get();
    ASSERT_NE(frame, nullptr) << "the staged viewer's main window";
    RoadPump(1000);
    EXPECT_TRUE(RoadScreenShowsFrame(session, (run / "road.png").string()));
    EXPECT_TRUE(RoadPageShowsText(session, (run / "road-file.png").string()))
        << "the named file in the page view";
    EXPECT_GE(g_roadNotices.load(), 1) << "the R window is the job's parent window";
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    ASSERT_EQ(job.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(job.get(), kRoadCancelled);
  }
  {
    // Data rather than a file: the kernel hands it over in an inherited mapping (SMN=, SMX=).
    auto job = showData(kItemInputData, "RGF0ZW4genVyIFNpZ25hdHVy");
    const HWND frame = RoadFrame(30000);
    ASSERT_NE(frame, nullptr);
    RoadPump(1000);
    EXPECT_TRUE(RoadPageShowsText(session, (run / "road-data.png").string()))
        << "the handed-over text in the page view";
    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 33103, 0));
    ASSERT_EQ(job.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(job.get(), kRoadOk);
  }
  // The kernel's exit: the host ends, and with it its hold on tray and options server.
  std::async(std::launch::async, [&] { return RunServerJob(kJobExit, {}); }).wait();
  DestroyWindow(report);
}

}  // namespace
