// The tray client against the recording tray (testing/tray): both modes, the binding rules and
// the busy guard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "kernel/base/busy_guard.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/tray_client.h"
#include "kernel/frame/kernel_window.h"
#include "kernel/testing/kernel_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/os/library.h"
#include "platform/ui/window.h"

namespace {

using namespace kernel_test;
namespace fs = std::filesystem;

// A file that does not exist gives an empty list, so a log that was removed reads as no calls.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The test trays write their calls to the file named in QEM_TRAY_LOG, one line for each. The tests
// compare the whole list, so an extra, missing or misplaced call fails as well as a wrong
// argument.
class TrayClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(CoInitialize(nullptr), S_OK);
    m_log = std::string(std::getenv("QEM_TEST_TMP")) + "/tray.log";
    // An old log would put its lines in front of this test's calls.
    fs::remove(m_log);
    setenv("QEM_TRAY_LOG", m_log.c_str(), 1);
  }
  void TearDown() override {
    // Runs after a failed ASSERT too, so the window does not stay for the next test.
    CqemKernelMainWindow().Destroy();
    CoUninitialize();
  }
  std::vector<std::string> Calls() const { return Lines(m_log); }
  void ClearCalls() const { fs::remove(m_log); }

  std::string m_log;
  const std::string m_complete = (std::string(QEM_TEST_TRAY) + "/complete/").c_str();
  const std::string m_partial = (std::string(QEM_TEST_TRAY) + "/partial/").c_str();
};

TEST_F(TrayClientTest, LibraryModeBindsOnceAndCallsStopAgainWhenDestroyed) {
  {
    CqemTrayClient partial(1, m_partial.c_str());
    EXPECT_EQ(partial.Connect(), QEM_E_EXCEPTION) << "qemHideInformation is missing";
    // The client is still alive here, so it is the failed Connect that frees the library, not the
    // destructor.
    EXPECT_FALSE(IsMapped(m_partial + "qemTrayLib.so")) << "and the library is freed";
  }
  ASSERT_TRUE(CqemKernelMainWindow().Create());
  const HWND kernelWindow = CqemKernelMainWindow().GetHandle();
  // A valid window whose class is not the kernel's, to show that the client checks the class and
  // not just the handle.
  WNDCLASSA other{};
  other.lpfnWndProc = DefWindowProcA;
  other.lpszClassName = "OtherClass";
  ASSERT_TRUE(RegisterClassA(&other));
  const HWND otherWindow =
      CreateWindowExA(0, "OtherClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(otherWindow);
  // Starts the log afresh, so the expected list begins with the second client's Connect.
  ClearCalls();
  {
    CqemTrayClient tray(1, m_complete.c_str());
    EXPECT_EQ(tray.Connect(), QEM_S_OK);
    EXPECT_EQ(tray.Connect(), QEM_S_OK);
    // The refused window gives no error; it shows in the log, where the next Start passes 0 as the
    // window.
    EXPECT_EQ(tray.SetKernelWindow(otherWindow), 0);
    EXPECT_EQ(tray.Start(), 0);
    EXPECT_EQ(tray.SetKernelWindow(kernelWindow), 0);
    EXPECT_EQ(tray.Start(), 0);
    EXPECT_EQ(tray.MMVAlert(u"Tipp", u"Prüfe €", nullptr), 0);
    EXPECT_EQ(tray.CardIdentified(u"QemSim 00 00", u"Karte 1", 3), 0);
    // The log prints numbers in decimal, so 0x2200 appears there as 8704.
    EXPECT_EQ(tray.AddChipMenuItem(u"QemSim 00 00", 5080, 0x2200), 0);
    EXPECT_EQ(tray.ShowInformation(4910), 0) << "library mode answers 0";
    EXPECT_EQ(tray.Stop(), 0);
  }
  // The tray logs the window handle as a decimal number, so the handle is turned into the same
  // form.
  const std::string kernelNumber =
      std::to_string(static_cast<long>(reinterpret_cast<std::uintptr_t>(kernelWindow)));
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "qemTrayLib loaded",  // once for two Connects
                         "qemStartTray 0|1",   // a window of another class is ignored
                         "qemStartTray " + kernelNumber + "|1",
                         "qemMMVAlert Tipp|Prüfe €|(null)",  // UTF-8, null stays null
                         "qemCardIdentified QemSim 00 00|Karte 1|3",
                         "qemAddChipMenuItem QemSim 00 00|5080|8704", "qemShowInformation 4910",
                         "qemStopTray",
                         "qemStopTray",  // once more when destroyed
                     }));
  // The window goes first, because a class cannot be unregistered while one of its windows exists.
  DestroyWindow(otherWindow);
  UnregisterClassA("OtherClass", nullptr);
}

TEST_F(TrayClientTest, ComModePassesWideTextsAndAnswersTheMethodsResult) {
  // The server is registered by hand through its own export, which must happen before Connect can
  // create the object.
  const HMODULE server = LoadLibraryA((std::string(QEM_TEST_TRAY) + "/qemTrayO.so").c_str());
  ASSERT_TRUE(server);
  const auto registerServer =
      reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
  ASSERT_TRUE(registerServer);
  ASSERT_EQ(registerServer(), S_OK);
  // Must exist before SetKernelWindow(nullptr) below, which falls back to this window.
  ASSERT_TRUE(CqemKernelMainWindow().Create());
  {
    CqemTrayClient tray(0);
    // In this mode Connect answers an HRESULT, so success is S_OK and not the QEM_S_OK of library
    // mode.
    EXPECT_EQ(tray.Connect(), static_cast<DWORD>(S_OK));
    EXPECT_FALSE(tray.IsLibraryMode());
    EXPECT_EQ(tray.SetKernelWindow(nullptr), S_OK);
    EXPECT_EQ(tray.Start(), S_OK);
    EXPECT_EQ(tray.MMVAlert(u"Tipp", u"Prüfe €", nullptr), S_OK);
    EXPECT_EQ(tray.CardAbsent(u"QemSim 00 00", 2), S_OK);
    // A positive HRESULT counts as success and comes back unchanged, where library mode answers 0
    // for the same call.
    EXPECT_EQ(tray.ShowInformation(4910), 4910) << "the method's HRESULT";
    EXPECT_EQ(tray.Stop(), S_OK);
  }
  const std::string kernelNumber = std::to_string(
      static_cast<long>(reinterpret_cast<std::uintptr_t>(CqemKernelMainWindow().GetHandle())));
  // One stop at the end: in this mode the destructor adds none, unlike library mode.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "qemSetSEMWindow " + kernelNumber,  // the kernel's window
                         "qemStartTrayApplication 0",
                         "qemMMVAlert Tipp|Prüfe €|(null)",
                         "qemCardAbsent QemSim 00 00|2",
                         "qemShowInfoDialog 4910",
                         "qemStopTrayApplication",
                     }));

  // Made while the server is still registered, yet Connect fails after the removal: the binding
  // happens in Connect, not in the constructor.
  CqemTrayClient unregistered(0);
  static_cast<void>(
      reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllUnregisterServer"))());
  // DWORD is unsigned and could not be below 0; the cast brings the sign back.
  EXPECT_LT(static_cast<LONG>(unregistered.Connect()), 0) << "a negative HRESULT";
  EXPECT_EQ(unregistered.StartRotation(), 0) << "an unbound client calls nothing";
}

TEST_F(TrayClientTest, BusyGuardRotatesWhileAJobRuns) {
  CqemSEM kernel;
  {
    // No tray is passed and the kernel has none bound, so Enter and Leave both fail.
    CqemBusyGuard noTray(kernel);
    EXPECT_EQ(noTray.Enter(), QEM_E_EXCEPTION) << "no tray";
    EXPECT_EQ(noTray.Leave(), QEM_E_EXCEPTION);
  }
  CqemTrayClient tray(1, m_complete.c_str());
  ASSERT_EQ(tray.Connect(), QEM_S_OK);
  // Drops the load line that Connect has just caused, which leaves the guard's calls alone in the
  // log.
  ClearCalls();
  {
    // Leave is not called here; the end of the block must stop the rotation.
    CqemBusyGuard scope(kernel, &tray);
    EXPECT_EQ(scope.Enter(), QEM_S_OK);
    EXPECT_TRUE(scope.IsBusy());
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"qemStartSEMRotation", "qemStopSEMRotation"}))
      << "the scope object leaves";
  ClearCalls();
  CqemBusyGuard guard(kernel, &tray);
  EXPECT_EQ(guard.Enter(), QEM_S_OK);
  EXPECT_EQ(guard.Leave(), QEM_S_OK);
  EXPECT_FALSE(guard.IsBusy());
  kernel.SetStopping();
  EXPECT_EQ(guard.Enter(), QEM_E_FAILURE) << "a stopping kernel starts no job";
  EXPECT_FALSE(guard.IsBusy());
  // The first two entries are the normal Enter and Leave. After SetStopping there is one more stop
  // and no start, so a refused Enter leaves no rotation running.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"qemStartSEMRotation", "qemStopSEMRotation",
                                               "qemStopSEMRotation"}));

  // Without a tray of its own a guard uses the kernel's tray client, once one is bound.
  CqemSEM running;
  // Uses a fresh kernel object, as the first one is stopping and would refuse Enter. The same
  // guard fails before the tray is bound and works afterwards, so it looks the tray up when
  // entering, not when it is made.
  CqemBusyGuard kernelGuard(running);
  EXPECT_EQ(kernelGuard.Enter(), QEM_E_EXCEPTION);
  auto bound = std::make_unique<CqemTrayClient>(1, m_complete.c_str());
  ASSERT_EQ(bound->Connect(), QEM_S_OK);
  // The client now belongs to the kernel's holder; bound is null from here on.
  CqemSetKernelTray(std::move(bound));
  ClearCalls();
  EXPECT_EQ(kernelGuard.Enter(), QEM_S_OK);
  EXPECT_EQ(kernelGuard.Leave(), QEM_S_OK);
  // Destroys the client, whose destructor logs the final qemStopTray, and leaves no tray behind
  // for tests that expect none.
  CqemSetKernelTray(nullptr);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"qemStartSEMRotation", "qemStopSEMRotation", "qemStopTray"}))
      << "the client before is destroyed";
}

}  // namespace
