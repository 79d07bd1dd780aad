// What the desktop tests of the staged tenmark share: its start-up check kept off the network, the
// program started with its standard error in a file and ended after the test, screenshots kept in
// the build tree for a person to look at, the tool bar's bidding wizard and its pages' icons.
#pragma once

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/sync.h"
#include "testing/desktop/x_session.h"
#include "testing/files.h"

namespace tenmark_test {

// The release information asked of a port that refuses, so the start-up check stays quiet; false
// when the user's key could not be made.
inline bool QuietUpdateCheck() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\pelmoware\\ten-mark", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const char url[] = "https://127.0.0.1:1/release.txt";
  RegSetValueExA(key, "releaseInfoUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url), sizeof url);
  RegCloseKey(key);
  return true;
}

// The tenmark in `folder` on `file`, its standard error written to `errors`, `environment`
// ("NAME=value") added to this process's; null when it did not start.
inline HANDLE StartTenmark(const std::string& folder, const std::string& file,
                           const std::string& errors, const std::vector<std::string>& environment,
                           DWORD* pid) {
  HANDLE output = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  platform::SpawnOptions options;
  options.standardError = output;
  options.environment = environment;
  HANDLE program = platform::SpawnProcess({folder + "/tenmark", file}, options, pid);
  CloseHandle(output);
  return program;
}

// The program ended when it still runs, and its handle closed; nothing for null.
inline void EndTenmark(HANDLE program, DWORD pid) {
  if (!program) return;
  if (WaitForSingleObject(program, 0) != WAIT_OBJECT_0) platform::EndProcess(pid, 1000);
  CloseHandle(program);
}

// A screenshot of the session, also kept in the build tree under `name`; its temporary path.
inline std::string KeptScreenshot(const qem::testing::XSession& session, const std::string& name) {
  const std::string shot = qem::testing::TempPath(name);
  session.Screenshot(shot);
  const std::filesystem::path kept = std::filesystem::path(QEM_SCREENSHOT_DIR) / name;
  std::filesystem::create_directories(kept.parent_path());
  std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing);
  return shot;
}

// The colours of the bidding wizard's page icons (the program's "icons" folder).
inline constexpr QRgb kIntegrityPassedColour = qRgb(40, 140, 60);
inline constexpr QRgb kSignPageColour = qRgb(30, 90, 160);
inline constexpr QRgb kFinishPageColour = qRgb(40, 140, 60);
// Fewer pixels than a page icon's tile has, more than any other widget shows of its colour.
inline constexpr int kIconPixels = 2000;

// The number of the image's pixels of that colour.
inline int ColourCount(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour;
  return count;
}

// The session's screen, taken again every half second until it shows at least kIconPixels of
// `colour` (a page's icon: its work may take long on a loaded machine) or 15 s passed; kept under
// `name`. `step` runs before each screenshot (a key pressed until the wizard goes on).
inline QImage ShotShowing(const qem::testing::XSession& session, const std::string& name, QRgb colour,
                          const std::function<void()>& step = {}) {
  QImage image;
  for (int attempt = 0; attempt < 30; ++attempt) {
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    image = QImage(QString::fromStdString(KeptScreenshot(session, name)));
    if (ColourCount(image, colour) >= kIconPixels) break;
  }
  return image;
}

// A click on the tool bar's "Bidding wizard..." of tenmark's main window.
inline void ClickBiddingWizard(const qem::testing::XSession& session, unsigned long mainWindow) {
  const auto place = session.WindowGeometry(mainWindow);
  session.Click(place.x + 242, place.y + 45, 1);
}

}  // namespace tenmark_test
