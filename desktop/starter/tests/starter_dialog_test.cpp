// The starter keeps the other generation's dialog in front: on a private Xvfb, a Java program
// shows the signing frame and its PIN dialog, a window of the test covers them, and the
// starter's wait timer raises the dialog above it. The stacking order is read with xwininfo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/starter/starter_texts.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "testing/command.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto start = Clock::now();
  while (!condition()) {
    if (Clock::now() - start > std::chrono::milliseconds(ms)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The height of the first top-level window with the title in the root's stacking order (0 the
// lowest; xwininfo lists the top first), -1 when none shows.
int StackPosition(const std::string& title) {
  const auto tree = qem::testing::RunCommand({"xwininfo", "-root", "-children"});
  std::istringstream lines(tree.output);
  std::vector<std::string> children;
  bool inChildren = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("children:") != std::string::npos) {
      inChildren = true;
      continue;
    }
    if (inChildren && line.find("0x") != std::string::npos) children.push_back(line);
  }
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i].find("\"" + title + "\"") != std::string::npos)
      return static_cast<int>(children.size() - 1 - i);
  return -1;
}

TEST(StarterDialogs, ThePinDialogOfTheSigningWindowIsRaisedAboveACoveringWindow) {
  for (const char* tool : {"Xvfb", "xwininfo", "javac", "java"})
    if (qem::testing::RunCommand({"sh", "-c", std::string("command -v ") + tool}).exitCode != 0)
      GTEST_SKIP() << tool << " is not installed (scripts/bootstrap installs it)";
  qem::testing::XSession session(800, 600);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "starter_dialog_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);

  const std::string classes = qem::testing::TempPath("java");
  fs::create_directories(classes);
  ASSERT_EQ(qem::testing::RunCommand({"javac", "-d", classes, QEM_AWT_FIXTURE}).exitCode, 0);
  const std::string frameTitle = std::string(qem::starter::kMiddleware) + " - Signaturerzeugung";
  const std::string dialogTitle = std::string(qem::starter::kMiddleware) + " - PIN-Eingabe";
  DWORD javaPid = 0;
  HANDLE java = platform::SpawnProcess({"java", "-cp", classes, "AwtDialogs", frameTitle,
                                        dialogTitle}, {}, &javaPid);
  ASSERT_NE(java, nullptr);
  ASSERT_TRUE(WaitFor([&] { return StackPosition(dialogTitle) >= 0; }, 30000));

  QWidget cover;
  cover.setWindowTitle("Cover");
  cover.setGeometry(0, 0, 800, 600);
  cover.show();
  // Java maps and raises its dialog on its own threads: on a loaded machine it may come up over
  // the cover after the cover was shown, so the cover is raised again until it lies on top.
  ASSERT_TRUE(WaitFor(
      [&] {
        cover.raise();
        return StackPosition("Cover") > StackPosition(dialogTitle);
      },
      15000))
      << qem::testing::RunCommand({"xwininfo", "-root", "-children"}).output;

  // The other generation alone is installed; its boot loader is a stand-in that ends at once.
  qem::testing::TempFolder install("installation");
  qem::testing::TempFolder generation3("generation3");
  fs::create_directories(install.path());
  fs::create_directories(generation3.path());
  fs::copy_file(QEM_STARTER_PATH, install.File("qemSEMr"));
  std::ofstream(generation3.File("qemBootLoader")) << "#!/bin/sh\n";
  fs::permissions(generation3.File("qemBootLoader"), fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, qem::starter::kOtherGenerationKey, &key), ERROR_SUCCESS);
  const std::string folder = generation3.path().string();
  RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>(folder.size() + 1));
  RegCloseKey(key);
  setenv("QEM_STARTER_WAIT_MS", "300", 1);
  unsetenv("QT_QPA_PLATFORM");
  DWORD starterPid = 0;
  HANDLE starter = platform::SpawnProcess({install.File("qemSEMr")}, {}, &starterPid);
  ASSERT_NE(starter, nullptr);
  EXPECT_TRUE(WaitFor([&] { return StackPosition(dialogTitle) > StackPosition("Cover"); }, 20000))
      << qem::testing::RunCommand({"xwininfo", "-root", "-children"}).output;

  platform::EndProcess(starterPid, 1000);
  platform::EndProcess(javaPid, 1000);
  CloseHandle(starter);
  CloseHandle(java);
}

}  // namespace
