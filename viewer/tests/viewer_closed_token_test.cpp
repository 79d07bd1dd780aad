// The viewer's sign command when the soft token's PIN prompt was cancelled at start: the staged
// qemView on a private X desktop, on the staged road of a private installation whose soft token
// has no PIN stored. The kernel's message names the closed soft token and why (the road's
// dialog script answers it and logs its text), nothing is signed, no PIN prompt comes again,
// and the viewer keeps its document open. Both roads: the detached signature of a TIFF, and the
// signature embedded in a PDF, whose certificate the kernel's selection chooses, in German and
// in English; the signing module's question whether the signature is to be visible comes in the
// language chosen as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "connector/tests/closed_soft_token.h"
#include "connector/tests/private_installation.h"
#include "connector/tests/staged_road.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/types.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/command.h"
#include "testing/desktop/window_pixels.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "viewer/tests/message_wait.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::WaitDispatching;

constexpr UINT kClosedTokenSignCommand = 32771;
constexpr const char* kClosedTokenFrameClass = "qemCtlFrame";
constexpr DWORD kClosedTokenOk = 0x21000001u, kClosedTokenCardReport = 0x3202,
                kClosedTokenReader = 0x80001110u;

TEST(ViewerClosedToken, SignSaysTheSoftTokenIsClosedBecauseItsPinWasCancelled) {
  const fs::path dir = qem::testing::TestTempDir();
  qem::testing::XSession session(1024, 768);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  qem::testing::StoreNoSoftTokenPin(installation.Folder());
  const std::string runDir = (dir / "road").string();
  // The start's PIN prompt cancelled; everything after it confirmed by the road's own steps.
  // The kernel's message stays up a while, as a person reads it.
  qem::testing::StagedRoad road(installation.Folder(), runDir, {}, {},
                                "[dialog1000]\nbutton=IDCANCEL\n[Varentek Quillbox]\ndelay=5000\nbutton=IDOK\n");
  const std::string hostLog = runDir + "/runtime/quillbox/qemSEMx.log";
  // A first job brings the kernel up, which asks for the PIN: the soft token's reader has no card.
  EXPECT_NE(road.Run(kClosedTokenCardReport, {{kClosedTokenReader, std::string("Soft-Slot")}}),
            kClosedTokenOk);
  ASSERT_EQ(qem::testing::Occurrences(qem::testing::ReadFileOrEmpty(hostLog), "dialog 'dialog1000'"), 1u)
      << "the start asked for no PIN";

  const std::string tiff = (dir / "scan.tif").string();
  const auto made = qem::testing::RunCommand({"convert", "-size", "300x400", "xc:white", "-fill", "black", "-draw",
                                              "rectangle 40,40 260,120", "-compress", "none", tiff});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string errors = (dir / "viewer-stderr.txt").string();
  HANDLE stderrFile =
      CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  platform::SpawnOptions spawn;
  spawn.standardError = stderrFile;
  HANDLE viewer = platform::SpawnProcess({installation.Folder() + "/qemView", tiff}, spawn);
  ASSERT_NE(viewer, nullptr);
  HWND frame = nullptr;
  ASSERT_TRUE(WaitDispatching([&] { return (frame = FindWindowA(kClosedTokenFrameClass, nullptr)) != nullptr; },
                              20000))
      << qem::testing::ReadFileOrEmpty(errors);
  WaitDispatching([] { return false; }, 800);

  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kClosedTokenSignCommand, 0));
  // The message on the screen: a window of that caption with text in it.
  const unsigned long shown = session.WaitForWindow("^Varentek Quillbox$", 30000);
  ASSERT_NE(shown, 0u) << qem::testing::ReadFileOrEmpty(hostLog);
  const std::string shot = (dir / "closed-token-message.png").string();
  session.Screenshot(shot);
  EXPECT_GT(qem::testing::DarkPixelsOfWindow(shot, shown), 200) << "the message shows no text: " << shot;
  EXPECT_TRUE(WaitDispatching([&] {
    return qem::testing::ReadFileOrEmpty(hostLog).find(qem::testing::kClosedTokenMessage) != std::string::npos;
  }, 30000)) << qem::testing::ReadFileOrEmpty(hostLog) << qem::testing::ReadFileOrEmpty(errors);
  WaitDispatching([] { return false; }, 1500);
  qem::testing::ExpectClosedTokenMessageOnce(qem::testing::ReadFileOrEmpty(hostLog));
  EXPECT_FALSE(fs::exists(tiff + ".p7s"));
  EXPECT_EQ(WaitForSingleObject(viewer, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the viewer ended";
  EXPECT_NE(FindWindowA(kClosedTokenFrameClass, nullptr), nullptr) << "the viewer keeps its document";

  PostMessageA(frame, WM_CLOSE, 0, 0);
  if (!WaitDispatching([&] { return WaitForSingleObject(viewer, 0) == WAIT_OBJECT_0; }, 10000))
    TerminateProcess(viewer, 1);
  CloseHandle(viewer);
  CloseHandle(stderrFile);
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
}

struct EmbedClosedTokenCase {
  const char* name;
  const char* language;  // option 2; "" keeps the stage's German
  const char* noKey;     // the message's first sentence
  const char* token;     // how it names the soft token
  const char* reason;    // why it is closed
  const char* visible;   // the signing module's question, which the viewer's script answers
};

class ViewerClosedTokenEmbed : public testing::TestWithParam<EmbedClosedTokenCase> {};

TEST_P(ViewerClosedTokenEmbed, EmbeddingInAPdfSaysTheSoftTokenIsClosedAndWhy) {
  const EmbedClosedTokenCase& c = GetParam();
  const fs::path dir = qem::testing::TestTempDir() / c.name;
  qem::testing::XSession session(1024, 768);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  const qem::testing::PrivateInstallation installation(std::getenv("QEM_STAGE_DIR"),
                                                       (dir / "installation").string());
  qem::testing::StoreNoSoftTokenPin(installation.Folder());
  const std::string runDir = (dir / "road").string();
  std::vector<std::pair<DWORD, std::string>> textOptions;
  if (*c.language) textOptions.emplace_back(2, c.language);
  qem::testing::StagedRoad road(
      installation.Folder(), runDir, {}, {},
      "[dialog1000]\nbutton=IDCANCEL\n[Varentek Quillbox]\ndelay=5000\nbutton=IDOK\n", textOptions);
  const std::string hostLog = runDir + "/runtime/quillbox/qemSEMx.log";
  EXPECT_NE(road.Run(kClosedTokenCardReport, {{kClosedTokenReader, std::string("Soft-Slot")}}),
            kClosedTokenOk);

  const std::string pdf = (dir / "offer.pdf").string();
  const auto made = qem::testing::RunCommand(
      {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4", "-o", pdf, "-c",
       "/Helvetica findfont 30 scalefont setfont 72 700 moveto (Angebot) show showpage"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string original = qem::testing::ReadWholeFile(pdf);
  // The viewer's own answers: the signature embedded in the PDF, no visible field.
  const std::string viewerScript = (dir / "viewer-dialogs.txt").string();
  qem::testing::WriteWholeFile(
      viewerScript,
      std::string("[192]\nbutton=\"1066\"\n[Varentek Quillbox]\nbutton=IDNO\n[*]\nbutton=IDOK\n"));
  const std::string errors = (dir / "viewer-stderr.txt").string();
  HANDLE stderrFile = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
  platform::SpawnOptions spawn;
  spawn.standardError = stderrFile;
  spawn.environment = {"QEM_DIALOG_SCRIPT=" + viewerScript};
  HANDLE viewer = platform::SpawnProcess({installation.Folder() + "/qemView", pdf}, spawn);
  ASSERT_NE(viewer, nullptr);
  HWND frame = nullptr;
  ASSERT_TRUE(WaitDispatching(
      [&] { return (frame = FindWindowA(kClosedTokenFrameClass, nullptr)) != nullptr; }, 20000))
      << qem::testing::ReadFileOrEmpty(errors);
  WaitDispatching([] { return false; }, 1500);

  ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, kClosedTokenSignCommand, 0));
  // The kernel's message on the screen: a window of that caption that stays, as the script
  // keeps it up a while (the viewer's own question of that caption is answered at once).
  unsigned long shown = 0;
  ASSERT_TRUE(WaitDispatching(
      [&] {
        shown = session.WaitForWindow("^Varentek Quillbox$", 200);
        if (!shown) return false;
        WaitDispatching([] { return false; }, 1000);
        return !session.WindowName(shown).empty();
      },
      30000))
      << qem::testing::ReadFileOrEmpty(hostLog) << qem::testing::ReadFileOrEmpty(errors);
  const std::string shot = (dir / "closed-token-message.png").string();
  session.Screenshot(shot);
  EXPECT_GT(qem::testing::DarkPixelsOfWindow(shot, shown), 200)
      << "the message shows no text: " << shot;
  EXPECT_TRUE(WaitDispatching(
      [&] { return qem::testing::ReadFileOrEmpty(hostLog).find(c.noKey) != std::string::npos; },
      30000))
      << qem::testing::ReadFileOrEmpty(hostLog) << qem::testing::ReadFileOrEmpty(errors);
  WaitDispatching([] { return false; }, 1500);
  const std::string log = qem::testing::ReadFileOrEmpty(hostLog);
  const std::size_t box = log.find(c.noKey);
  ASSERT_NE(box, std::string::npos) << log;
  const std::string said = log.substr(box, log.find("\": -> ", box) - box);
  EXPECT_NE(said.find(c.token), std::string::npos) << said;
  EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  EXPECT_EQ(qem::testing::Occurrences(log, c.noKey), 1u) << "said once";
  EXPECT_EQ(qem::testing::Occurrences(log, "dialog 'dialog1000'"), 1u) << "the PIN was asked again";
  EXPECT_EQ(qem::testing::ReadWholeFile(pdf), original) << "the document was changed";
  const std::string viewerSaid = qem::testing::ReadFileOrEmpty(errors);
  EXPECT_EQ(qem::testing::Occurrences(viewerSaid, std::string("\"") + c.visible + "\": -> IDNO"),
            1u)
      << viewerSaid;
  EXPECT_EQ(WaitForSingleObject(viewer, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the viewer ended";
  EXPECT_NE(FindWindowA(kClosedTokenFrameClass, nullptr), nullptr)
      << "the viewer keeps its document";

  PostMessageA(frame, WM_CLOSE, 0, 0);
  if (!WaitDispatching([&] { return WaitForSingleObject(viewer, 0) == WAIT_OBJECT_0; }, 10000))
    TerminateProcess(viewer, 1);
  CloseHandle(viewer);
  CloseHandle(stderrFile);
  EXPECT_TRUE(road.Shutdown()) << "the road's servers did not end by themselves";
}

void PrintTo(const EmbedClosedTokenCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    StartPrompt, ViewerClosedTokenEmbed,
    testing::Values(EmbedClosedTokenCase{"German", "", qem::testing::kClosedTokenMessage,
                                         "Soft-Token im Leser „Soft-Slot“",
                                         "PIN-Eingabe abgebrochen",
                                         "Wollen Sie eine sichtbare Signatur erstellen?"},
                    EmbedClosedTokenCase{"English", "eng", "No usable certificate was found.",
                                         "soft token in the reader \"Soft-Slot\"",
                                         "PIN entry was cancelled",
                                         "Do you want to create a visible signature?"}),
    [](const testing::TestParamInfo<EmbedClosedTokenCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
