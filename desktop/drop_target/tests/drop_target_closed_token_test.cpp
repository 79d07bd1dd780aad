// The staged qemDropTarget's "Datei signieren" when the soft token's PIN prompt was cancelled
// at start: a private installation whose soft token has no PIN stored, the staged road, a
// private Xvfb. The kernel's message is on the screen and names the closed soft token and why
// (the road's dialog script answers it after a while and logs its text), said once: the shell
// handler adds no box of its own, its menu is gone from the screen (the drop target is drawn
// where it was), nothing is signed, no PIN prompt comes again and the drop target keeps running.
// Under the user's German locale and under CI's.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "connector/tests/closed_soft_token.h"
#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "desktop/drop_target/drop_target_texts.h"
#include "desktop/drop_target/tests/drop_session.h"
#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/desktop/private_locale.h"
#include "testing/desktop/window_pixels.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/scope_exit.h"

namespace {

namespace fs = std::filesystem;
using namespace qem::drop_target;
using namespace qem::drop_target::testing;

constexpr DWORD kClosedDropOk = 0x21000001u, kClosedDropCardReport = 0x3202,
                kClosedDropReader = 0x80001110u;
// The menu's first entry, "Datei signieren": one row down.
constexpr int kClosedDropSignRow = 1;

class DropTargetClosedToken : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    s_session = std::make_unique<qem::testing::XSession>(800, 600);
    s_session->StartTray();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "drop_target_closed_token_tests";
    static char* argv[] = {name, nullptr};
    s_app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    s_app.reset();
    s_session.reset();
    qem::testing::UseLocaleForPrograms("C.UTF-8", "");
  }

  static inline std::unique_ptr<qem::testing::XSession> s_session;
  static inline std::unique_ptr<QApplication> s_app;
};

TEST_P(DropTargetClosedToken, SignSaysTheSoftTokenIsClosedBecauseItsPinWasCancelled) {
  const std::string locale = GetParam();
  const fs::path dir = qem::testing::TestTempDir() / (locale == "C.UTF-8" ? "ci" : "user");
  fs::remove_all(dir);
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  qem::testing::StoreNoSoftTokenPin(installation.Folder());
  const std::string locales = qem::testing::PrivateLocale(locale, (dir / "locales").string());
  ASSERT_FALSE(locales.empty()) << "no " << locale << " and localedef could not make one";
  qem::testing::UseLocaleForPrograms(locale, locales);
  const std::string runDir = (dir / "road").string();
  // The start's PIN prompt cancelled; the kernel's message stays up a while, as a person reads it.
  qem::testing::StagedRoad road(installation.Folder(), runDir, {}, {},
                                "[dialog1000]\nbutton=IDCANCEL\n[Varentek Quillbox]\ndelay=5000\nbutton=IDOK\n");
  const std::string hostLog = runDir + "/runtime/quillbox/qemSEMx.log";
  // A first job brings the kernel up, which asks for the PIN: the soft token's reader has no card.
  EXPECT_NE(road.Run(kClosedDropCardReport, {{kClosedDropReader, std::string("Soft-Slot")}}), kClosedDropOk);
  ASSERT_EQ(qem::testing::Occurrences(qem::testing::ReadFileOrEmpty(hostLog), "dialog 'dialog1000'"), 1u)
      << "the start asked for no PIN";

  // The drop target with a script of its own that answers any box of the shell handler (and logs
  // its text to the program's standard error).
  const std::string errors = (dir / "drop_target.err").string();
  const std::string script = (dir / "drop_target_answers.txt").string();
  qem::testing::WriteWholeFile(script, std::string("[qemSHX]\nbutton=IDOK\n[qemSHX]\nbutton=IDOK\n"));
  HANDLE errorFile = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  platform::SpawnOptions options;
  options.standardError = errorFile;
  const std::string roadScript = std::getenv("QEM_DIALOG_SCRIPT");
  setenv("QEM_DIALOG_SCRIPT", script.c_str(), 1);
  DWORD pid = 0;
  HANDLE program = platform::SpawnProcess({QEM_DROP_TARGET}, options, &pid);
  setenv("QEM_DIALOG_SCRIPT", roadScript.c_str(), 1);
  CloseHandle(errorFile);
  ASSERT_NE(program, nullptr);
  // Ended also when an assertion ends the case early.
  const qem::testing::ScopeExit endProgram([&] {
    if (WaitForSingleObject(program, 0) != WAIT_OBJECT_0) platform::EndProcess(pid, 1000);
    CloseHandle(program);
  });
  const auto said = [&] { return qem::testing::ReadFileOrEmpty(errors); };
  HWND window = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(kWindowClass, nullptr)) != nullptr; }, 20000))
      << said();
  SendMessageA(window, WM_COMMAND, kCommandShow, 0);
  Place place;
  ASSERT_TRUE(WaitFor([&] {
    place = WindowNamed("Varentek Quillbox Dateiverarbeitung");
    return place.width > 0;
  }, 10000)) << said();

  const std::string document = (dir / "Angebot Los 4.txt").string();
  qem::testing::WriteWholeFile(document, std::string("Angebot f\xC3\xBCr Los 4, Dachdecker.\r\n"));
  WaitFor([] { return false; }, 500);
  const std::string before = (dir / "before-drop.png").string();
  s_session->Screenshot(before);
  DragOnto(place, {QString::fromStdString(document)});
  Place menu;
  ASSERT_TRUE(WaitFor([&] { return (menu = WindowNamed("qemSHX")).width > 0; }, 10000)) << said();
  for (int i = 0; i < kClosedDropSignRow; ++i) s_session->Key("Down");
  s_session->Key("Return");

  // The kernel's message on the screen: a window of that caption with text in it.
  const unsigned long shown = s_session->WaitForWindow("^Varentek Quillbox$", 60000);
  ASSERT_NE(shown, 0u) << qem::testing::ReadFileOrEmpty(hostLog) << said();
  WaitFor([] { return false; }, 500);
  const std::string shot = (dir / "closed-token-message.png").string();
  s_session->Screenshot(shot);
  EXPECT_GT(qem::testing::DarkPixelsOfWindow(shot, shown), 200) << "the message shows no text: " << shot;
  // While the job runs, the drop target shows itself where the handler's menu was, not the menu.
  const Place underMenu = Overlap(menu, place);
  ASSERT_GT(underMenu.width, 0) << "the menu was not over the drop target";
  EXPECT_GT(AlikeShare(before, shot, underMenu, PlaceOfWindow(shown)), 0.95)
      << "the handler's menu is still drawn: " << shot;
  EXPECT_TRUE(WaitFor([&] {
    return qem::testing::ReadFileOrEmpty(hostLog).find(qem::testing::kClosedTokenMessage) != std::string::npos;
  }, 30000)) << qem::testing::ReadFileOrEmpty(hostLog) << said();
  // Time for a box of the handler after the job's end, were there one.
  WaitFor([] { return false; }, 2000);
  qem::testing::ExpectClosedTokenMessageOnce(qem::testing::ReadFileOrEmpty(hostLog));
  EXPECT_EQ(said().find("Datei signieren"), std::string::npos) << "a second box of the handler: " << said();
  EXPECT_FALSE(fs::exists(document + ".p7s"));
  EXPECT_EQ(WaitForSingleObject(program, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the drop target ended";

  platform::EndProcess(pid, 1000);
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
}

INSTANTIATE_TEST_SUITE_P(Locales, DropTargetClosedToken, ::testing::Values("de_DE.UTF-8", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "C.UTF-8" ? "CI" : "German";
                         });

}  // namespace
