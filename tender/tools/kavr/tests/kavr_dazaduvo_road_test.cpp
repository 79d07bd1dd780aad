// The staged kavr_dazaduvo as a user meets it: on a private Xvfb, over the road of a private
// installation (the stage laid out again with its own qem0pfx.ini, its registry naming the
// installation's servers; started by a first job). A new path is typed and saved; "&Nein" leaves the road running
// and starts nothing, "&Ja" ends the kernel host and the tray and starts the installation's
// starter, which brings the road up again with the soft token's new certificate.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connector/tests/private_installation.h"
#include "core/config/module_job_ids.h"
#include "connector/tests/staged_road.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::RunCommand;


// The newest visible window named "KAVR DazaDuvo" (the chooser, later the question); 0 when none.
unsigned long configuratorWindow() {
  const auto found = RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^KAVR DazaDuvo$"});
  unsigned long last = 0;
  std::istringstream lines(found.output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) last = std::stoul(line);
  return last;
}

unsigned long waitForConfiguratorWindow(unsigned long other) {
  for (int i = 0; i < 200; ++i) {
    const unsigned long window = configuratorWindow();
    if (window != 0 && window != other) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// Keys to the window, focused first (there is no window manager to do it).
void keysTo(unsigned long window, const std::vector<std::string>& keys) {
  std::vector<std::string> args{"xdotool", "windowfocus", "--sync", std::to_string(window)};
  for (const std::string& key : keys) {
    args.push_back("key");
    args.push_back(key);
  }
  RunCommand(args);
}

void typeTo(unsigned long window, const std::string& text) {
  RunCommand({"xdotool", "windowfocus", "--sync", std::to_string(window), "type", "--delay", "5", text});
}

int darkPixelsOf(const qem::testing::XSession& session, unsigned long window, const std::string& name) {
  const auto shape = RunCommand({"xdotool", "getwindowgeometry", std::to_string(window)});
  int x = 0, y = 0, width = 0, height = 0;
  const auto at = shape.output.find("Position: ");
  const auto size = shape.output.find("Geometry: ");
  if (at == std::string::npos || size == std::string::npos) return 0;
  std::sscanf(shape.output.c_str() + at + 10, "%d,%d", &x, &y);
  std::sscanf(shape.output.c_str() + size + 10, "%dx%d", &width, &height);
  const std::string shot = qem::testing::TempPath(name);
  session.Screenshot(shot);
  const QImage image(QString::fromStdString(shot));
  int dark = 0;
  for (int row = y; row < y + height && row < image.height(); ++row)
    for (int column = x; column < x + width && column < image.width(); ++column)
      dark += qGray(image.pixel(column, row)) < 80;
  return dark;
}

bool roadUp() {
  return !platform::FindSessionProcesses("qemSEMx.exe").empty() &&
         !platform::FindSessionProcesses("qemTray.exe").empty();
}

// Processes running the installation's starter, with their working folders.
std::vector<std::string> startersIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& image : platform::ListProcessImages())
    if (image.path == folder + "/qemSEMr") {
      std::error_code error;
      found.push_back(fs::read_symlink("/proc/" + std::to_string(image.processId) + "/cwd", error).string());
    }
  return found;
}

// The subject of a certificate given as Base64 of its DER, as openssl prints it.
std::string subjectOf(const std::string& base64) {
  const std::string file = qem::testing::TempPath("token.b64");
  qem::testing::WriteWholeFile(file, base64 + "\n");
  const auto printed = RunCommand({"sh", "-c", "openssl base64 -d -A -in '" + file +
                                                   "' | openssl x509 -inform DER -noout -subject"});
  return printed.exitCode == 0 ? printed.output : std::string();
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// One run of the program: the new path typed and saved, the question answered.
DWORD chooseAndAnswer(const qem::testing::XSession& session, const std::string& newPath,
                      const std::string& answerKey, const std::string& shotName) {
  platform::SpawnOptions options;
  options.environment = {"QT_QPA_PLATFORM=xcb"};
  HANDLE program = platform::SpawnProcess({std::string(std::getenv("QEM_STAGE_DIR")) + "/kavr_dazaduvo"}, options);
  EXPECT_NE(program, nullptr);
  if (!program) return 1;
  const unsigned long chooser = waitForConfiguratorWindow(0);
  EXPECT_NE(chooser, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn
  // The introduction, the label, the path and the two buttons' texts.
  EXPECT_GT(darkPixelsOf(session, chooser, shotName), 300);
  keysTo(chooser, {"ctrl+a", "BackSpace"});
  typeTo(chooser, newPath);
  keysTo(chooser, {"Return"});
  const unsigned long question = waitForConfiguratorWindow(chooser);
  EXPECT_NE(question, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(darkPixelsOf(session, question, "question_" + shotName), 150);
  keysTo(question, {answerKey});
  EXPECT_EQ(WaitForSingleObject(program, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(program, &code);
  CloseHandle(program);
  return code;
}

// The chooser's "..." opens Qt's file dialog in German, as the dialog around it speaks, also
// under the C locale; Escape leaves it and the chooser, and nothing is written.
TEST(KavrDazaduvoRoad, TheFileDialogSpeaksTheToolsGerman) {
  if (RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"})
          .exitCode != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  platform::SpawnOptions options;
  options.environment = {"QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  HANDLE program = platform::SpawnProcess(
      {std::string(std::getenv("QEM_STAGE_DIR")) + "/kavr_dazaduvo"}, options);
  ASSERT_NE(program, nullptr);
  const unsigned long chooser = waitForConfiguratorWindow(0);
  ASSERT_NE(chooser, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  keysTo(chooser, {"Tab", "space"});  // from the path to "..."
  unsigned long dialog = 0;
  for (int i = 0; i < 200 && dialog == 0; ++i) {
    const auto found = RunCommand({"xdotool", "search", "--onlyvisible", "--name",
                                   "^\xC3\x96"
                                   "ffnen$"});
    if (found.exitCode == 0 && !found.output.empty())
      dialog = std::stoul(found.output);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(dialog, 0u) << "no file dialog titled \"\xC3\x96"
                           "ffnen\"";
  if (dialog) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(darkPixelsOf(session, dialog, "file_dialog.png"), 300);
    keysTo(dialog, {"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  keysTo(chooser, {"Escape"});
  EXPECT_EQ(WaitForSingleObject(program, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(program, &code);
  CloseHandle(program);
  EXPECT_EQ(code, 0u);
}

TEST(KavrDazaduvoRoad, SavesTheNewFileThenNeinKeepsAndJaRestartsTheEnvironment) {
  if (RunCommand({"sh", "-c", "command -v Xvfb && command -v xdotool && command -v import"}).exitCode != 0)
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing (scripts/bootstrap)";
  qem::testing::XSession session(800, 600);
  const std::string stage = std::getenv("QEM_STAGE_DIR");
  const qem::testing::PrivateInstallation installation(stage, (qem::testing::TestTempDir() / "installation").string());
  const std::string install = installation.Folder();
  // Max's key and certificate as the second soft token, under the test PIN the ini names.
  const std::string max = install + "/zweite=karte.p12";
  ASSERT_EQ(RunCommand({"openssl", "pkcs12", "-export", "-in", qem::testing::PkiFile(qem::testing::kRevokedSignerCert),
                        "-inkey", qem::testing::PkiFile(qem::testing::kRevokedSignerKey), "-passout",
                        "pass:" + qem::testing::TestPin(), "-out", max})
                .exitCode,
            0);
  const std::string ini = install + "/qem0pfx.ini";
  const std::string erika = stage + "/Data/erika.p12";
  qem::testing::WriteWholeFile(ini, "[qem0pfx.dll]\r\nName=" + erika + "\r\nPIN=" + qem::testing::TestPin() + "\r\n");
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);

  qem::testing::StagedRoad road(install, (qem::testing::TestTempDir() / "road").string());
  ASSERT_FALSE(road.SoftTokenContainer().empty());
  ASSERT_TRUE(roadUp());

  // "&Nein": the file is written, the environment stays and nothing is started.
  const std::string third = install + "/dritte.pfx";
  EXPECT_EQ(chooseAndAnswer(session, third, "Escape", "nein.png"), 0u);
  EXPECT_EQ(qem::testing::ReadWholeFile(ini), "[qem0pfx.dll]\r\nName=" + third + "\r\nPIN=123456\r\n");
  EXPECT_EQ(modeOf(ini), 0600u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(roadUp());
  EXPECT_TRUE(startersIn(install).empty());

  // "&Ja": the kernel host and the tray end, the installation's starter starts in its folder and
  // brings them up again; the soft token now holds Max's certificate.
  EXPECT_EQ(chooseAndAnswer(session, max, "Return", "ja.png"), 0u);
  EXPECT_EQ(qem::testing::ReadWholeFile(ini), "[qem0pfx.dll]\r\nName=" + max + "\r\nPIN=123456\r\n");
  std::vector<std::string> starters;
  for (int i = 0; i < 200 && (starters = startersIn(install)).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(starters, std::vector<std::string>{install});
  std::string subject;
  road.Run(QEMJOB_JOB_GETSCINFO, {{QEMJOB_NP_SCT_NAME, std::string("Soft-Slot")}}, [&] {
    subject = subjectOf(road.Item(QEMJOB_NP_TOKEN_CERTIFICATE));
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (subject.find("CN = Max Mustermann") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    road.Run(QEMJOB_JOB_GETSCINFO, {{QEMJOB_NP_SCT_NAME, std::string("Soft-Slot")}}, [&] {
      subject = subjectOf(road.Item(QEMJOB_NP_TOKEN_CERTIFICATE));
    });
  }
  EXPECT_NE(subject.find("CN = Max Mustermann"), std::string::npos) << subject;
  EXPECT_TRUE(roadUp());
  installation.EndProcesses();
}

}  // namespace
